#pragma once

#include "platform/ui/canvas.h"

namespace tk::skin {

// The bitmap with resource number `id`, at the size the skin table gives.
ui::Image draw_bitmap(int id);

}  // namespace tk::skin
