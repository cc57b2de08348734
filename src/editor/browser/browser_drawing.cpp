/*
 * Lays out and paints the editor's file browser from EditorState. browser_geometry derives every
 * rectangle from the layout's browser area, the row height, the line count and the first visible
 * line; browser_row_at and draw_browser each call it again, so clicks and drawing use the same
 * rectangles. Drawing goes frame, header, the visible rows clipped to the list, the scroll bar,
 * then the four buttons, all from skin bitmaps. draw_row picks each row's icon, indent and colour
 * from the item's kind, the font settings and whether it holds the cursor with keyboard focus.
 */
#include "editor/browser/browser_drawing.h"

#include <algorithm>

#include "editor/browser/browser_items.h"
#include "editor/skin/skin.h"
#include "editor/window/editor_state.h"

namespace tk::editor {

namespace {

constexpr int kListTop = 27;
constexpr int kRightArea = 85;  // sizes and scroll bar
constexpr int kIndent = 15;
constexpr int kScrollWidth = 16;

// Stretches a framed bitmap: corners as drawn, edges and middle repeated.
void nine_slice(ui::Canvas& canvas, const ui::Image& image, const ui::Rect& to, int corner)
{
    int w = image.width();
    int h = image.height();
    // The loops below step by these middle sizes, so the image must be wider and taller than two
    // corners.
    int midW = w - 2 * corner;
    int midH = h - 2 * corner;
    canvas.blit(image, {0, 0, corner, corner}, to.x, to.y);
    canvas.blit(image, {w - corner, 0, corner, corner}, to.right() - corner, to.y);
    canvas.blit(image, {0, h - corner, corner, corner}, to.x, to.bottom() - corner);
    canvas.blit(image, {w - corner, h - corner, corner, corner}, to.right() - corner, to.bottom() - corner);
    // Top and bottom edges and the middle go column by column, the last cut to what remains: a
    // 20-pixel middle across 50 pixels draws 20, 20 and 10.
    for (int x = to.x + corner; x < to.right() - corner; x += midW) {
        int span = std::min(midW, to.right() - corner - x);
        canvas.blit(image, {corner, 0, span, corner}, x, to.y);
        canvas.blit(image, {corner, h - corner, span, corner}, x, to.bottom() - corner);
        for (int y = to.y + corner; y < to.bottom() - corner; y += midH)
            canvas.blit(image, {corner, corner, span, std::min(midH, to.bottom() - corner - y)}, x, y);
    }
    // Left and right edges, row by row, cut the same way.
    for (int y = to.y + corner; y < to.bottom() - corner; y += midH) {
        int span = std::min(midH, to.bottom() - corner - y);
        canvas.blit(image, {0, corner, corner, span}, to.x, y);
        canvas.blit(image, {w - corner, corner, corner, span}, to.right() - corner, y);
    }
}

ui::Pixel type_colour(const std::string& tag)
{
    struct TypeColour {
        const char* Prefix;
        ui::Pixel Colour;
    };
    static constexpr TypeColour kColours[] = {
        {"BAN", ui::rgb(160, 224, 192)}, {"SF2", ui::rgb(255, 224, 128)}, {"GIG", ui::rgb(128, 160, 255)},
        {"SFZ", ui::rgb(112, 208, 112)}, {"EXB", ui::rgb(255, 128, 255)}, {"HAL", ui::rgb(0, 208, 192)},
        {"NKI", ui::rgb(255, 128, 128)}, {"WAV", ui::rgb(192, 192, 192)}, {"AIF", ui::rgb(192, 224, 192)},
        {"COL", ui::rgb(192, 64, 0)},
    };
    // Only the first three letters are compared, so any tag starting with a listed prefix takes
    // its colour; every other tag is grey.
    for (const TypeColour& c : kColours)
        if (tag.compare(0, 3, c.Prefix) == 0) return c.Colour;
    return ui::rgb(192, 192, 192);
}

// The text cut to `width` pixels, ending in "..." when cut.
std::string fitted(const ui::Font& font, const std::string& text, int width)
{
    if (font.text_width(text) <= width) return text;
    std::string cut = text;
    // Drops bytes from the end until the text plus "..." fits; the inner loop also drops UTF-8
    // continuation bytes so no character is split. If nothing fits, only "..." is returned.
    while (!cut.empty() && font.text_width(cut + "...") > width) {
        cut.pop_back();
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
    }
    return cut + "...";
}

int folder_icon(const BrowserItem& item)
{
    bool empty = item.Tag == "DIRE" || item.Tag == "DIRF";
    // The icon's column in the strip: +2 for the DIRE and DIRF tags, +1 when open, so an open DIRF
    // folder uses column 3, at x 30.
    return (empty ? 2 : 0) + (is_open(item) ? 1 : 0);
}

void draw_row(const EditorState& state, ui::Canvas& canvas, const BrowserGeometry& g, int line, int y, bool alternate)
{
    const Skin& skin = Skin::shared();
    const BrowserView& view = state.Browser;
    const BrowserItem& item = view.Items[static_cast<std::size_t>(line)];
    bool cursor = line == view.Cursor;
    const ui::Image& rows = skin.bitmap(107);
    // The row stops short of the scroll bar, with a 4-pixel gap.
    ui::Rect row{g.List.x, y, g.List.width - kScrollWidth - 4, g.RowHeight};
    // The cursor background wins over the alternate stripe.
    if (cursor)
        canvas.tile(rows, {0, 72, 188, 36}, row);
    else if (alternate)
        canvas.tile(rows, {0, 36, 188, 36}, row);
    if (cursor && state.KeyFocus == Focus::Browser) canvas.frame(row, skin.colour(SkinColour::White));
    bool folder = is_folder(item);
    bool preset = is_preset(item);
    const ui::Font& font = folder ? *state.FolderFont : *state.FileFont;
    const FontSetting& setting = folder ? state.Settings.DirFont : state.Settings.FileFont;
    ui::Pixel colour = folder ? skin.colour(SkinColour::Text) : type_colour(item.Tag);
    // A chosen font colour holds red in bits 0 to 7, green in 8 to 15 and blue in 16 to 23.
    if (setting.Chosen)
        colour = ui::rgb(setting.Color & 0xFF, (setting.Color >> 8) & 0xFF, (setting.Color >> 16) & 0xFF);
    // Later lines override earlier ones: the preset colour beats the font setting, and the focused
    // cursor beats everything.
    if (preset) colour = ui::rgb(160, 160, 192);
    if (cursor && state.KeyFocus == Focus::Browser) colour = skin.colour(SkinColour::White);
    // 15 pixels of indent per level below the first, shifted left by the horizontal scroll.
    int x = g.List.x + 4 + kIndent * (item.Level - 1) - view.HScroll;
    int iconY = y + (g.RowHeight - 9) / 2;
    const ui::Image& icons = skin.bitmap(105);
    if (folder) {
        canvas.blit(icons, {10 * folder_icon(item), 0, 9, 9}, x, iconY);
        x += 13;
    } else if (preset) {
        // Presets sit 12 pixels further in than files before their icon.
        x += 12;
        canvas.blit(icons, {0, 14, 9, 9}, x, iconY);
        x += 13;
    }
    int sizeRight = g.List.right() - 25;
    // Files stop their name 60 pixels before the size column so the size fits; folders and presets
    // run to the row's end.
    int nameRight = preset || folder ? row.right() - 2 : sizeRight - 60;
    {
        // The clip ends with this block, so the size text is drawn outside it.
        ui::Canvas::ClipScope clip(canvas, {g.List.x, y, nameRight - g.List.x, g.RowHeight});
        font.draw(canvas, x, y, fitted(font, item.Name, nameRight - x), colour);
    }
    if (folder || preset) return;
    std::string size = size_text(item.Value);
    font.draw(canvas, sizeRight - font.text_width(size), y, size, colour);
}

void draw_scroll_bar(const EditorState& state, ui::Canvas& canvas, const BrowserGeometry& g)
{
    const Skin& skin = Skin::shared();
    const ui::Image& arrows = skin.bitmap(109);
    canvas.fill(g.Track, skin.colour(SkinColour::Well));
    canvas.blit(arrows, {0, 0, 16, 15}, g.ScrollUp.x, g.ScrollUp.y);
    canvas.blit(arrows, {0, 16, 16, 15}, g.ScrollDown.x, g.ScrollDown.y);
    // With one line or none, no thumb is drawn.
    if (state.Browser.line_count() > 1) canvas.fill(g.Thumb, skin.colour(SkinColour::PanelEdge));
}

}  // namespace

BrowserGeometry browser_geometry(const EditorState& state)
{
    BrowserGeometry g;
    const ui::Rect& b = state.Layout.Browser;
    g.Frame = {b.x, b.y, b.width, b.height - 24};
    // At least 1, so the divisions below never divide by zero.
    g.RowHeight = std::max(state.Layout.BrowserRowHeight, 1);
    g.List = {b.x + 4, b.y + kListTop, b.width - 8, std::max(g.Frame.height - kListTop - 6, 0)};
    g.Rows = std::max(g.List.height / g.RowHeight, 1);
    int scrollX = g.List.right() - kScrollWidth;
    g.ScrollUp = {scrollX, g.List.y, kScrollWidth, 15};
    g.ScrollDown = {scrollX, g.List.bottom() - 15, kScrollWidth, 15};
    g.Track = {scrollX, g.List.y + 15, kScrollWidth, std::max(g.List.height - 30, 0)};
    int count = state.Browser.line_count();
    int thumb = g.Track.height;
    int top = 0;
    if (count > 1) {
        // The thumb shows the visible share of the track, at least 20 pixels: track 200, 10 rows
        // and 51 lines give 198 * 10 / 50 = 39, and FirstVisible 25 then gives top (200 - 39) * 25
        // / 50 = 80.
        thumb = std::clamp((g.Track.height - 2) * g.Rows / (count - 1), 20, std::max(g.Track.height, 20));
        top = std::max(g.Track.height - thumb, 0) * std::min(state.Browser.FirstVisible, count - 1) / (count - 1);
    }
    // Never taller than the track, even when the 20-pixel minimum exceeds it.
    g.Thumb = {scrollX + 2, g.Track.y + top, kScrollWidth - 4, std::min(thumb, g.Track.height)};
    g.FilterButton = {b.x + 9, b.y + 10, 13, 13};
    g.DriveButton = {b.x + 24, b.y + 10, 23, 13};
    g.LargeButton = {b.right() - 20, b.y + 10, 14, 13};
    // Three buttons from the left at 66-pixel steps, the fourth against the right edge.
    const int x[] = {b.x + 2, b.x + 68, b.x + 134, b.right() - 68};
    for (int i = 0; i < 4; ++i) g.Buttons[i] = {x[i], g.Frame.bottom() + 4, 60, 20};
    return g;
}

int browser_row_at(const EditorState& state, int x, int y)
{
    BrowserGeometry g = browser_geometry(state);
    // The rightmost 85 pixels of the frame, holding sizes and scroll bar, give no row, nor do
    // points above or below the list.
    if (x < g.Frame.x || x >= g.Frame.right() - kRightArea || y < g.List.y || y >= g.List.bottom()) return -1;
    int line = state.Browser.FirstVisible + (y - g.List.y) / g.RowHeight;
    return line < state.Browser.line_count() ? line : -1;
}

void draw_browser(const EditorState& state, ui::Canvas& canvas)
{
    const Skin& skin = Skin::shared();
    BrowserGeometry g = browser_geometry(state);
    const ui::Rect& frame = g.Frame;
    nine_slice(canvas, skin.bitmap(104), frame, 8);
    const ui::Image& header = skin.bitmap(113);
    // Any extension switched off in the filter selects the header's second look, 25 pixels lower
    // in the bitmap.
    bool filtered = std::any_of(std::begin(state.Settings.BrowserExtFilter), std::end(state.Settings.BrowserExtFilter),
                                [](int on) { return on == 0; });
    int look = filtered ? 25 : 0;
    canvas.blit(header, {0, look, 200, 25}, frame.x, frame.y);
    // Between the fixed 200-pixel left part and 74-pixel right part, a 20-pixel slice is tiled.
    canvas.tile(header, {120, 0, 20, 25}, {frame.x + 200, frame.y, frame.width - 274, 25});
    canvas.blit(header, {200, 0, 74, 25}, frame.right() - 74, frame.y);
    {
        ui::Canvas::ClipScope clip(canvas, g.List);
        const BrowserView& view = state.Browser;
        int last = std::min(view.FirstVisible + g.Rows, view.line_count());
        for (int line = view.FirstVisible; line < last; ++line) {
            // Stripes count from the first visible row, so they follow the screen, not the line
            // number.
            bool alternate = state.Settings.ShowBrowserBackgroundLines && (line - view.FirstVisible) % 2 == 1;
            draw_row(state, canvas, g, line, g.List.y + (line - view.FirstVisible) * g.RowHeight, alternate);
        }
    }
    draw_scroll_bar(state, canvas, g);
    const ui::Image& buttons = skin.bitmap(143);
    // The button images lie 62 pixels apart in their strip.
    for (int i = 0; i < 4; ++i) canvas.blit(buttons, {62 * i, 0, 60, 20}, g.Buttons[i].x, g.Buttons[i].y);
}

}  // namespace tk::editor
