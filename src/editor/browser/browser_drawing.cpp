#include "editor/browser/browser_drawing.h"

#include "editor/skin/skin.h"
#include "editor/window/editor_state.h"

namespace tk::editor {

namespace {

// Stretches a framed bitmap: corners as drawn, edges and middle repeated.
void nine_slice(ui::Canvas& canvas, const ui::Image& image, const ui::Rect& to, int corner)
{
    int w = image.width();
    int h = image.height();
    int midW = w - 2 * corner;
    int midH = h - 2 * corner;
    canvas.blit(image, {0, 0, corner, corner}, to.x, to.y);
    canvas.blit(image, {w - corner, 0, corner, corner}, to.right() - corner, to.y);
    canvas.blit(image, {0, h - corner, corner, corner}, to.x, to.bottom() - corner);
    canvas.blit(image, {w - corner, h - corner, corner, corner}, to.right() - corner, to.bottom() - corner);
    for (int x = to.x + corner; x < to.right() - corner; x += midW) {
        int span = std::min(midW, to.right() - corner - x);
        canvas.blit(image, {corner, 0, span, corner}, x, to.y);
        canvas.blit(image, {corner, h - corner, span, corner}, x, to.bottom() - corner);
        for (int y = to.y + corner; y < to.bottom() - corner; y += midH)
            canvas.blit(image, {corner, corner, span, std::min(midH, to.bottom() - corner - y)}, x, y);
    }
    for (int y = to.y + corner; y < to.bottom() - corner; y += midH) {
        int span = std::min(midH, to.bottom() - corner - y);
        canvas.blit(image, {0, corner, corner, span}, to.x, y);
        canvas.blit(image, {w - corner, corner, corner, span}, to.right() - corner, y);
    }
}

}  // namespace

void draw_browser(const EditorState& state, ui::Canvas& canvas)
{
    const Skin& skin = Skin::shared();
    const ui::Rect& b = state.Layout.Browser;
    ui::Rect frame{b.x, b.y, b.width, b.height - 24};
    nine_slice(canvas, skin.bitmap(104), frame, 8);
    const ui::Image& header = skin.bitmap(113);
    canvas.blit(header, {0, 0, 200, 25}, frame.x, frame.y);
    canvas.tile(header, {120, 0, 20, 25}, {frame.x + 200, frame.y, frame.width - 274, 25});
    canvas.blit(header, {200, 0, 74, 25}, frame.right() - 74, frame.y);
    const ui::Image& buttons = skin.bitmap(143);
    const int x[] = {b.x + 2, b.x + 68, b.x + 134, b.right() - 68};
    for (int i = 0; i < 4; ++i) canvas.blit(buttons, {62 * i, 0, 60, 20}, x[i], frame.bottom() + 4);
}

}  // namespace tk::editor
