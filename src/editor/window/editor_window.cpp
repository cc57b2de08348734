/*
 * Runs the editor's window for one plug-in: it owns the EditorState, a canvas that is painted
 * off-screen and then presented, and three panels that are offered input in the order header, part
 * panel, browser. Pointer presses go to the first panel that takes them, and that panel alone then
 * gets the drags and the release; a press on the resize grip starts a size drag instead. Keys
 * reach the focused panel after Tab handling, and wheel steps are collected for the idle pass.
 * idle serves the dialogs and turns the engine's paint requests into partial redraws. The last
 * editor alive gives the shared skin and fonts back.
 */
#include "editor/window/editor_window.h"

#include <algorithm>

#include "editor/browser/browser_panel.h"
#include "editor/dialogs/editor_prompts.h"
#include "editor/dialogs/midi_filter_window.h"
#include "editor/dialogs/midi_monitor_window.h"
#include "editor/part_panel/panel_input.h"
#include "editor/part_panel/part_panel.h"
#include "editor/skin/skin.h"
#include "editor/window/editor_drawing.h"
#include "editor/window/editor_fonts.h"
#include "editor/window/header_panel.h"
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
    // Only the outer call finds the flag clear; it sets the flag and is the only one that clears
    // it again, so a nested call leaves the flag as it was.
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

// Editors alive in the process (one per plug-in object): the last one gives the skin and
// fonts back.
int liveEditors = 0;

bool pressBusy = false;
bool releaseBusy = false;
bool moveBusy = false;
bool keyBusy = false;

ColourAdjustment colour_adjustment(const GlobalSettings& globals)
{
    return {globals.ColorHue, globals.ColorSaturation, globals.ColorLuminance, globals.ColorLightness};
}

}  // namespace

EditorWindow::EditorWindow(PluginInstance& plugin)
    : state_(plugin),
      panels_{std::make_unique<HeaderPanel>(), std::make_unique<PartPanel>(), std::make_unique<BrowserPanel>()}
{
    // The engine reports changes to this editor's paint requests until the destructor detaches
    // them.
    state_.Engine.Listener = &state_.Requests;
    state_.KeyAt = [this](int x, int y) { return key_under(state_, x, y); };
    ++liveEditors;
    state_.Plugin.set_prompts(std::make_unique<EditorPrompts>(*this));
}

EditorWindow::~EditorWindow()
{
    // close comes first, so that the window and dialogs are gone before the prompts and the
    // listener are replaced.
    close();
    state_.Plugin.set_prompts(std::make_unique<platform::HeadlessPrompts>());
    {
        // The listener is cleared within the scope of an EngineHold on the engine.
        EngineHold hold(state_.Engine);
        state_.Engine.Listener = nullptr;
    }
    if (--liveEditors == 0) {
        Skin::release_shared();
        release_editor_fonts();
    }
}

bool EditorWindow::getRect(vst::ERect** rect)
{
    // The rect is kept in a member, so the pointer handed out stays valid after the call; bottom
    // and right are the height and width.
    rect_ = {0, 0, static_cast<std::int16_t>(state_.Size.Height), static_cast<std::int16_t>(state_.Size.Width)};
    *rect = &rect_;
    return true;
}

bool EditorWindow::open(void* parentWindow)
{
    // Opening twice is harmless; a second call keeps the existing window.
    if (window_) return true;
    Skin& skin = Skin::shared();
    ColourAdjustment wanted = colour_adjustment(state_.Plugin.module().globals());
    // The shared skin is only re-tinted when its adjustment differs from the stored one.
    if (!(skin.adjustment() == wanted)) skin.adjust(wanted);
    state_.make_fonts();
    // Fonts and layout must exist before the window is created and the first repaint draws with
    // them.
    state_.compute_layout();
    state_.Schemes = colour_schemes(state_.Plugin.module().document().ModulePath);
    auto parent = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(parentWindow));
    window_ = ui::ChildWindow::create(parent, state_.Size.Width, state_.Size.Height, *this);
    // If no window is made, the editor is not registered as open and the host gets false.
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
    state_.MidiFilter.reset();
    state_.MidiMonitor.reset();
    window_.reset();
    // Drag, press and repeat state is dropped without calling any panel's release.
    drag_ = {};
    pressed_ = rightPressed_ = nullptr;
    repeat_ = nullptr;
    state_.Held = HeldButton::None;
}

void EditorWindow::idle()
{
    if (!window_) return;
    // Window events first, then the wheel steps they collected, dialogs, restore prompts, and last
    // the engine's paint requests.
    window_->process_events();
    take_wheel_steps(*this);
    // A dialog whose serve returns false is destroyed.
    if (state_.MidiFilter && !state_.MidiFilter->serve()) state_.MidiFilter.reset();
    if (state_.MidiMonitor && !state_.MidiMonitor->serve()) state_.MidiMonitor.reset();
    if (state_.Plugin.offer_missing_files_after_restore()) {
        rebuild_zone_strip(state_);
        repaint(Redraw::Everything);
    }
    take_paint_requests();
}

void EditorWindow::take_paint_requests()
{
    unsigned requests = state_.Requests.take();
    if (!window_ || !requests) return;
    // A part-row repaint also draws the lamps, so nothing more is needed.
    if (requests & PaintRequests::kInstrumentColumn) {
        repaint(Redraw::PartRows);
        return;
    }
    // Any of the low 16 bits repaints all 16 lamps and presents only the part panel's area.
    if (requests & 0xFFFFu) {
        draw_activity_lamps(state_, canvas_);
        present(state_.Layout.PartPanel);
    }
    // While a loader's progress is shown, voice counter requests are not drawn here.
    if ((requests & PaintRequests::kVoiceCounter) && state_.Progress < 0) {
        draw_counters(state_, canvas_);
        present(state_.Layout.Counters);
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
    // Equal sizes do nothing, so repeated drag moves to the same snapped size cause no work.
    if (size == state_.Size) return;
    state_.Size = size;
    state_.compute_layout();
    canvas_.resize(size.Width, size.Height);
    // The host is asked for the new size before the child window itself is resized.
    state_.Plugin.request_window_size(size.Width, size.Height);
    if (window_) window_->resize(size.Width, size.Height);
    repaint(Redraw::Everything);
}

void EditorWindow::choose_size(EditorSize wanted)
{
    if (!window_) return;
    set_size(fit_to_screen(wanted, window_->screen()));
    // Only a chosen size is saved here; sizes from grip drags are saved on release.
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
    // The skin is shared, so every open editor is repainted with the new colours.
    for_each_open_editor([](EditorWindow& open) { open.repaint(Redraw::Everything); });
}

void EditorWindow::on_paint(const ui::Rect& area) { present(area); }

void EditorWindow::on_mouse_down(ui::MouseButton button, int x, int y, bool doubleClick, ui::Modifiers modifiers)
{
    HandlerGuard guard(pressBusy);
    // The middle button is ignored, as is any press that arrives while another press is still
    // being handled.
    if (!guard || button == ui::MouseButton::Middle) return;
    if (press_takes_focus(state_.KeySource, state_.key_options())) window_->take_focus();
    Pointer pointer{x, y, doubleClick, modifiers};
    if (button == ui::MouseButton::Right) {
        // Right presses go to the first panel that takes one; no mouse capture and no grip check
        // apply to them.
        for (auto& panel : panels_)
            if (panel->right_press(*this, pointer)) {
                rightPressed_ = panel.get();
                return;
            }
        return;
    }
    // The mouse is captured so that drags and the release arrive even outside the window.
    window_->capture_mouse(true);
    // The grip is tested before the panels, so a press there always resizes.
    if (on_resize_grip(state_.Size, state_.Layout.StatusBarShown, x, y)) {
        drag_ = {true, state_.Size, x, y};
        return;
    }
    for (auto& panel : panels_)
        if (panel->press(*this, pointer)) {
            pressed_ = panel.get();
            return;
        }
}

void EditorWindow::on_mouse_up(ui::MouseButton button, int x, int y, ui::Modifiers modifiers)
{
    HandlerGuard guard(releaseBusy);
    if (!guard) return;
    Pointer pointer{x, y, false, modifiers};
    if (button == ui::MouseButton::Right) {
        // std::exchange clears the recorded panel, so a second release reaches no panel.
        if (EditorPanel* panel = std::exchange(rightPressed_, nullptr)) panel->right_release(*this, pointer);
        return;
    }
    if (button != ui::MouseButton::Left) return;
    window_->capture_mouse(false);
    stop_repeat();
    // A finished grip drag saves the size once, not on every move.
    if (drag_.Active) {
        drag_ = {};
        state_.write_settings();
    }
    if (EditorPanel* panel = std::exchange(pressed_, nullptr)) panel->release(*this, pointer);
}

void EditorWindow::on_mouse_move(int x, int y, ui::Modifiers modifiers)
{
    HandlerGuard guard(moveBusy);
    if (!guard) return;
    // A size drag comes first, then a left-button drag, then a right-button one.
    if (drag_.Active)
        set_size(dragged_size(drag_.Start, drag_.X, drag_.Y, x, y));
    else if (pressed_)
        pressed_->drag(*this, {x, y, false, modifiers});
    else if (rightPressed_)  // a knob dragged with the right button
        rightPressed_->drag(*this, {x, y, false, modifiers});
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
    // The parent's area is raised to the minimum without grid snapping.
    set_size({std::max(parent.width, kMinimumSize.Width), std::max(parent.height, kMinimumSize.Height)});
    state_.write_settings();
}

void EditorWindow::state_restored()
{
    rebuild_zone_strip(state_);
    repaint(Redraw::Everything);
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
    // Zero means the key is not the editor's, and false tells the host to use it.
    if (!key) return false;
    handle_key(key);
    return true;
}

bool EditorWindow::onKeyUp(vst::VstInt32, vst::VstInt32 virtualKey, vst::VstInt32)
{
    // True tells the host the release was used.
    return host_key_up(state_.KeySource, state_.key_options(), virtualKey) != 0;
}

void EditorWindow::handle_key(int virtualKey)
{
    HandlerGuard guard(keyBusy);
    if (!guard) return;
    if (virtualKey == ui::vk::Tab) {
        state_.KeyFocus = state_.KeyFocus == Focus::PartPanel ? Focus::Browser : Focus::PartPanel;
        // The status bar's text depends on the focus, so it is repainted.
        repaint(Redraw::StatusAndKeyboard);
        return;
    }
    // Whether the panel used the key is not checked.
    focused_panel().key(*this, virtualKey);
}

// Index 1 is the part panel and 2 the browser; the header panel never has focus.
EditorPanel& EditorWindow::focused_panel() { return *panels_[state_.KeyFocus == Focus::PartPanel ? 1 : 2]; }

void EditorWindow::start_repeat(std::function<bool()> step)
{
    repeat_ = std::move(step);
    repeatTicks_ = 0;
    // The timer is started with 50 as its interval; repeatTicks_ counts its ticks from zero.
    if (window_) window_->start_timer(kRepeatTimer, 50);
}

void EditorWindow::stop_repeat()
{
    if (!repeat_) return;
    repeat_ = nullptr;
    if (window_) window_->stop_timer(kRepeatTimer);
}

void EditorWindow::on_timer(int id)
{
    // The first kRepeatDelayTicks ticks do nothing, giving a delay before repeating starts.
    if (id != kRepeatTimer || !repeat_ || ++repeatTicks_ <= kRepeatDelayTicks) return;
    // A step that returns false ends the repeat and stops the timer.
    if (!repeat_()) stop_repeat();
}

namespace {

std::unique_ptr<PluginEditor> make_editor(PluginInstance& plugin) { return std::make_unique<EditorWindow>(plugin); }

}  // namespace

// After this, editors are made through make_editor, one EditorWindow per plug-in.
void register_editor() { set_editor_factory(&make_editor); }

}  // namespace tk::editor
