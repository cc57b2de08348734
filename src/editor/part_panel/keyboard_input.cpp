/*
 * Routes mouse presses, drags and releases on the keyboard and its scroll bar to scrolling and
 * note playing. Window coordinates become strip positions through the current scroll offset. A
 * press on the scroll bar records where a thumb drag starts in the part panel state; drag_keyboard
 * reads that and release_keyboard ends it. Note changes run inside with_engine_held, and each
 * handled change repaints the status and keyboard.
 */
#include "editor/part_panel/keyboard_geometry.h"
#include "editor/part_panel/keyboard_view.h"
#include "editor/part_panel/panel_input.h"
#include "editor/window/editor_window.h"
#include "engine/engine_state.h"

namespace tk::editor {

namespace {

bool key_hit(const EditorState& state, const Pointer& p, KeyHit& hit)
{
    const EditorLayout& layout = state.Layout;
    if (!layout.KeyboardShown || !layout.Keyboard.contains(p.X, p.Y)) return false;
    // Adding the scroll offset turns a window x into the strip x that key_at expects.
    int x = p.X - layout.Keyboard.x + keyboard_offset(state.PartView, layout);
    hit = key_at(x, p.Y - layout.Keyboard.y, layout.Keyboard.height);
    return true;
}

bool press_scroll_bar(EditorWindow& editor, const Pointer& p)
{
    EditorState& state = editor.state();
    const EditorLayout& layout = state.Layout;
    if (!layout.KeyboardShown || !layout.KeyboardScroll.contains(p.X, p.Y)) return false;
    PartPanelState& view = state.PartView;
    int offset = keyboard_offset(view, layout);
    bool onThumb = false;
    // The start X and offset are recorded on every press, but drag_keyboard reads them only while
    // ThumbDragged is set.
    view.ScrollOffset = keyboard_scroller(layout).clicked(offset, p.X - layout.KeyboardScroll.x, onThumb);
    view.ThumbDragged = onThumb;
    view.ThumbStartX = p.X;
    view.ThumbStartOffset = offset;
    editor.repaint(Redraw::StatusAndKeyboard);
    return true;
}

}  // namespace

int key_under(const EditorState& state, int x, int y)
{
    KeyHit hit;
    // Returns 0 both off the keyboard and on key 0.
    return key_hit(state, {x, y, false, {}}, hit) ? hit.Key : 0;
}

bool press_keyboard(EditorWindow& editor, const Pointer& p)
{
    EditorState& state = editor.state();
    KeyHit hit;
    if (!key_hit(state, p, hit)) return press_scroll_bar(editor, p);
    with_engine_held(editor,
                     [&] { press_key(state.Engine, state.PartView.Keys, state.CurrentPart, hit.Key, hit.Velocity); });
    editor.repaint(Redraw::StatusAndKeyboard);
    return true;
}

bool right_press_keyboard(EditorWindow& editor, const Pointer& p)
{
    EditorState& state = editor.state();
    KeyHit hit;
    // Right presses off the keys do nothing; only the left button scrolls.
    if (!key_hit(state, p, hit)) return false;
    with_engine_held(
        editor, [&] { toggle_latch(state.Engine, state.PartView.Keys, state.CurrentPart, hit.Key, hit.Velocity); });
    editor.repaint(Redraw::StatusAndKeyboard);
    return true;
}

void drag_keyboard(EditorWindow& editor, const Pointer& p)
{
    EditorState& state = editor.state();
    PartPanelState& view = state.PartView;
    // A thumb drag takes over the whole drag, and it repaints only when the offset moves.
    if (view.ThumbDragged) {
        int offset = keyboard_scroller(state.Layout).thumb_dragged(view.ThumbStartOffset, view.ThumbStartX, p.X);
        if (offset == keyboard_offset(view, state.Layout)) return;
        view.ScrollOffset = offset;
        editor.repaint(Redraw::StatusAndKeyboard);
        return;
    }
    KeyHit hit;
    // Glides only while the left button holds a note and the pointer reaches another key. The
    // velocity from the press is kept.
    if (!view.Keys.Held || !key_hit(state, p, hit) || hit.Key == view.Keys.HeldKey) return;
    with_engine_held(editor, [&] { glide_to_key(state.Engine, view.Keys, state.CurrentPart, hit.Key); });
    editor.repaint(Redraw::StatusAndKeyboard);
}

void release_keyboard(EditorWindow& editor)
{
    EditorState& state = editor.state();
    PartPanelState& view = state.PartView;
    view.ThumbDragged = false;
    // Every release ends a thumb drag; the engine is touched only when notes were played.
    if (!view.Keys.Held && view.Keys.Pressed.none()) return;
    with_engine_held(editor, [&] { release_keys(state.Engine, view.Keys, state.CurrentPart); });
    editor.repaint(Redraw::StatusAndKeyboard);
}

}  // namespace tk::editor
