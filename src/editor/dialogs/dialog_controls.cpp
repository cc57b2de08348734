/*
 * Three skin-coloured controls that a DialogWindow draws and feeds: a one-line text field, a
 * scrolling list and a drop-down choice. The window calls key_down first and typed only when that
 * returns false, and redraws when either returns true. So each handler returns true when it used
 * the key. Colours are read from the shared skin at draw time, so a colour change shows on the
 * next redraw.
 */
#include "editor/dialogs/dialog_controls.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "editor/menus/popup_menu.h"
#include "editor/skin/skin.h"
#include "editor/window/editor_fonts.h"

namespace tk::editor {

namespace {

constexpr int kRowHeight = 16;

ui::Pixel colour(SkinColour role) { return Skin::shared().colour(role); }
const ui::Font& text_font() { return editor_font(EditorFont::SansSerif11); }

}  // namespace

void DialogEdit::draw(ui::Canvas& canvas, bool focused) const
{
    const ui::Rect& a = area();
    canvas.fill(a, colour(SkinColour::Well));
    canvas.frame(a, colour(focused ? SkinColour::Accent : SkinColour::PanelEdge));
    const ui::Font& font = text_font();
    int y = a.y + (a.height - font.height()) / 2;
    // The end of a long text stays in view, where the caret is.
    int x = a.x + 4 + std::min(0, a.width - 12 - font.text_width(text_));
    // The clip keeps a shifted text inside the field. For example, text 130 wide in a field 100
    // wide is moved by min(0, 88 - 130) = -42.
    ui::Canvas::ClipScope clip(canvas, {a.x + 2, a.y, a.width - 4, a.height});
    if (selected_ && focused) canvas.fill({x, y, font.text_width(text_), font.height()}, colour(SkinColour::Cursor));
    font.draw(canvas, x, y, text_, colour(SkinColour::Text));
    // The caret is a one-pixel bar just after the end of the text.
    if (focused) canvas.fill({x + font.text_width(text_) + 1, y, 1, font.height()}, colour(SkinColour::Accent));
}

bool DialogEdit::key_down(int virtualKey)
{
    if (virtualKey == ui::vk::Back) {
        // A selected text is cleared whole. Otherwise the loop drops UTF-8 continuation bytes and
        // then the lead byte, so a two-byte 'é' goes in one press.
        if (std::exchange(selected_, false)) text_.clear();
        while (!text_.empty() && (static_cast<unsigned char>(text_.back()) & 0xC0) == 0x80) text_.pop_back();
        if (!text_.empty()) text_.pop_back();
        return true;
    }
    if (virtualKey == ui::vk::Return) {
        entered_();
        return true;
    }
    // Other keys return false, so the window offers their text to typed.
    return false;
}

bool DialogEdit::typed(const std::string& text)
{
    // Control characters are refused. The window only calls this with a non-empty text, so text[0]
    // exists.
    if (static_cast<unsigned char>(text[0]) < 0x20) return false;
    if (std::exchange(selected_, false)) text_.clear();
    text_ += text;
    return true;
}

DialogList::DialogList(ui::Rect area, std::function<void(int)> selected, std::function<void(int)> activated)
    : DialogControl(area), selected_(std::move(selected)), activated_(std::move(activated))
{}

// Rows are 16 pixels below a 2-pixel border on each side: a list 100 high shows 96 / 16 = 6 rows,
// never fewer than 1.
int DialogList::visible_rows() const { return std::max((area().height - 4) / kRowHeight, 1); }

void DialogList::set_rows(std::vector<std::string> rows, int selection)
{
    rows_ = std::move(rows);
    // New rows reset the scroll and the selection; selected_ fires only when a selection is given.
    first_ = 0;
    selection_ = -1;
    if (selection >= 0) select(selection);
}

void DialogList::select(int row)
{
    if (rows_.empty()) return;
    // The row is clamped, then the view scrolls just enough to show it. selected_ fires even when
    // the row did not change.
    selection_ = std::clamp(row, 0, static_cast<int>(rows_.size()) - 1);
    if (selection_ < first_) first_ = selection_;
    if (selection_ >= first_ + visible_rows()) first_ = selection_ - visible_rows() + 1;
    if (selected_) selected_(selection_);
}

void DialogList::draw(ui::Canvas& canvas, bool focused) const
{
    const ui::Rect& a = area();
    canvas.fill(a, colour(SkinColour::Well));
    canvas.frame(a, colour(focused ? SkinColour::Accent : SkinColour::PanelEdge));
    ui::Canvas::ClipScope clip(canvas, {a.x + 2, a.y + 2, a.width - 4, a.height - 4});
    int last = std::min(first_ + visible_rows(), static_cast<int>(rows_.size()));
    for (int row = first_; row < last; ++row) {
        int y = a.y + 2 + (row - first_) * kRowHeight;
        if (row == selection_) canvas.fill({a.x + 2, y, a.width - 4, kRowHeight}, colour(SkinColour::Cursor));
        text_font().draw(canvas, a.x + 6, y + (kRowHeight - text_font().height()) / 2, rows_[row],
                         colour(SkinColour::Text));
    }
}

void DialogList::press(int, int y)
{
    // A press below the last row finds no row and changes nothing.
    int row = first_ + (y - area().y - 2) / kRowHeight;
    if (row >= 0 && row < static_cast<int>(rows_.size())) select(row);
}

void DialogList::double_click(int, int)
{
    if (selection_ >= 0 && activated_) activated_(selection_);
}

bool DialogList::key_down(int virtualKey)
{
    namespace vk = ui::vk;
    int page = visible_rows();
    int last = static_cast<int>(rows_.size()) - 1;
    switch (virtualKey) {
    case vk::Up:
        // With no selection (-1), Up asks for -2 and the clamp lands it on row 0.
        select(selection_ - 1);
        return true;
    case vk::Down:
        select(selection_ + 1);
        return true;
    case vk::Prior:
        select(selection_ - page);
        return true;
    case vk::Next:
        select(selection_ + page);
        return true;
    case vk::Home:
        select(0);
        return true;
    case vk::End:
        select(last);
        return true;
    case vk::Return:
        if (selection_ >= 0 && activated_) activated_(selection_);
        return true;
    default:
        return false;
    }
}

bool DialogList::typed(const std::string& text)
{
    auto letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    int count = static_cast<int>(rows_.size());
    for (int step = 1; step <= count; ++step) {
        // The search wraps from the row after the selection: with 4 rows and row 2 selected it
        // tries 3, 0, 1, 2. With none selected it starts at row 0.
        int row = (selection_ + step) % count;
        const std::string& name = rows_[row];
        if (!name.empty() && std::tolower(static_cast<unsigned char>(name[0])) == letter) {
            select(row);
            return true;
        }
    }
    return false;
}

DialogChoice::DialogChoice(ui::Rect area, DialogWindow& dialog, std::vector<std::string> options, int chosen,
                           bool enabled)
    : DialogControl(area), dialog_(dialog), options_(std::move(options)), chosen_(chosen), enabled_(enabled)
{}

void DialogChoice::draw(ui::Canvas& canvas, bool focused) const
{
    const ui::Rect& a = area();
    // A disabled choice gets the panel fill and greyed ink for both its text and its arrow.
    canvas.fill(a, colour(enabled_ ? SkinColour::Well : SkinColour::Panel));
    canvas.frame(a, colour(focused && enabled_ ? SkinColour::Accent : SkinColour::PanelEdge));
    ui::Canvas::ClipScope clip(canvas, {a.x + 2, a.y, a.width - 4, a.height});
    const ui::Font& font = text_font();
    const ui::Pixel ink = colour(enabled_ ? SkinColour::Text : SkinColour::PanelEdge);
    if (chosen_ >= 0 && chosen_ < static_cast<int>(options_.size()))
        font.draw(canvas, a.x + 4, a.y + (a.height - font.height()) / 2, options_[static_cast<std::size_t>(chosen_)],
                  ink);
    // The arrow that says "this opens".
    for (int row = 0; row < 4; ++row)
        canvas.fill({a.right() - 12 + row, a.y + a.height / 2 - 2 + row, 7 - 2 * row, 1}, ink);
}

void DialogChoice::press(int, int)
{
    ui::ChildWindow* window = dialog_.window();
    if (!enabled_ || !window || options_.empty()) return;
    Menu menu;
    for (std::size_t i = 0; i < options_.size(); ++i) {
        MenuItem item;
        item.Text = options_[i];
        // Commands count from 1, so a result of 0 is never taken as an option.
        item.Command = static_cast<int>(i) + 1;
        item.Checked = static_cast<int>(i) == chosen_;
        menu.push_back(std::move(item));
    }
    const ui::Point origin = window->screen_origin();
    // The menu opens just under the control, in screen coordinates, and the dialog's events keep
    // being processed while it is open.
    const int command =
        run_popup_menu(menu, origin.x + area().x, origin.y + area().bottom(), [window] { window->process_events(); });
    if (command > 0) chosen_ = command - 1;
    dialog_.redraw();
}

bool DialogChoice::key_down(int virtualKey)
{
    if (!enabled_ || options_.empty()) return false;
    const int last = static_cast<int>(options_.size()) - 1;
    if (virtualKey == ui::vk::Up || virtualKey == ui::vk::Down) {
        // Up and Down stop at the first and last option instead of wrapping.
        chosen_ = std::clamp(chosen_ + (virtualKey == ui::vk::Down ? 1 : -1), 0, last);
        return true;
    }
    if (virtualKey == ui::vk::Space) {
        // Space opens the menu; press ignores its coordinates.
        press(0, 0);
        return true;
    }
    return false;
}

}  // namespace tk::editor
