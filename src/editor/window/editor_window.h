#pragma once

#include <array>
#include <functional>
#include <memory>

#include "editor/skin/colour_adjustment.h"
#include "editor/window/editor_panel.h"
#include "editor/window/editor_state.h"
#include "platform/ui/window.h"
#include "plugin/plugin_instance.h"

namespace tk::editor {

// The editor as the host sees it: a child window in the host's frame, drawn from the
// back buffer. [user-interface thread] Everything.
class EditorWindow final : public PluginEditor, private ui::WindowHandler {
public:
    explicit EditorWindow(PluginInstance& plugin);
    ~EditorWindow() override;

    bool getRect(vst::ERect** rect) override;
    bool open(void* parentWindow) override;
    void close() override;
    void idle() override;
    bool onKeyDown(vst::VstInt32 character, vst::VstInt32 virtualKey, vst::VstInt32 modifiers) override;
    bool onKeyUp(vst::VstInt32 character, vst::VstInt32 virtualKey, vst::VstInt32 modifiers) override;
    void host_wheel(bool backward) override;
    void fit_parent() override;
    void state_restored() override;

    EditorState& state() { return state_; }
    const ui::Canvas& back_buffer() const { return canvas_; }
    ui::ChildWindow* window() { return window_.get(); }
    // The window's id for the dialogs it owns; 0 while closed.
    unsigned long window_id() const { return window_ ? window_->id() : 0; }
    // A new size from the size menu or the host's frame: layout, repaint, host frame, window.
    void set_size(EditorSize size);
    // A size of the "Window Resize" menu, fitted to the screen; the settings keep it.
    void choose_size(EditorSize wanted);
    // Draws `what` and copies the whole buffer to the window.
    void repaint(Redraw what);
    // A held arrow or step button: `step` runs on every tick of the 50 ms timer once
    // ten ticks have passed, until the button is released or it returns false.
    void start_repeat(std::function<bool()> step);
    void stop_repeat();

private:
    void on_paint(const ui::Rect& area) override;
    void on_mouse_down(ui::MouseButton button, int x, int y, bool doubleClick, ui::Modifiers modifiers) override;
    void on_mouse_up(ui::MouseButton button, int x, int y, ui::Modifiers modifiers) override;
    void on_mouse_move(int x, int y, ui::Modifiers modifiers) override;
    void on_wheel(int steps, int x, int y, ui::Modifiers modifiers) override;
    void on_key_down(int virtualKey, const char* text, ui::Modifiers modifiers) override;
    void on_key_up(int virtualKey, ui::Modifiers modifiers) override;
    void on_timer(int id) override;

    void handle_key(int virtualKey);
    EditorPanel& focused_panel();
    void take_paint_requests();
    void present(const ui::Rect& area);

    struct ResizeDrag {
        bool Active = false;
        EditorSize Start;
        int X = 0;
        int Y = 0;
    };

    static constexpr int kRepeatTimer = 21;
    static constexpr int kRepeatDelayTicks = 10;

    EditorState state_;
    std::array<std::unique_ptr<EditorPanel>, 3> panels_;  // header, part panel, browser
    EditorPanel* pressed_ = nullptr;                      // the panel a left press went to
    EditorPanel* rightPressed_ = nullptr;
    std::function<bool()> repeat_;
    int repeatTicks_ = 0;
    std::unique_ptr<ui::ChildWindow> window_;
    ui::Canvas canvas_;
    vst::ERect rect_{};
    ResizeDrag drag_;
};

// A colour scheme or dialog setting for the whole process: stored in the settings of
// `editor`'s plug-in, shown by every open editor.
void apply_colour_adjustment(EditorWindow& editor, const ColourAdjustment& adjustment);

// Makes every plug-in object created from now on come with an editor.
void register_editor();

}  // namespace tk::editor
