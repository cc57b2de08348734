#pragma once

#include <lv2/ui/ui.h>

namespace tk::lv2 {

// The editor of the VST module as an X11 UI, reaching its plug-in object through
// instance access.
const LV2UI_Descriptor& ui_descriptor();

}  // namespace tk::lv2
