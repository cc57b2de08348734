#pragma once

#include "editor/dialogs/dialog_window.h"
#include "editor/skin/colour_adjustment.h"

namespace tk::editor {

class EditorWindow;

// "Colorize": the colour adjustment on four track bars, with Reset, Random, Store...
// and OK. Every change is stored and shown by every open editor at once.
class ColourDialog {
public:
    explicit ColourDialog(EditorWindow& editor);

    DialogWindow& dialog() { return dialog_; }
    // Shows the dialog until it is closed, keeping the editors painted.
    void run();

    void reset();
    void randomise();
    void store();

private:
    void apply();
    void show_values();

    EditorWindow& editor_;
    DialogWindow dialog_;
    ColourAdjustment adjustment_;
    DialogTrackBar* hue_ = nullptr;
    DialogTrackBar* saturation_ = nullptr;
    DialogTrackBar* luminance_ = nullptr;
    DialogTrackBar* lightness_ = nullptr;
};

}  // namespace tk::editor
