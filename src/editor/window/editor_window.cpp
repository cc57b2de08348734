#include "editor/window/editor_window.h"

#include <algorithm>

#include "editor/skin/skin.h"
#include "editor/window/editor_drawing.h"
#include "editor/window/open_editors.h"
#include "engine/engine_state.h"
#include "persistence/multi_document.h"
#include "persistence/settings_file.h"
#include "plugin/module_resources.h"
#include "plugin/plugin_instance.h"

namespace tk::editor {

namespace {

// A handler that is already running takes no second message (a modal loop inside it may
// deliver one); the flags are process-wide, as the handlers share the skin and fonts.
class HandlerGuard {
public:
    explicit HandlerGuard(bool& busy) : busy_(busy), entered_(!busy) { busy_ = true; }
    ~HandlerGuard()
    {
        if (entered_) busy_ = false;
    }
    HandlerGuard(const HandlerGuard&) = delete;
    HandlerGuard& operator=(const HandlerGuard&) = delete;
    explicit operator bool() const { return entered_; }

private:
    bool& busy_;
    bool entered_;
};

bool pressBusy = false;
bool releaseBusy = false;
bool moveBusy = false;
bool keyBusy = false;

ColourAdjustment colour_adjustment(const GlobalSettings& globals)
{
    return {globals.ColorHue, globals.ColorSaturation, globals.ColorLuminance, globals.ColorLightness};
}

// The page buttons' places in the parameter column.
constexpr ui::Rect kPageButtons[] = {{408, 61, 60, 15}, {467, 61, 60, 15}, {437, 75, 60, 15}};

}  // namespace

EditorWindow::EditorWindow(PluginInstance& plugin) : state_(plugin) { state_.Engine.Listener = &state_.Requests; }

EditorWindow::~EditorWindow()
{
    close();
    EngineHold hold(state_.Engine);
    state_.Engine.Listener = nullptr;
}

bool EditorWindow::getRect(vst::ERect** rect)
{
    rect_ = {0, 0, static_cast<std::int16_t>(state_.Size.Height), static_cast<std::int16_t>(state_.Size.Width)};
    *rect = &rect_;
    return true;
}

bool EditorWindow::open(void* parentWindow)
{
    if (window_) return true;
    Skin& skin = Skin::shared();
    ColourAdjustment wanted = colour_adjustment(state_.Plugin.module().globals());
    if (!(skin.adjustment() == wanted)) skin.adjust(wanted);
    state_.make_fonts();
    state_.compute_layout();
    state_.Schemes = colour_schemes(state_.Plugin.module().document().ModulePath);
    auto parent = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(parentWindow));
    window_ = ui::ChildWindow::create(parent, state_.Size.Width, state_.Size.Height, *this);
    if (!window_) return false;
    add_open_editor(this);
    canvas_.resize(state_.Size.Width, state_.Size.Height);
    repaint(Redraw::Everything);
    return true;
}

void EditorWindow::close()
{
    if (!window_) return;
    remove_open_editor(this);
    window_.reset();
    drag_ = {};
    state_.Held = HeldButton::None;
}

void EditorWindow::idle()
{
    if (!window_) return;
    window_->process_events();
    take_paint_requests();
}

void EditorWindow::take_paint_requests()
{
    unsigned requests = state_.Requests.take();
    if (!window_ || !requests) return;
    if (requests & PaintRequests::kInstrumentColumn) {
        repaint(Redraw::PartRows);
        return;
    }
    if (requests & 0xFFFFu) {
        draw_activity_lamps(state_, canvas_);
        present(state_.Layout.PartPanel);
    }
    if ((requests & PaintRequests::kVoiceCounter) && state_.Progress < 0) {
        draw_counters(state_, canvas_);
        present({state_.Size.Width - 150, 0, 150, 51});
    }
}

void EditorWindow::repaint(Redraw what)
{
    if (!window_) return;
    draw_editor(state_, canvas_, what);
    present(canvas_.image().bounds());
}

void EditorWindow::present(const ui::Rect& area)
{
    if (window_) window_->present(canvas_, area);
}

void EditorWindow::set_size(EditorSize size)
{
    if (size == state_.Size) return;
    state_.Size = size;
    state_.compute_layout();
    canvas_.resize(size.Width, size.Height);
    state_.Plugin.request_window_size(size.Width, size.Height);
    if (window_) window_->resize(size.Width, size.Height);
    repaint(Redraw::Everything);
}

void EditorWindow::choose_size(EditorSize wanted)
{
    if (!window_) return;
    set_size(fit_to_screen(wanted, window_->screen()));
    state_.write_settings();
}

void apply_colour_adjustment(EditorWindow& editor, const ColourAdjustment& adjustment)
{
    GlobalSettings& globals = editor.state().Plugin.module().globals();
    globals.ColorHue = adjustment.Hue;
    globals.ColorSaturation = adjustment.Saturation;
    globals.ColorLuminance = adjustment.Luminance;
    globals.ColorLightness = adjustment.Lightness;
    editor.state().write_settings();
    Skin::shared().adjust(adjustment);
    for_each_open_editor([](EditorWindow& open) { open.repaint(Redraw::Everything); });
}

void EditorWindow::on_paint(const ui::Rect& area) { present(area); }

void EditorWindow::on_mouse_down(ui::MouseButton button, int x, int y, bool, ui::Modifiers)
{
    HandlerGuard guard(pressBusy);
    if (!guard || button != ui::MouseButton::Left) return;
    if (press_takes_focus(state_.KeySource, state_.key_options())) window_->take_focus();
    window_->capture_mouse(true);
    press(x, y);
}

void EditorWindow::press(int x, int y)
{
    const EditorLayout& layout = state_.Layout;
    if (on_resize_grip(state_.Size, layout.StatusBarShown, x, y)) {
        drag_ = {true, state_.Size, x, y};
        return;
    }
    if (y >= 7 && y <= 41 && x >= 14 && x <= 194) {
        state_.Held = x <= 107 ? HeldButton::Multi : HeldButton::Setup;
        repaint(Redraw::Everything);
        return;
    }
    for (int page = 0; page < 3; ++page)
        if (kPageButtons[page].contains(x, y)) {
            state_.Page = page;
            repaint(Redraw::ParameterPage);
            return;
        }
    const ui::Rect& panel = layout.PartPanel;
    if (x >= panel.x && x < panel.right() && y >= panel.y + 25 && y < panel.y + 25 + 16 * 16) {
        state_.CurrentPart = (y - panel.y - 25) / 16;
        state_.KeyFocus = Focus::PartPanel;
        repaint(Redraw::PanelsWithoutBrowser);
        return;
    }
    if (layout.Browser.contains(x, y) && state_.KeyFocus != Focus::Browser) {
        state_.KeyFocus = Focus::Browser;
        repaint(Redraw::StatusAndKeyboard);
    }
}

void EditorWindow::on_mouse_up(ui::MouseButton button, int, int, ui::Modifiers)
{
    HandlerGuard guard(releaseBusy);
    if (!guard || button != ui::MouseButton::Left) return;
    window_->capture_mouse(false);
    release();
}

void EditorWindow::release()
{
    if (drag_.Active) {
        drag_ = {};
        state_.write_settings();
    }
    if (state_.Held != HeldButton::None) {
        state_.Held = HeldButton::None;
        repaint(Redraw::Everything);
    }
}

void EditorWindow::on_mouse_move(int x, int y, ui::Modifiers)
{
    HandlerGuard guard(moveBusy);
    if (!guard || !drag_.Active) return;
    set_size(dragged_size(drag_.Start, drag_.X, drag_.Y, x, y));
}

void EditorWindow::on_wheel(int steps, int, int, ui::Modifiers)
{
    CaptureMode capture = state_.key_options().Capture;
    if (window_takes_wheel(state_.WheelSource, state_.Settings.UseMouseWheelOff != 0, capture))
        state_.WheelSteps += steps;
}

void EditorWindow::host_wheel(bool backward)
{
    CaptureMode capture = state_.key_options().Capture;
    if (host_takes_wheel(state_.WheelSource, state_.Settings.UseMouseWheelOff != 0, capture))
        state_.WheelSteps += backward ? -1 : 1;
}

void EditorWindow::fit_parent()
{
    if (!window_) return;
    ui::Rect parent = window_->parent_area();
    set_size({std::max(parent.width, kMinimumSize.Width), std::max(parent.height, kMinimumSize.Height)});
    state_.write_settings();
}

void EditorWindow::on_key_down(int virtualKey, const char*, ui::Modifiers)
{
    if (window_takes_key(state_.KeySource, state_.key_options(), virtualKey)) handle_key(virtualKey);
}

void EditorWindow::on_key_up(int virtualKey, ui::Modifiers)
{
    // Key releases matter only to the keypad's step keys, which act on the press.
    window_takes_key(state_.KeySource, state_.key_options(), virtualKey);
}

bool EditorWindow::onKeyDown(vst::VstInt32, vst::VstInt32 virtualKey, vst::VstInt32)
{
    int key = host_key_down(state_.KeySource, state_.key_options(), virtualKey);
    if (!key) return false;
    handle_key(key);
    return true;
}

bool EditorWindow::onKeyUp(vst::VstInt32, vst::VstInt32 virtualKey, vst::VstInt32)
{
    return host_key_up(state_.KeySource, state_.key_options(), virtualKey) != 0;
}

void EditorWindow::handle_key(int virtualKey)
{
    HandlerGuard guard(keyBusy);
    if (!guard) return;
    if (virtualKey == ui::vk::Tab) {
        state_.KeyFocus = state_.KeyFocus == Focus::PartPanel ? Focus::Browser : Focus::PartPanel;
        repaint(Redraw::StatusAndKeyboard);
        return;
    }
    if (state_.KeyFocus == Focus::PartPanel && (virtualKey == ui::vk::Up || virtualKey == ui::vk::Down)) {
        state_.CurrentPart = std::clamp(state_.CurrentPart + (virtualKey == ui::vk::Up ? -1 : 1), 0, 15);
        repaint(Redraw::PanelsWithoutBrowser);
    }
}

void EditorWindow::on_timer(int) {}

void EditorWindow::on_focus(bool) {}

namespace {

std::unique_ptr<PluginEditor> make_editor(PluginInstance& plugin) { return std::make_unique<EditorWindow>(plugin); }

}  // namespace

void register_editor() { set_editor_factory(&make_editor); }

}  // namespace tk::editor
