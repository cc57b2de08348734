#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/window.h"

namespace tk::editor {

// A control of a program-drawn dialog. Every control takes the keyboard in turn (Tab).
class DialogControl {
public:
    explicit DialogControl(ui::Rect area) : area_(area) {}
    virtual ~DialogControl() = default;
    DialogControl(const DialogControl&) = delete;
    DialogControl& operator=(const DialogControl&) = delete;

    const ui::Rect& area() const { return area_; }
    virtual void draw(ui::Canvas& canvas, bool focused) const = 0;
    virtual void press(int x, int y) = 0;
    virtual void drag(int, int) {}
    virtual void release() {}
    // True when the control used the key.
    virtual bool key_down(int virtualKey) = 0;
    virtual void key_up(int) {}
    // Typed characters (UTF-8) that no key handling used; true when taken.
    virtual bool typed(const std::string&) { return false; }
    virtual void double_click(int, int) {}

private:
    ui::Rect area_;
};

class DialogButton final : public DialogControl {
public:
    DialogButton(ui::Rect area, std::string caption, std::function<void()> action);
    void set_caption(std::string caption) { caption_ = std::move(caption); }
    void draw(ui::Canvas& canvas, bool focused) const override;
    void press(int, int) override { down_ = true; }
    void release() override;
    bool key_down(int virtualKey) override;

private:
    std::string caption_;
    std::function<void()> action_;
    bool down_ = false;
};

// A horizontal track bar; `released` gets the value when a drag or a key press ends.
class DialogTrackBar final : public DialogControl {
public:
    DialogTrackBar(ui::Rect area, int minimum, int maximum, int tick, std::function<void(int)> released);
    int value() const { return value_; }
    void set_value(int value);
    void draw(ui::Canvas& canvas, bool focused) const override;
    void press(int x, int y) override { drag(x, y); }
    void drag(int x, int y) override;
    void release() override { released_(value_); }
    bool key_down(int virtualKey) override;
    void key_up(int virtualKey) override;

private:
    int minimum_;
    int maximum_;
    int tick_;
    int value_ = 0;
    std::function<void(int)> released_;
};

class DialogLabel final : public DialogControl {
public:
    DialogLabel(ui::Rect area, std::string text) : DialogControl(area), text_(std::move(text)) {}
    void set_text(std::string text) { text_ = std::move(text); }
    void draw(ui::Canvas& canvas, bool focused) const override;
    void press(int, int) override {}
    bool key_down(int) override { return false; }

private:
    std::string text_;
};

// A top-level dialog window drawing its controls in the skin's colours; Tab and
// Shift+Tab move the keyboard focus, Escape closes. It opens centred over `owner` (a
// window id, 0 for none) and stays above it. [user-interface thread]
class DialogWindow : private ui::WindowHandler {
public:
    DialogWindow(std::string caption, int width, int height, unsigned long owner = 0);
    ~DialogWindow() override;

    // Null until shown, or when no display can be opened.
    ui::ChildWindow* window() { return window_.get(); }
    bool closed() const { return closed_; }
    void close() { closed_ = true; }
    template <typename Control, typename... Args>
    Control& add(Args&&... args)
    {
        controls_.push_back(std::make_unique<Control>(std::forward<Args>(args)...));
        return static_cast<Control&>(*controls_.back());
    }
    void redraw();
    // The keyboard goes to `control` (one of this dialog's).
    void focus(const DialogControl& control);

    // Opens the window; false without a display.
    bool show();
    // Shows the dialog and handles its events until it is closed; `idle` runs between
    // them so the editors behind it stay painted.
    void run(const std::function<void()>& idle);

private:
    void on_paint(const ui::Rect& area) override;
    void on_mouse_down(ui::MouseButton button, int x, int y, bool doubleClick, ui::Modifiers modifiers) override;
    void on_mouse_up(ui::MouseButton button, int x, int y, ui::Modifiers modifiers) override;
    void on_mouse_move(int x, int y, ui::Modifiers modifiers) override;
    void on_key_down(int virtualKey, const char* text, ui::Modifiers modifiers) override;
    void on_key_up(int virtualKey, ui::Modifiers modifiers) override;
    void on_close() override { closed_ = true; }

    std::string caption_;
    unsigned long owner_;
    ui::Canvas canvas_;
    std::unique_ptr<ui::ChildWindow> window_;
    std::vector<std::unique_ptr<DialogControl>> controls_;
    std::size_t focus_ = 0;
    DialogControl* held_ = nullptr;
    bool closed_ = false;
};

}  // namespace tk::editor
