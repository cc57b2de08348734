#pragma once

#include "platform/ui/canvas.h"

// Where the parameter pages' buttons and switches sit in the editor, for drawing and
// hit-testing alike.
namespace tk::editor {

constexpr int kParameterPageCount = 3;
constexpr ui::Rect kPageButtons[kParameterPageCount] = {{408, 61, 60, 15}, {467, 61, 60, 15}, {437, 75, 60, 15}};
// Each page's one switch: drum mode, the modulation mode, the filter on or off.
constexpr ui::Rect kPageSwitches[kParameterPageCount] = {{463, 172, 48, 15}, {414, 310, 48, 15}, {491, 124, 48, 15}};

}  // namespace tk::editor
