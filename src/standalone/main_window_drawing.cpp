/*
 * Paints the main window's chrome onto a canvas from a MainLayout, using flat fills and one-pixel
 * lines: the menu bar with its single "System" title, a two-ring edge round the editor frame, and
 * the three-cell status bar ending in a size grip. draw_main_chrome is the entry point and paints
 * in that order. The helpers bevel and draw_text are shared by all three parts. draw_text sets the
 * canvas clip and resets it afterwards, so each text is cut to its own cell and later fills are
 * not clipped.
 */
#include "standalone/main_window_drawing.h"

#include <algorithm>
#include <string_view>

#include "editor/window/editor_fonts.h"
#include "standalone/standalone_host.h"

namespace tk {
namespace {

// The face colour is the background of the menu bar, the status bar and the edge.
constexpr ui::Pixel kFace = ui::rgb(212, 208, 200);
constexpr ui::Pixel kShadow = ui::rgb(128, 128, 128);
constexpr ui::Pixel kDarkShadow = ui::rgb(64, 64, 64);
constexpr ui::Pixel kLight = ui::rgb(255, 255, 255);
constexpr ui::Pixel kText = ui::rgb(0, 0, 0);

const ui::Font& font() { return editor::editor_font(editor::EditorFont::SansSerif11); }

// Top and left in one colour, bottom and right in another.
void bevel(ui::Canvas& canvas, const ui::Rect& r, ui::Pixel topLeft, ui::Pixel bottomRight)
{
    canvas.fill({r.x, r.y, r.width, 1}, topLeft);
    canvas.fill({r.x, r.y, 1, r.height}, topLeft);
    // The bottom and right lines are drawn after the top and left ones, so the top-right and
    // bottom-left corner pixels end up in bottomRight.
    canvas.fill({r.x, r.bottom() - 1, r.width, 1}, bottomRight);
    canvas.fill({r.right() - 1, r.y, 1, r.height}, bottomRight);
}

// Centres the font vertically in area with integer division; for example, height 20 with a
// 13-pixel font starts the text 3 pixels down. x is passed separately so that each caller chooses
// its indent.
void draw_text(ui::Canvas& canvas, const ui::Rect& area, int x, std::string_view text)
{
    const ui::Font& f = font();
    canvas.set_clip(area);
    f.draw(canvas, x, area.y + (area.height - f.height()) / 2, text, kText);
    canvas.reset_clip();
}

void draw_menu_bar(ui::Canvas& canvas, const MainLayout& layout, bool menuOpen)
{
    canvas.fill(layout.MenuBar, kFace);
    const ui::Rect title = MainLayout::kMenuTitle;
    // Only while the menu is open does the title get shadow on its top and left and light on its
    // bottom and right; when closed it stays flat on the face.
    if (menuOpen) bevel(canvas, title, kShadow, kLight);
    draw_text(canvas, title, title.x + 8, "System");
    // "&System": the S is the mnemonic (Alt+S).
    const int baseline = title.y + (title.height - font().height()) / 2 + font().ascent() + 1;
    canvas.fill({title.x + 8, baseline, font().text_width("S"), 1}, kText);
}

void draw_status_bar(ui::Canvas& canvas, const MainLayout& layout, const StatusTexts& status)
{
    const ui::Rect bar = layout.StatusBar;
    canvas.fill(bar, kFace);
    // The order Device, Buffer, Midi matches the order of StatusEdges.
    const std::string_view texts[] = {status.Device, status.Buffer, status.Midi};
    int left = bar.x;
    for (int part = 0; part < 3; ++part) {
        // Each part runs from the previous right edge to its own, capped at the bar's right so
        // that narrow windows stay inside the bar.
        const int right = std::min(layout.StatusEdges[static_cast<std::size_t>(part)], bar.right());
        // Leaves 2 pixels above each cell and a 2-pixel gap to its right; part 0 with edge 100
        // gives x 0, width 98.
        const ui::Rect cell{left, bar.y + 2, right - left - 2, bar.height - 2};
        // Collapsed cells are skipped: at width 300, part 2 spans 300 to 300, so its width is -2
        // and nothing is drawn.
        if (cell.width > 2) {
            bevel(canvas, cell, kShadow, kLight);
            draw_text(canvas, {cell.x + 1, cell.y + 1, cell.width - 2, cell.height - 2}, cell.x + 2, texts[part]);
        }
        left = right;
    }
    // The size grip: three diagonal ridges in the corner.
    for (int ridge = 0; ridge < 3; ++ridge)
        for (int i = 0; i < 4 + ridge * 4; ++i) {
            // Ridge r is 4 + 4r pixels long and runs diagonally from upper right to lower left,
            // ending 2 pixels inside the corner; each shadow pixel has a light pixel to its right.
            const int x = bar.right() - 2 - i, y = bar.bottom() - 2 - (4 + ridge * 4 - 1 - i);
            canvas.put(x, y, kShadow);
            canvas.put(x + 1, y, kLight);
        }
}

}  // namespace

void draw_main_chrome(ui::Canvas& canvas, const MainLayout& layout, const StatusTexts& status, bool menuOpen)
{
    draw_menu_bar(canvas, layout, menuOpen);
    const ui::Rect& f = layout.Frame;
    const int e = MainLayout::kEdge;
    // The edge rectangle is the frame grown by kEdge on every side; filling it paints the frame
    // area in the face colour as well.
    const ui::Rect edge{f.x - e, f.y - e, f.width + 2 * e, f.height + 2 * e};
    canvas.fill(edge, kFace);
    bevel(canvas, edge, kShadow, kLight);
    // The inner ring uses dark shadow and face inside the outer shadow/light ring, which makes the
    // two-pixel edge.
    bevel(canvas, {edge.x + 1, edge.y + 1, edge.width - 2, edge.height - 2}, kDarkShadow, kFace);
    // The status bar is painted last, so it overwrites any overlap when the frame's height has
    // been clamped to its minimum.
    draw_status_bar(canvas, layout, status);
}

}  // namespace tk
