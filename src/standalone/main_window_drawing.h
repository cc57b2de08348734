#pragma once

#include "platform/ui/canvas.h"
#include "standalone/main_window_layout.h"

namespace tk {

struct StatusTexts;

// Paints the menu bar (its title raised while its menu is open), the sunken edge round the
// frame and the status bar with its size grip.
void draw_main_chrome(ui::Canvas& canvas, const MainLayout& layout, const StatusTexts& status, bool menuOpen);

}  // namespace tk
