#include "editor/part_panel/part_panel_drawing.h"

#include "editor/skin/skin.h"
#include "editor/window/editor_state.h"

// The panels' frames; their rows, knobs and keys are drawn as the part panel is built.
namespace tk::editor {

void draw_part_panel(const EditorState& state, ui::Canvas& canvas)
{
    const Skin& skin = Skin::shared();
    const ui::Rect& panel = state.Layout.PartPanel;
    canvas.blit(skin.bitmap(103), {0, 0, panel.width, panel.height}, panel.x, panel.y);
    const ui::Image& steps = skin.bitmap(118);
    const int stepX[] = {12, 78, 246, 312};
    for (int b = 0; b < 4; ++b) canvas.blit(steps, {66 * b, 0, 60, 20}, stepX[b], state.Layout.StepButtons.y);
}

void draw_parameter_page(const EditorState& state, ui::Canvas& canvas)
{
    const Skin& skin = Skin::shared();
    const ui::Rect& column = state.Layout.Parameters;
    canvas.fill(column, skin.colour(SkinColour::Panel));
    canvas.frame(column, skin.colour(SkinColour::PanelEdge));
    const ui::Image& pages = skin.bitmap(144);
    const ui::Rect looks[] = {{0, 0, 60, 15}, {60, 0, 60, 15}, {0, 16, 60, 15}};
    const int places[][2] = {{408, 61}, {467, 61}, {437, 75}};
    for (int page = 0; page < 3; ++page) {
        ui::Rect look = looks[page];
        if (page == state.Page) look.y += 32;
        canvas.blit(pages, look, places[page][0], places[page][1]);
    }
}

void draw_keyboard(const EditorState& state, ui::Canvas& canvas)
{
    const EditorLayout& layout = state.Layout;
    if (!layout.KeyboardShown) return;
    const Skin& skin = Skin::shared();
    int offset = (kKeyboardWidth - layout.Keyboard.width) / 2;
    canvas.blit(skin.bitmap(110), {offset, 0, layout.Keyboard.width, kKeyboardHeight}, layout.Keyboard.x,
                layout.Keyboard.y);
    if (!layout.ZoneStrip.empty()) canvas.fill(layout.ZoneStrip, skin.colour(SkinColour::Well));
    const ui::Rect& bar = layout.KeyboardScroll;
    const ui::Image& scroll = skin.bitmap(108);
    canvas.tile(scroll, {32, 0, 100, 17}, {bar.x + 16, bar.y, bar.width - 32, 17});
    canvas.blit(scroll, {0, 0, 16, 17}, bar.x, bar.y);
    canvas.blit(scroll, {16, 0, 16, 17}, bar.right() - 16, bar.y);
    int track = bar.width - 28;
    int thumbX = bar.x + 14 + offset * track / kKeyboardWidth;
    int thumbWidth = track * layout.Keyboard.width / kKeyboardWidth;
    canvas.blit(scroll, {132, 0, thumbWidth / 2, 17}, thumbX, bar.y);
    canvas.blit(scroll, {300 - (thumbWidth - thumbWidth / 2), 0, thumbWidth - thumbWidth / 2, 17},
                thumbX + thumbWidth / 2, bar.y);
}

}  // namespace tk::editor
