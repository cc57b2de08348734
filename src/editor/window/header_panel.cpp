/*
 * Handles clicks on the header. A press may hide the about view, act at once (quality, voice
 * counter, memory counter, logo), or only mark MULTI or SETUP as held; the release of a held
 * button then opens its menu. Engine changes go through an EngineHold, and changed settings are
 * written before a full repaint.
 */
#include "editor/window/header_panel.h"

#include <utility>

#include "editor/menus/editor_menus.h"
#include "editor/window/editor_window.h"
#include "engine/engine_state.h"
#include "plugin/module_resources.h"

namespace tk::editor {

namespace {

void click_quality(EditorWindow& editor, bool left)
{
    EditorState& state = editor.state();
    {
        // The hold makes the audio thread refuse new blocks and waits for the running one to end.
        // If it times out, the user is told and the quality stays as it was.
        EngineHold hold(state.Engine);
        if (!hold) return tell_hold_timed_out(state.Plugin.prompts());
        state.Engine.HQResampling = next_quality(state.Engine.HQResampling, left);
    }
    // The braces end the hold before the settings are written and the window repainted, so the
    // engine is held back only for the one assignment.
    state.write_settings();
    editor.repaint(Redraw::Everything);
}

// Stops every voice and forgets the keyboard's latched keys.
void stop_all(EditorWindow& editor)
{
    EditorState& state = editor.state();
    {
        EngineHold hold(state.Engine);
        if (!hold) return tell_hold_timed_out(state.Plugin.prompts());
        stop_all_voices(state.Engine);
    }
    // The latched keys live in the editor state, so they are cleared after the hold has ended.
    for (auto& latched : state.PartView.Keys.Latched) latched.reset();
    editor.repaint(Redraw::Everything);
}

// While the about view is shown, a click only hides it.
bool hide_about(EditorWindow& editor)
{
    if (!editor.state().AboutShown) return false;
    editor.state().AboutShown = false;
    editor.repaint(Redraw::Everything);
    return true;
}

}  // namespace

int next_quality(int quality, bool left)
{
    static constexpr int kLeft[] = {2, 0, 1};
    static constexpr int kRight[] = {1, 2, 0};
    // Any value outside 0..2 counts as 0, so quality 5 clicked left gives kLeft[0] = 2.
    int q = quality >= 0 && quality <= 2 ? quality : 0;
    return left ? kLeft[q] : kRight[q];
}

bool HeaderPanel::press(EditorWindow& editor, const Pointer& p)
{
    // This is checked first, so while the about view is up no area below reacts.
    if (hide_about(editor)) return true;
    EditorState& state = editor.state();
    const EditorLayout& layout = state.Layout;
    if (layout.QualityButton.contains(p.X, p.Y)) {
        click_quality(editor, true);
        return true;
    }
    if (layout.VoiceCounter.contains(p.X, p.Y)) {
        stop_all(editor);
        return true;
    }
    // The mode toggles only while Progress is negative. Any non-zero mode, not just 1, becomes 0.
    if (layout.MemoryCounter.contains(p.X, p.Y) && state.Progress < 0) {
        int& mode = state.Plugin.module().globals().ShowRamMode;
        mode = mode ? 0 : 1;
        state.write_settings();
        editor.repaint(Redraw::Everything);
        return true;
    }
    if (layout.Logo.contains(p.X, p.Y)) {
        state.AboutShown = true;
        editor.repaint(Redraw::Everything);
        return true;
    }
    // MULTI and SETUP only show as held on press; their menus open on release.
    if (layout.MultiButton.contains(p.X, p.Y))
        state.Held = HeldButton::Multi;
    else if (layout.SetupButton.contains(p.X, p.Y))
        state.Held = HeldButton::Setup;
    else
        return false;
    editor.repaint(Redraw::Everything);
    return true;
}

void HeaderPanel::release(EditorWindow& editor, const Pointer&)
{
    if (editor.state().Held == HeldButton::None) return;
    // Held is cleared before the repaint, so the button is drawn up before its menu opens. The
    // release position is not checked, so the menu opens even if the pointer has left the button.
    HeldButton held = std::exchange(editor.state().Held, HeldButton::None);
    editor.repaint(Redraw::Everything);
    if (held == HeldButton::Multi) open_menu(editor, MenuId::File, 15, 40);
    if (held == HeldButton::Setup) open_menu(editor, MenuId::Settings, 102, 40);
}

bool HeaderPanel::right_press(EditorWindow& editor, const Pointer& p)
{
    if (hide_about(editor)) return true;
    // A right click reaches only the quality button, which then steps the other way.
    if (!editor.state().Layout.QualityButton.contains(p.X, p.Y)) return false;
    click_quality(editor, false);
    return true;
}

}  // namespace tk::editor
