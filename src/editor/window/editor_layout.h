#pragma once

#include <array>

#include "editor/window/editor_size.h"
#include "platform/ui/canvas.h"

namespace tk::editor {

// The view options that move panels about.
struct LayoutOptions {
    bool LargeBrowser = true;
    bool StatusBar = true;
    bool Keyboard = true;
    bool KeyboardZones = true;
};

// Where every panel lies for one editor size; recomputed whenever the size, the view
// options or the browser fonts change.
struct EditorLayout {
    EditorSize Size;
    ui::Rect Header;
    ui::Rect MultiButton;  // where MULTI and SETUP take a press
    ui::Rect SetupButton;
    ui::Rect PartPanel;
    ui::Rect StepButtons;  // the preset and bank step buttons below the part list
    std::array<ui::Rect, 4> StepButton;
    ui::Rect Parameters;   // the parameter column right of the part list
    ui::Rect Browser;      // frame, list and its buttons
    int BrowserRowHeight = 0;
    bool KeyboardShown = false;
    ui::Rect ZoneStrip;  // empty when the zones are off or the keyboard is hidden
    ui::Rect Keyboard;
    ui::Rect KeyboardScroll;
    bool StatusBarShown = false;
    ui::Rect StatusBar;
    ui::Rect Logo;
    ui::Rect Counters;  // the voice and memory counters with the quality button
    ui::Rect VoiceCounter;
    ui::Rect QualityButton;
    ui::Rect MemoryCounter;
    ui::Rect ProgressBar;
};

constexpr int kLogoWidth = 242;
constexpr int kLogoHeight = 32;
constexpr int kKeyboardHeight = 90;
constexpr int kStatusBarHeight = 24;

// `folderTextHeight` and `fileTextHeight`: the heights of "O" in the browser's fonts.
EditorLayout compute_layout(EditorSize size, const LayoutOptions& options, int folderTextHeight, int fileTextHeight);

}  // namespace tk::editor
