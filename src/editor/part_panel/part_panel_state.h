#pragma once

#include "editor/part_panel/keyboard_playing.h"
#include "editor/part_panel/knobs.h"
#include "editor/part_panel/zone_strip.h"

namespace tk::editor {

// A volume or pan drag in the part list.
struct CellDrag {
    enum Kind { None, Volume, Pan } What = None;
    int Part = 0;
    int StartY = 0;
    int LastY = 0;
    int Start = 0;
};

// The part panel's drags, keys and keyboard view. [user-interface thread]
struct PartPanelState {
    KnobDrag KnobDragged;
    bool RightKnobDrag = false;          // "Transp" dragged with the right button
    bool InstrumentMenuPending = false;  // a right press on an instrument cell: its menu opens at the release
    CellDrag CellDragged;
    KeyboardPlay Keys;
    int ScrollOffset = -1;  // centred when the window first opens
    bool ThumbDragged = false;
    int ThumbStartX = 0;
    int ThumbStartOffset = 0;
    ZoneStrip Zones;
};

}  // namespace tk::editor
