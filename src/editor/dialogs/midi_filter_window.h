#pragma once

#include <functional>
#include <string>

#include "editor/dialogs/dialog_window.h"

namespace tk::editor {

class EditorWindow;

// A box with a label that Space, Return or a click toggles.
class DialogCheckBox final : public DialogControl {
public:
    DialogCheckBox(ui::Rect area, std::string label, bool checked, std::function<void(bool)> toggled);
    bool checked() const { return checked_; }
    void draw(ui::Canvas& canvas, bool focused) const override;
    void press(int, int) override { toggle(); }
    bool key_down(int virtualKey) override;

private:
    void toggle();

    std::string label_;
    bool checked_;
    std::function<void(bool)> toggled_;
};

// "MIDI Filter": one box per controller number showing whether the multi filters it out,
// and "Set as Default". It stays open beside the editor, which serves its events.
class MidiFilterWindow {
public:
    explicit MidiFilterWindow(EditorWindow& editor);
    // False without a display.
    bool show();
    // Handles the window's pending events; false once it was closed.
    bool serve();
    DialogWindow& dialog() { return dialog_; }

private:
    DialogWindow dialog_;
};

// The label of controller `number` in the window: the number, and its name where it has one.
std::string controller_label(int number);

}  // namespace tk::editor
