/*
 * Handles pointer, key and wheel input over the browser panel and turns it into cursor moves,
 * scrolling, folder toggles and loads. press records in held_ what the pointer went down on, drag
 * either moves the scroll thumb or starts dragging an item once the pointer moves far enough, and
 * release acts on what was held. A dragged item is loaded when it is dropped on a part row or, for
 * a sample, on a keyboard key. Loads go through load_cursor_item, which shows a wait cursor around
 * load_into_part.
 */
#include "editor/browser/browser_panel.h"

#include <algorithm>
#include <cstdlib>

#include "editor/browser/browser_drawing.h"
#include "editor/browser/browser_loading.h"
#include "editor/menus/editor_menus.h"
#include "editor/window/editor_window.h"
#include "engine/engine_state.h"
#include "persistence/multi_document.h"
#include "platform/prompts/user_prompts.h"
#include "plugin/module_resources.h"
#include "plugin/plugin_instance.h"

namespace tk::editor {

namespace {

// A row press becomes a drag only when the pointer moves more than this many pixels on either
// axis.
constexpr int kDragDistance = 10;
// Part rows start 25 pixels below the part panel's top and are 16 pixels high.
constexpr int kPartRowTop = 25;
constexpr int kPartRowHeight = 16;

void take_focus(EditorWindow& editor) { editor.state().KeyFocus = Focus::Browser; }

void show(EditorWindow& editor) { editor.repaint(Redraw::Everything); }

// Called before any cursor move or scroll, so the row count matches the current geometry.
void update_rows(EditorState& state) { state.Browser.VisibleRows = browser_geometry(state).Rows; }

// Linked parts and parts with an empty instrument count as having no presets of their own, so
// dropping on them asks nothing.
bool part_has_own_presets(const EngineState& engine, int part)
{
    const PartSlot& slot = engine.Parts[static_cast<std::size_t>(part)];
    return slot.Instrument && slot.LinkedPart == 0 && !slot.Instrument->Presets.empty();
}

void drop_on_part(EditorWindow& editor, int part)
{
    EditorState& state = editor.state();
    // A confirmation is asked only when replacing another part's own instrument; dropping on the
    // current part replaces it without asking.
    if (part != state.CurrentPart && part_has_own_presets(state.Engine, part)) {
        auto answer =
            state.Plugin.prompts().message("Tonekeeper", "Replace instrument ?", platform::MessageKind::Question);
        if (answer != platform::PromptAnswer::Yes) return;
    }
    state.CurrentPart = part;
    load_cursor_item(editor, part);
}

// A sample file dropped on a key joins the current part's instrument there.
void drop_on_keyboard(EditorWindow& editor, int x, int y)
{
    EditorState& state = editor.state();
    const BrowserView& view = state.Browser;
    // Only sample files join on a key; with no key lookup or no cursor, the drop does nothing.
    if (!state.KeyAt || view.Cursor < 0 || !is_sample_file(view.Items[static_cast<std::size_t>(view.Cursor)])) return;
    int key = state.KeyAt(x, y);
    if (key < 1) return;
    drop_sample_on_key(state, key, item_path(view.Items, state.Settings.BrowserRootDir, view.Cursor));
}

void step_cursor(EditorWindow& editor, int direction)
{
    EditorState& state = editor.state();
    update_rows(state);
    move_cursor(state.Browser, state.Browser.Cursor + direction);
    show(editor);
    const BrowserView& view = state.Browser;
    // Stepping loads each loadable line it lands on, but open multi-preset files are skipped
    // because openToo is false.
    if (view.Cursor >= 0 && is_loadable(view.Items[static_cast<std::size_t>(view.Cursor)], false))
        load_cursor_item(editor, state.CurrentPart);
}

void choose_root(EditorWindow& editor)
{
    EditorState& state = editor.state();
    std::string chosen = state.Plugin.prompts().choose_folder("Select root folder:", state.Settings.BrowserRootDir);
    // An empty answer means the folder choice was cancelled, so the root and settings are left as
    // they were.
    if (chosen.empty()) return;
    set_root(state.Browser, state.Settings, chosen);
    state.write_settings();
}

// A press on the scroll bar: arrows by a row, the track by a page, repeating while held.
bool scroll_press(EditorWindow& editor, const BrowserGeometry& g, int x, int y)
{
    BrowserView& view = editor.state().Browser;
    int lines = 0;
    // The arrows scroll by one line. In the track, a click above the thumb pages back and one
    // below it pages forward.
    if (g.ScrollUp.contains(x, y))
        lines = -1;
    else if (g.ScrollDown.contains(x, y))
        lines = 1;
    else if (g.Track.contains(x, y))
        lines = y < g.Thumb.y ? -g.Rows : (y >= g.Thumb.bottom() ? g.Rows : 0);
    else
        return false;
    // A press on the thumb inside the track is claimed but does not scroll.
    if (lines == 0) return true;
    scroll_by(view, lines);
    editor.repaint(Redraw::BrowserList);
    // The repeat callback reports whether the view moved; `lines` is captured by value because
    // this call returns before the repeat ends.
    editor.start_repeat([&editor, lines] {
        BrowserView& v = editor.state().Browser;
        int before = v.FirstVisible;
        scroll_by(v, lines);
        editor.repaint(Redraw::BrowserList);
        return v.FirstVisible != before;
    });
    return true;
}

// The thumb's top moved to `top`: the first visible line follows in proportion, as the
// thumb is drawn.
void drag_thumb(EditorWindow& editor, int top)
{
    EditorState& state = editor.state();
    BrowserGeometry g = browser_geometry(state);
    BrowserView& view = state.Browser;
    // At least 1, so a thumb as tall as the track cannot cause a division by zero.
    const int travel = std::max(g.Track.height - g.Thumb.height, 1);
    const int offset = std::clamp(top - g.Track.y, 0, travel);
    // Scales the offset to the line range and rounds to the nearest line: with travel 100, 201
    // lines and offset 50, first is (50 * 200 + 50) / 100 = 100.
    const int first = (offset * (view.line_count() - 1) + travel / 2) / travel;
    if (first == view.FirstVisible) return;
    scroll_by(view, first - view.FirstVisible);
    editor.repaint(Redraw::BrowserList);
}

}  // namespace

bool BrowserPanel::press(EditorWindow& editor, const Pointer& p)
{
    EditorState& state = editor.state();
    if (!state.Layout.Browser.contains(p.X, p.Y)) return false;
    update_rows(state);
    BrowserGeometry g = browser_geometry(state);
    held_ = Held::None;
    take_focus(editor);
    if (g.FilterButton.contains(p.X, p.Y))
        held_ = Held::FilterButton;
    else if (g.DriveButton.contains(p.X, p.Y))
        held_ = Held::DriveButton;
    else if (g.LargeButton.contains(p.X, p.Y))
        held_ = Held::LargeButton;
    // Step buttons are tested last, so one overlapping another button wins.
    for (int i = 0; i < 4; ++i)
        if (g.Buttons[i].contains(p.X, p.Y)) {
            held_ = Held::StepButton;
            button_ = i;
        }
    // The thumb is dragged only when there is more than one line; thumbGrab_ keeps the pointer's
    // offset inside the thumb for drag.
    if (held_ == Held::None && g.Thumb.contains(p.X, p.Y) && state.Browser.line_count() > 1) {
        held_ = Held::Thumb;
        thumbGrab_ = p.Y - g.Thumb.y;
        return true;
    }
    if (held_ == Held::None && scroll_press(editor, g, p.X, p.Y)) {
        held_ = Held::ScrollBar;
        return true;
    }
    int row = held_ == Held::None ? browser_row_at(state, p.X, p.Y) : -1;
    if (row >= 0) {
        held_ = Held::Row;
        state.Browser.Cursor = row;
        state.Browser.Drag = {true, false, p.X, p.Y};
        // A double click loads the line at once and disarms the drag, so its release does not
        // toggle the line.
        if (p.DoubleClick) {
            state.Browser.Drag = {};
            held_ = Held::None;
            load_cursor_item(editor, state.CurrentPart);
        }
    }
    show(editor);
    return true;
}

void BrowserPanel::drag(EditorWindow& editor, const Pointer& p)
{
    if (held_ == Held::Thumb) {
        drag_thumb(editor, p.Y - thumbGrab_);
        return;
    }
    BrowserDrag& drag = editor.state().Browser.Drag;
    // Only an armed row press that is not yet dragging is tested; the drag starts once the pointer
    // leaves the 10-pixel box.
    if (held_ != Held::Row || !drag.Armed || drag.Dragging) return;
    if (std::abs(p.X - drag.X) <= kDragDistance && std::abs(p.Y - drag.Y) <= kDragDistance) return;
    const BrowserView& view = editor.state().Browser;
    // Non-loadable lines such as folders never start a drag, so their release toggles them
    // instead.
    if (view.Cursor < 0 || !is_loadable(view.Items[static_cast<std::size_t>(view.Cursor)], true)) return;
    drag.Dragging = true;
    if (editor.window()) editor.window()->set_cursor(ui::Cursor::Hand);
}

void BrowserPanel::release(EditorWindow& editor, const Pointer& p)
{
    EditorState& state = editor.state();
    // held_ and the drag state are cleared before acting, so a load started below sees no pending
    // press.
    Held held = std::exchange(held_, Held::None);
    BrowserDrag drag = std::exchange(state.Browser.Drag, {});
    BrowserGeometry g = browser_geometry(state);
    switch (held) {
    case Held::Row:
        if (drag.Dragging) {
            if (editor.window()) editor.window()->set_cursor(ui::Cursor::Arrow);
            if (int part = part_row_at(editor, p.X, p.Y); part >= 0)
                drop_on_part(editor, part);
            else
                drop_on_keyboard(editor, p.X, p.Y);
        } else if (drag.Armed) {
            toggle_item(state.Browser.Items, state.Browser.Cursor, state.Settings.BrowserRootDir,
                        browser_filter(state.Settings));
        }
        break;
    case Held::FilterButton:
        // Each button acts only if the release is still over it, so moving off cancels.
        if (g.FilterButton.contains(p.X, p.Y))
            open_menu(editor, MenuId::Filter, g.FilterButton.x, g.FilterButton.bottom());
        break;
    case Held::DriveButton:
        if (g.DriveButton.contains(p.X, p.Y))
            open_menu(editor, MenuId::Directory, g.DriveButton.x, g.DriveButton.bottom());
        break;
    case Held::LargeButton:
        if (g.LargeButton.contains(p.X, p.Y)) run_command(editor, CommandId::LargeBrowser);
        break;
    case Held::StepButton:
        if (!g.Buttons[button_].contains(p.X, p.Y)) break;
        // Buttons 0 and 1 step up and down, button 2 loads and button 3 picks the root.
        if (button_ < 2)
            step_cursor(editor, button_ == 0 ? -1 : 1);
        else if (button_ == 2)
            load_cursor_item(editor, state.CurrentPart);
        else
            choose_root(editor);
        break;
    default:
        break;
    }
    show(editor);
}

bool BrowserPanel::key(EditorWindow& editor, int virtualKey)
{
    EditorState& state = editor.state();
    update_rows(state);
    switch (browser_key(state.Browser, virtualKey, state.Settings)) {
    case BrowserKeyResult::Unused:
        return false;
    case BrowserKeyResult::Load:
        load_cursor_item(editor, state.CurrentPart);
        break;
    case BrowserKeyResult::FocusToParts:
        state.KeyFocus = Focus::PartPanel;
        break;
    case BrowserKeyResult::Moved:
        break;
    }
    show(editor);
    return true;
}

void take_wheel_steps(EditorWindow& editor)
{
    EditorState& state = editor.state();
    // Steps are consumed here, so each batch scrolls once. The sign is inverted, so positive steps
    // lower FirstVisible.
    int steps = std::exchange(state.WheelSteps, 0);
    if (!steps) return;
    update_rows(state);
    int speed = state.Plugin.module().document().MouseWheelSpeed;
    scroll_by(state.Browser, -steps * wheel_lines(speed, state.Browser.VisibleRows));
    editor.repaint(Redraw::BrowserList);
}

bool load_cursor_item(EditorWindow& editor, int part)
{
    EditorState& state = editor.state();
    LoadSource source = cursor_source(state);
    // Lines that do not load give an empty path, so no cursor change is made for them.
    if (source.Path.empty()) return false;
    if (editor.window()) editor.window()->set_cursor(ui::Cursor::Wait);
    bool loaded = load_into_part(state, part, source);
    if (editor.window()) editor.window()->set_cursor(ui::Cursor::Arrow);
    show(editor);
    return loaded;
}

void follow_part(EditorWindow& editor, int part)
{
    EditorState& state = editor.state();
    // Repaints only when restore_memory reports that the view changed.
    if (restore_memory(state.Browser, part, state.Settings)) editor.repaint(Redraw::BrowserList);
}

int part_row_at(const EditorWindow& editor, int x, int y)
{
    const ui::Rect& panel = const_cast<EditorWindow&>(editor).state().Layout.PartPanel;
    // The part rows span 16 rows of kPartRowHeight. A y 40 pixels below the rows' top gives row 40
    // / 16 = 2.
    ui::Rect rows{panel.x, panel.y + kPartRowTop, panel.width, 16 * kPartRowHeight};
    if (!rows.contains(x, y)) return -1;
    return (y - rows.y) / kPartRowHeight;
}

}  // namespace tk::editor
