/*
 * A dialog that draws its controls into its own canvas and shows that canvas in a child window of
 * the owner. Controls stay in the order added; focus_ indexes them, and labels never take it. show
 * creates the window, and run pumps its events until closed_ is set, calling idle between waits.
 * Mouse presses go to the first control under the pointer, which then gets the moves and the
 * release. Keys go to the focused control.
 */
#include "editor/dialogs/dialog_window.h"

#include <algorithm>

#include "editor/skin/skin.h"
#include "editor/window/editor_fonts.h"

namespace tk::editor {

namespace {

ui::Pixel colour(SkinColour role) { return Skin::shared().colour(role); }

const ui::Font& dialog_font() { return editor_font(EditorFont::TahomaBold11); }

void centred(ui::Canvas& canvas, const ui::Rect& box, const std::string& text, ui::Pixel ink)
{
    const ui::Font& font = dialog_font();
    font.draw(canvas, box.x + (box.width - font.text_width(text)) / 2, box.y + (box.height - font.height()) / 2, text,
              ink);
}

}  // namespace

DialogButton::DialogButton(ui::Rect area, std::string caption, std::function<void()> action)
    : DialogControl(area), caption_(std::move(caption)), action_(std::move(action))
{}

void DialogButton::draw(ui::Canvas& canvas, bool focused) const
{
    canvas.fill(area(), colour(down_ ? SkinColour::Accent : SkinColour::RowAlternate));
    canvas.frame(area(), colour(focused ? SkinColour::Accent : SkinColour::PanelEdge));
    ui::Canvas::ClipScope clip(canvas, {area().x + 1, area().y + 1, area().width - 2, area().height - 2});
    centred(canvas, area(), caption_, colour(down_ ? SkinColour::Black : SkinColour::Text));
}

void DialogButton::release()
{
    // The action runs only when the button was down. down_ is cleared first, so a redraw made by
    // the action shows the button up.
    if (!down_) return;
    down_ = false;
    action_();
}

bool DialogButton::key_down(int virtualKey)
{
    if (virtualKey != ui::vk::Return && virtualKey != ui::vk::Space) return false;
    action_();
    return true;
}

DialogTrackBar::DialogTrackBar(ui::Rect area, int minimum, int maximum, int tick, std::function<void(int)> released)
    : DialogControl(area), minimum_(minimum), maximum_(maximum), tick_(tick), released_(std::move(released))
{}

void DialogTrackBar::set_value(int value) { value_ = std::clamp(value, minimum_, maximum_); }

void DialogTrackBar::draw(ui::Canvas& canvas, bool focused) const
{
    const ui::Rect& a = area();
    canvas.fill(a, colour(SkinColour::Panel));
    if (focused) canvas.frame(a, colour(SkinColour::Accent));
    int left = a.x + 8;
    int width = a.width - 16;
    canvas.fill({left, a.y + a.height / 2 - 2, width, 4}, colour(SkinColour::Well));
    for (int v = minimum_; v <= maximum_; v += tick_)
        canvas.fill({left + (v - minimum_) * width / (maximum_ - minimum_), a.bottom() - 5, 1, 4},
                    colour(SkinColour::Label));
    // Worked case: Hue from -180 to 180 on a bar 242 wide has a track 226 wide, so value 0 puts
    // the thumb at left + 180 * 226 / 360 = left + 113.
    int thumb = left + (value_ - minimum_) * width / (maximum_ - minimum_);
    canvas.fill({thumb - 4, a.y + 3, 9, a.height - 10}, colour(SkinColour::Accent));
}

void DialogTrackBar::drag(int x, int)
{
    int left = area().x + 8;
    int width = area().width - 16;
    int offset = std::clamp(x - left, 0, width);
    // Adding width / 2 rounds to the nearest value. At offset 113 of 226, (40680 + 113) / 226
    // truncates to 180, giving value 0.
    set_value(minimum_ + (offset * (maximum_ - minimum_) + width / 2) / width);
}

bool DialogTrackBar::key_down(int virtualKey)
{
    int step = 0;
    if (virtualKey == ui::vk::Left || virtualKey == ui::vk::Down) step = -1;
    if (virtualKey == ui::vk::Right || virtualKey == ui::vk::Up) step = 1;
    if (virtualKey == ui::vk::Prior) step = tick_;
    if (virtualKey == ui::vk::Next) step = -tick_;
    if (virtualKey == ui::vk::Home) step = minimum_ - value_;
    if (virtualKey == ui::vk::End) step = maximum_ - value_;
    // A key that gives no step, including Home or End already at that end, is left unused.
    if (!step) return false;
    set_value(value_ + step);
    return true;
}

void DialogTrackBar::key_up(int virtualKey)
{
    // Letting go of any stepping key reports the value once, even if it did not change. A key held
    // down can move the thumb many times, but released_ is called only at the end.
    for (int key : {ui::vk::Left, ui::vk::Right, ui::vk::Up, ui::vk::Down, ui::vk::Prior, ui::vk::Next, ui::vk::Home,
                    ui::vk::End})
        if (key == virtualKey) released_(value_);
}

void DialogLabel::draw(ui::Canvas& canvas, bool) const
{
    const ui::Font& font = dialog_font();
    font.draw(canvas, area().x, area().y + (area().height - font.height()) / 2, text_, colour(SkinColour::Label));
}

DialogWindow::DialogWindow(std::string caption, int width, int height, unsigned long owner)
    : caption_(std::move(caption)), owner_(owner), canvas_(width, height)
{}

DialogWindow::~DialogWindow() = default;

bool DialogWindow::show()
{
    // The window is created on the first show only; if creation fails, show and run do nothing.
    if (!window_)
        window_ = ui::ChildWindow::create_dialog(owner_, canvas_.width(), canvas_.height(), *this, caption_.c_str());
    if (!window_) return false;
    // The first control that takes keys has the focus.
    focus_ = 0;
    while (focus_ < controls_.size() && dynamic_cast<DialogLabel*>(controls_[focus_].get())) ++focus_;
    redraw();
    return true;
}

void DialogWindow::run(const std::function<void()>& idle)
{
    if (!show()) return;
    // Each pass waits at most 20 ms for events, so idle keeps running while the dialog is quiet.
    while (!closed_) {
        window_->wait_events(20);
        idle();
    }
    window_.reset();
}

void DialogWindow::redraw()
{
    canvas_.fill(canvas_.image().bounds(), colour(SkinColour::Backdrop));
    for (std::size_t i = 0; i < controls_.size(); ++i) controls_[i]->draw(canvas_, i == focus_);
    // Drawing works before the window exists; the canvas is presented only once there is a window.
    if (window_) window_->present(canvas_, canvas_.image().bounds());
}

void DialogWindow::focus(const DialogControl& control)
{
    for (std::size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i].get() == &control) focus_ = i;
    redraw();
}

void DialogWindow::on_paint(const ui::Rect& area) { window_->present(canvas_, area); }

void DialogWindow::on_mouse_down(ui::MouseButton button, int x, int y, bool doubleClick, ui::Modifiers)
{
    if (button != ui::MouseButton::Left) return;
    for (std::size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i]->area().contains(x, y)) {
            held_ = controls_[i].get();
            if (!dynamic_cast<DialogLabel*>(held_)) focus_ = i;
            // Capturing the mouse lets the held control get moves and the release even outside the
            // window.
            window_->capture_mouse(true);
            held_->press(x, y);
            if (doubleClick) held_->double_click(x, y);
            if (window_) redraw();
            return;
        }
}

void DialogWindow::on_mouse_move(int x, int y, ui::Modifiers)
{
    if (!held_) return;
    held_->drag(x, y);
    redraw();
}

void DialogWindow::on_mouse_up(ui::MouseButton button, int, int, ui::Modifiers)
{
    if (button != ui::MouseButton::Left || !held_) return;
    window_->capture_mouse(false);
    DialogControl* control = held_;
    // held_ is cleared before release(), so moves that arrive while the control's action runs no
    // longer drag it.
    held_ = nullptr;
    control->release();
    if (window_) redraw();
}

void DialogWindow::on_key_down(int virtualKey, const char* text, ui::Modifiers modifiers)
{
    if (virtualKey == ui::vk::Escape) {
        closed_ = true;
        return;
    }
    if (virtualKey == ui::vk::Tab) {
        std::size_t n = controls_.size();
        for (std::size_t tries = 0; tries < n; ++tries) {
            // Shift+Tab steps back and Tab forward, wrapping and skipping labels. At most one
            // round is tried, so a dialog of only labels ends where it started.
            focus_ = modifiers.Shift ? (focus_ + n - 1) % n : (focus_ + 1) % n;
            if (!dynamic_cast<DialogLabel*>(controls_[focus_].get())) break;
        }
        redraw();
        return;
    }
    // When no control can take keys, focus_ equals the count and keys go nowhere.
    if (focus_ >= controls_.size()) return;
    DialogControl& control = *controls_[focus_];
    // typed runs only when key_down did not use the key and there is text; the dialog redraws only
    // when one of them used it.
    if (control.key_down(virtualKey) || (text && *text && control.typed(text))) redraw();
}

void DialogWindow::on_key_up(int virtualKey, ui::Modifiers)
{
    // Key releases reach the focused control, which lets a track bar report its value.
    if (focus_ < controls_.size()) controls_[focus_]->key_up(virtualKey);
    if (window_) redraw();
}

}  // namespace tk::editor
