/*
 * Runs a modal pop-up menu that the editor draws itself, with one popup window for each open
 * level. The first level's window has the session as its handler, so every mouse and key event
 * arrives there with coordinates relative to that window. hit turns those coordinates into screen
 * positions to find the level and item. Deeper windows only repaint, through PaintOnly.
 * run_popup_menu waits on the first window, pumps the others and calls idle until a command is
 * chosen or the menu is dismissed.
 */
#include "editor/menus/popup_menu.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "editor/skin/skin.h"
#include "editor/window/editor_fonts.h"
#include "platform/ui/window.h"

namespace tk::editor {

namespace {

// Pixel sizes: item rows, separator rows, padding above and below the items, and the text's left
// edge, which leaves room for the check mark.
constexpr int kItemHeight = 18;
constexpr int kSeparatorHeight = 8;
constexpr int kPadding = 3;
constexpr int kTextLeft = 22;

const ui::Font& menu_font() { return editor_font(EditorFont::SansSerif11); }

int item_height(const MenuItem& item) { return item.Separator ? kSeparatorHeight : kItemHeight; }

// The width is at least 120 and fits the widest text plus 34 pixels for the arrow. For two items
// and a separator, the height is 6 + 18 + 18 + 8 = 50.
ui::Rect menu_size(const Menu& menu)
{
    int width = 120;
    int height = 2 * kPadding;
    for (const MenuItem& item : menu) {
        width = std::max(width, kTextLeft + menu_font().text_width(shown_text(item.Text)) + 34);
        height += item_height(item);
    }
    return {0, 0, width, height};
}

// A level's window only shows; the first level's window takes every event for all.
class PaintOnly final : public ui::WindowHandler {
public:
    explicit PaintOnly(std::function<void()> paint) : paint_(std::move(paint)) {}
    void on_paint(const ui::Rect&) override { paint_(); }

private:
    std::function<void()> paint_;
};

// Items points into the menu passed to run_popup_menu, so that menu must outlive the session.
struct Level {
    const Menu* Items = nullptr;
    ui::Rect Area;  // on the screen
    int Selected = -1;
    ui::Canvas Canvas;
    std::unique_ptr<PaintOnly> Painter;
    // Window is declared after Painter, so it is destroyed first and its handler outlives it.
    std::unique_ptr<ui::ChildWindow> Window;
};

class MenuSession final : public ui::WindowHandler {
public:
    MenuSession(const Menu& menu, int x, int y) { open_level(menu, x, y); }

    // The session also ends when the first window could not be created.
    bool done() const { return done_ || levels_.empty() || !levels_.front()->Window; }
    int chosen() const { return chosen_; }
    void process()
    {
        // Only the first window is waited on, since it receives the events; the other windows are
        // then pumped so that they can repaint.
        levels_.front()->Window->wait_events(10);
        for (std::size_t i = 1; i < levels_.size(); ++i) levels_[i]->Window->process_events();
    }

    void on_paint(const ui::Rect&) override { paint(*levels_.front()); }
    void on_mouse_down(ui::MouseButton, int x, int y, bool, ui::Modifiers) override
    {
        auto [level, index] = hit(x, y);
        // A press outside every level dismisses the menu; a press inside selects the item under it
        // and opens its sub-menu.
        if (level < 0)
            done_ = true;
        else
            select(level, index, true);
    }
    void on_mouse_up(ui::MouseButton, int x, int y, ui::Modifiers) override
    {
        auto [level, index] = hit(x, y);
        // Choosing on release lets a press, drag and release pick an item in one motion.
        if (level >= 0 && index >= 0) choose(level, index);
    }
    void on_mouse_move(int x, int y, ui::Modifiers) override
    {
        auto [level, index] = hit(x, y);
        // Moving outside every level keeps the current selection.
        if (level >= 0) select(level, index, true);
    }
    void on_key_down(int key, const char*, ui::Modifiers) override;
    void on_close() override { done_ = true; }

private:
    void open_level(const Menu& menu, int x, int y);
    // Keeps levels 0 through level; popping a level destroys its window.
    void close_levels_after(int level)
    {
        while (static_cast<int>(levels_.size()) > level + 1) levels_.pop_back();
    }
    std::pair<int, int> hit(int x, int y) const;
    void select(int level, int index, bool openSubmenu);
    void choose(int level, int index);
    void step(int direction);
    void paint(Level& level);

    std::vector<std::unique_ptr<Level>> levels_;
    bool done_ = false;
    int chosen_ = 0;
};

void MenuSession::open_level(const Menu& menu, int x, int y)
{
    auto level = std::make_unique<Level>();
    level->Items = &menu;
    ui::Rect size = menu_size(menu);
    level->Area = {x, y, size.width, size.height};
    level->Canvas.resize(size.width, size.height);
    // The Level lives on the heap, so this reference and the painter lambda stay valid after the
    // unique_ptr is moved into levels_.
    Level& shown = *level;
    if (levels_.empty()) {
        level->Window = ui::ChildWindow::create_popup(x, y, size.width, size.height, *this);
        if (level->Window) {
            ui::Rect screen = level->Window->screen();
            int fittedX = std::clamp(x, 0, std::max(screen.width - size.width, 0));
            int fittedY = std::clamp(y, 0, std::max(screen.height - size.height, 0));
            // Only the first level is fitted to the screen, by recreating its window: with a
            // screen 1920 wide, a menu 200 wide and x = 1800, fittedX is 1720. Sub-levels are not
            // fitted.
            if (fittedX != x || fittedY != y) {
                level->Window = ui::ChildWindow::create_popup(fittedX, fittedY, size.width, size.height, *this);
                level->Area.x = fittedX;
                level->Area.y = fittedY;
            }
        }
    } else {
        level->Painter = std::make_unique<PaintOnly>([this, &shown] { paint(shown); });
        level->Window = ui::ChildWindow::create_popup(x, y, size.width, size.height, *level->Painter);
    }
    levels_.push_back(std::move(level));
    if (shown.Window) paint(shown);
}

std::pair<int, int> MenuSession::hit(int x, int y) const
{
    // Event coordinates are relative to the first level, so its screen corner turns them into
    // screen positions.
    const ui::Rect& origin = levels_.front()->Area;
    int sx = origin.x + x;
    int sy = origin.y + y;
    // The deepest level is checked first, because a sub-menu overlaps its parent by 2 pixels.
    for (int l = static_cast<int>(levels_.size()) - 1; l >= 0; --l) {
        const Level& level = *levels_[static_cast<std::size_t>(l)];
        if (!level.Area.contains(sx, sy)) continue;
        int top = level.Area.y + kPadding;
        for (std::size_t i = 0; i < level.Items->size(); ++i) {
            int h = item_height((*level.Items)[i]);
            if (sy >= top && sy < top + h) return {l, static_cast<int>(i)};
            top += h;
        }
        // A point in a level's padding hits the level but no item.
        return {l, -1};
    }
    return {-1, -1};
}

void MenuSession::select(int level, int index, bool openSubmenu)
{
    Level& at = *levels_[static_cast<std::size_t>(level)];
    // Separators are never selected; pointing at one clears the selection.
    if (index >= 0 && (*at.Items)[static_cast<std::size_t>(index)].Separator) index = -1;
    // Nothing changes when the same item is already selected and its sub-level is open, so
    // repeated moves do not repaint or reopen it.
    if (at.Selected == index && static_cast<int>(levels_.size()) == level + 2) return;
    at.Selected = index;
    close_levels_after(level);
    paint(at);
    if (!openSubmenu || index < 0) return;
    const MenuItem& item = (*at.Items)[static_cast<std::size_t>(index)];
    if (item.Submenu.empty() || item.Disabled) return;
    // The sub-menu opens 2 pixels inside the parent's right edge, raised by the padding so that
    // its first item lines up with the parent item.
    int top = at.Area.y + kPadding;
    for (int i = 0; i < index; ++i) top += item_height((*at.Items)[static_cast<std::size_t>(i)]);
    open_level(item.Submenu, at.Area.right() - 2, top - kPadding);
}

void MenuSession::choose(int level, int index)
{
    const MenuItem& item = (*levels_[static_cast<std::size_t>(level)]->Items)[static_cast<std::size_t>(index)];
    if (item.Separator || item.Disabled) return;
    // Choosing a sub-menu entry opens it and selects its first selectable item, since step works
    // on the deepest level.
    if (!item.Submenu.empty()) {
        select(level, index, true);
        if (static_cast<int>(levels_.size()) > level + 1) step(1);
        return;
    }
    chosen_ = item.Command;
    done_ = true;
}

// The next selectable item of the deepest level, wrapping around.
void MenuSession::step(int direction)
{
    Level& level = *levels_.back();
    int count = static_cast<int>(level.Items->size());
    int index = level.Selected;
    for (int tries = 0; tries < count; ++tries) {
        // With no selection, Down starts at 0 and Up at the last item; otherwise the index wraps
        // around, so with 5 items, 4 goes to 0 on Down and 0 goes to 4 on Up.
        index = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
        if (!(*level.Items)[static_cast<std::size_t>(index)].Separator) break;
    }
    level.Selected = index;
    paint(level);
}

void MenuSession::on_key_down(int key, const char*, ui::Modifiers)
{
    namespace vk = ui::vk;
    // Keys always act on the deepest open level.
    int deepest = static_cast<int>(levels_.size()) - 1;
    Level& level = *levels_.back();
    switch (key) {
    case vk::Up:
    case vk::Down:
        step(key == vk::Up ? -1 : 1);
        break;
    case vk::Right:
        // Right opens only sub-menu entries, through choose, which also selects the first
        // selectable item inside.
        if (level.Selected >= 0 && !(*level.Items)[static_cast<std::size_t>(level.Selected)].Submenu.empty())
            choose(deepest, level.Selected);
        break;
    case vk::Left:
    case vk::Escape:
        // Left and Escape close the deepest sub-level; at the top level only Escape dismisses the
        // menu.
        if (deepest > 0)
            close_levels_after(deepest - 1);
        else if (key == vk::Escape)
            done_ = true;
        break;
    case vk::Return:
    case vk::Space:
        // On a disabled item choose does nothing, so the menu stays open.
        if (level.Selected >= 0) choose(deepest, level.Selected);
        break;
    default:
        break;
    }
}

// A tick made of 2-pixel squares: a short stroke of 3 going down, then a long stroke of 5 going
// up.
void draw_check(ui::Canvas& canvas, int x, int y, ui::Pixel colour)
{
    for (int i = 0; i < 3; ++i) canvas.fill({x + i, y + 3 + i, 2, 2}, colour);
    for (int i = 0; i < 5; ++i) canvas.fill({x + 3 + i, y + 4 - i, 2, 2}, colour);
}

// A right-pointing triangle whose columns shrink from 9 pixels tall to 3.
void draw_arrow(ui::Canvas& canvas, int x, int y, ui::Pixel colour)
{
    for (int i = 0; i < 4; ++i) canvas.fill({x + i, y + i, 1, 9 - 2 * i}, colour);
}

// Redraws the whole level into its canvas and then shows it; disabled items use the label colour,
// and the selected row gets the cursor fill.
void MenuSession::paint(Level& level)
{
    const Skin& skin = Skin::shared();
    ui::Canvas& c = level.Canvas;
    int width = level.Area.width;
    c.fill({0, 0, width, level.Area.height}, skin.colour(SkinColour::Panel));
    c.frame({0, 0, width, level.Area.height}, skin.colour(SkinColour::PanelEdge));
    int y = kPadding;
    for (std::size_t i = 0; i < level.Items->size(); ++i) {
        const MenuItem& item = (*level.Items)[i];
        if (item.Separator) {
            c.fill({4, y + kSeparatorHeight / 2, width - 8, 1}, skin.colour(SkinColour::PanelEdge));
            y += kSeparatorHeight;
            continue;
        }
        bool selected = static_cast<int>(i) == level.Selected;
        if (selected) c.fill({2, y, width - 4, kItemHeight}, skin.colour(SkinColour::Cursor));
        ui::Pixel text = item.Disabled ? skin.colour(SkinColour::Label) : skin.colour(SkinColour::Text);
        if (item.Checked) draw_check(c, 7, y + 5, text);
        // Centres the text vertically within the item row.
        int textY = y + (kItemHeight - menu_font().height()) / 2;
        menu_font().draw(c, kTextLeft, textY, shown_text(item.Text), text);
        if (!item.Submenu.empty()) draw_arrow(c, width - 14, y + 5, text);
        y += kItemHeight;
    }
    if (level.Window) level.Window->present(c, {0, 0, width, level.Area.height});
}

}  // namespace

// Returns the chosen item's command, or 0 when the menu is empty or dismissed; idle runs after
// every pass, so the caller's own work goes on while the menu is open.
int run_popup_menu(const Menu& menu, int x, int y, const std::function<void()>& idle)
{
    if (menu.empty()) return 0;
    MenuSession session(menu, x, y);
    while (!session.done()) {
        session.process();
        if (idle) idle();
    }
    return session.chosen();
}

}  // namespace tk::editor
