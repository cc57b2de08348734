#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editor/dialogs/dialog_window.h"

namespace tk::editor {

// A one-line text field; typing appends, Backspace removes the last character, Return
// runs `entered`. A text set by the program starts selected: the first key replaces it.
class DialogEdit final : public DialogControl {
public:
    DialogEdit(ui::Rect area, std::function<void()> entered) : DialogControl(area), entered_(std::move(entered)) {}
    const std::string& text() const { return text_; }
    void set_text(std::string text)
    {
        text_ = std::move(text);
        selected_ = !text_.empty();
    }
    void draw(ui::Canvas& canvas, bool focused) const override;
    void press(int, int) override {}
    bool key_down(int virtualKey) override;
    bool typed(const std::string& text) override;

private:
    std::string text_;
    bool selected_ = false;
    std::function<void()> entered_;
};

// A list of rows with a selection: arrows, Page Up/Down, Home, End and a typed first
// letter move it; Return or a double click runs `activated`, every move `selected`.
class DialogList final : public DialogControl {
public:
    DialogList(ui::Rect area, std::function<void(int)> selected, std::function<void(int)> activated);
    void set_rows(std::vector<std::string> rows, int selection = -1);
    const std::vector<std::string>& rows() const { return rows_; }
    int selection() const { return selection_; }
    void select(int row);
    void draw(ui::Canvas& canvas, bool focused) const override;
    void press(int x, int y) override;
    void double_click(int, int) override;
    bool key_down(int virtualKey) override;
    bool typed(const std::string& text) override;

private:
    int visible_rows() const;

    std::vector<std::string> rows_;
    int selection_ = -1;
    int first_ = 0;
    std::function<void(int)> selected_;
    std::function<void(int)> activated_;
};

// A drop-down list: shows the chosen option; a click opens the options as a pop-up menu,
// Up and Down step through them. A disabled one shows its choice greyed and takes nothing.
class DialogChoice final : public DialogControl {
public:
    DialogChoice(ui::Rect area, DialogWindow& dialog, std::vector<std::string> options, int chosen, bool enabled);
    int chosen() const { return chosen_; }
    void draw(ui::Canvas& canvas, bool focused) const override;
    void press(int x, int y) override;
    bool key_down(int virtualKey) override;

private:
    DialogWindow& dialog_;
    std::vector<std::string> options_;
    int chosen_;
    bool enabled_;
};

}  // namespace tk::editor
