/*
 * Draws the current parameter page: the column's background and edge, the three page buttons with
 * the current one in its second look, each knob placed on this page, and the page's one switch.
 * Each knob takes its value from the part, or from the drag while it is the knob being dragged,
 * and knob_frame turns that value into a strip frame. strip_cut then maps the frame to a rectangle
 * of a skin bitmap. A value box appears under small knobs always and under other knobs only while
 * they are dragged. The drawing reads EditorState and changes nothing.
 */
#include <algorithm>

#include "editor/part_panel/knobs.h"
#include "editor/part_panel/parameter_page_layout.h"
#include "editor/part_panel/part_panel_drawing.h"
#include "editor/skin/skin.h"
#include "editor/window/editor_fonts.h"
#include "editor/window/editor_state.h"
#include "engine/engine_state.h"

namespace tk::editor {

namespace {

// Frames of a strip sit 42 px apart from x 6, each a kKnobSize square; frame 3 starts at 6 + 3 *
// 42 = 132.
constexpr int kFramePitch = 42;
constexpr int kFrameLeft = 6;

// The knob's frame as a rectangle of its strip, and the strip.
struct StripCut {
    int Bitmap = 126;
    ui::Rect Source;
};

// The frame's sign picks the row. Unipolar frames 0..48 use the y-6 row. Bipolar frames use
// |frame| for x, with negative frames in the y-6 row and the rest in the y-60 row, so -5 and 5
// both start at x 216. Small knobs flip this: positive and zero frames sit at y 6 and negative
// ones at y 54. Transparent unipolar and bipolar frames come from the next bitmap number. A
// transparent small knob has its own cell only at frame 0.
StripCut strip_cut(KnobStyle style, const KnobFrame& f)
{
    auto at = [](int frame, int y) { return ui::Rect{kFrameLeft + kFramePitch * frame, y, kKnobSize, kKnobSize}; };
    switch (style) {
    case KnobStyle::Unipolar:
        return {f.Transparent ? 127 : 126, at(f.Frame, 6)};
    case KnobStyle::Bipolar:
        return {f.Transparent ? 131 : 130, f.Frame < 0 ? at(-f.Frame, 6) : at(f.Frame, 60)};
    case KnobStyle::Small:
        if (f.Frame == 0 && f.Transparent) return {128, {1056, 6, kKnobSize, kKnobSize}};
        return {128, f.Frame < 0 ? at(-f.Frame, 54) : at(f.Frame, 6)};
    }
    // Reached only for a style value outside the enum; the default cut is returned.
    return {};
}

void draw_knob(const EditorState& state, const KnobPlace& place, ui::Canvas& canvas)
{
    const Skin& skin = Skin::shared();
    const PartSlot& slot = state.Engine.Parts[static_cast<std::size_t>(state.CurrentPart)];
    const KnobDrag& drag = state.PartView.KnobDragged;
    bool dragging = drag.Id == place.Id;
    // The dragged knob shows dragged_value, so a loop crossfade's pending value appears before the
    // release stores it.
    double value = dragging ? dragged_value(drag, slot) : knob_value(place.Id, slot);
    KnobFrame frame =
        knob_frame(place.Id, value, knob_from_instrument(place.Id, slot), state.Settings.ShowTransparentKnobs != 0);
    StripCut cut = strip_cut(place.Style, frame);
    canvas.blit(skin.bitmap(cut.Bitmap), cut.Source, place.X, place.Y);

    const ui::Font& label = editor_font(EditorFont::TahomaBold9);
    // The label is centred over the knob. Its shadow is drawn one pixel right and down first, and
    // the label is drawn over it.
    int labelX = place.X + (kKnobSize - label.text_width(place.Label)) / 2;
    label.draw(canvas, labelX + 1, place.Y - 11, place.Label, skin.colour(SkinColour::LabelShadow));
    label.draw(canvas, labelX, place.Y - 12, place.Label, skin.colour(SkinColour::Label));
    // Past this point only small knobs and the knob being dragged get a box. The box is 8 px wider
    // than the knob and centred under it, with the value text centred inside.
    if (!dragging && place.Style != KnobStyle::Small) return;
    ui::Rect box{place.X - 4, place.Y + kKnobSize + 1, kKnobSize + 8, 12};
    canvas.fill(box, skin.colour(SkinColour::ValueBox));
    canvas.frame(box, skin.colour(SkinColour::PanelEdge));
    const ui::Font& font = editor_font(EditorFont::VerdanaBold9);
    std::string text = knob_text(place.Id, value);
    font.draw(canvas, box.x + (box.width - font.text_width(text)) / 2, box.y + (box.height - font.height()) / 2, text,
              skin.colour(SkinColour::ValueBoxText));
}

// Each page's switch draws one 16-px-tall frame of its own bitmap, chosen by the part's field for
// that page.
void draw_switch(const EditorState& state, ui::Canvas& canvas)
{
    const PartSlot& slot = state.Engine.Parts[static_cast<std::size_t>(state.CurrentPart)];
    const Skin& skin = Skin::shared();
    const ui::Rect& at = kPageSwitches[state.Page];
    auto look = [&](int bitmap, int frame) {
        canvas.blit(skin.bitmap(bitmap), {0, 16 * frame, at.width, at.height}, at.x, at.y);
    };
    switch (state.Page) {
    case 0:
        look(140, slot.DrumMode ? 1 : 0);
        break;
    case 1:
        // ModOff has three looks, and the clamp keeps any other value within frames 0..2.
        look(148, std::clamp(slot.ModOff, 0, 2));
        break;
    default:
        look(145, slot.NoFilter ? 1 : 0);
        break;
    }
}

}  // namespace

void draw_parameter_page(const EditorState& state, ui::Canvas& canvas)
{
    const Skin& skin = Skin::shared();
    const ui::Rect& column = state.Layout.Parameters;
    // The clip lasts until the function returns, so knobs and labels drawn later are cut at the
    // column too.
    ui::Canvas::ClipScope clip(canvas, column);  // wide labels stay inside the column
    canvas.fill(column, skin.colour(SkinColour::Panel));
    canvas.frame(column, skin.colour(SkinColour::PanelEdge));
    const ui::Image& pages = skin.bitmap(144);
    const ui::Rect looks[] = {{0, 0, 60, 15}, {60, 0, 60, 15}, {0, 16, 60, 15}};
    for (int page = 0; page < kParameterPageCount; ++page) {
        ui::Rect look = looks[page];
        // The current page's button takes the look 32 px lower in the same bitmap.
        if (page == state.Page) look.y += 32;
        canvas.blit(pages, look, kPageButtons[page].x, kPageButtons[page].y);
    }
    for (const KnobPlace& place : knob_places())
        if (place.Page == state.Page) draw_knob(state, place, canvas);
    draw_switch(state, canvas);
}

}  // namespace tk::editor
