/*
 * Paints the part list from the editor state without changing it. First comes the background
 * bitmap, then for each of the 16 parts its channel and solo badges, instrument name, and volume,
 * pan and output cells, and last the four step buttons. Colours and bitmaps come from the shared
 * skin, so they follow its recolouring; the four constants here stay fixed.
 */
#include <algorithm>

#include "editor/part_panel/part_panel_drawing.h"

#include "editor/part_panel/part_list_cells.h"
#include "editor/skin/skin.h"
#include "editor/window/editor_fonts.h"
#include "editor/window/editor_state.h"
#include "engine/engine_state.h"

namespace tk::editor {

namespace {

constexpr ui::Pixel kVolumeColour = ui::rgb(96, 128, 192);
constexpr ui::Pixel kPanColour = ui::rgb(96, 160, 0);
constexpr ui::Pixel kOutputColour = ui::rgb(160, 64, 0);
constexpr ui::Pixel kErrorColour = ui::rgb(255, 0, 0);

ui::Rect cell_rect(const ui::Rect& panel, int part, PartCell cell)
{
    // Rows stack downward from kPartRowsTop, one kPartRowHeight per part, and the column comes
    // from the cell kind.
    return {panel.x + part_cell_left(cell), panel.y + kPartRowsTop + kPartRowHeight * part, part_cell_width(cell),
            kPartRowHeight};
}

void centred(ui::Canvas& canvas, const ui::Font& font, const ui::Rect& cell, const std::string& text, ui::Pixel colour)
{
    // Integer halving of the spare width and height centres the text; text wider than the cell
    // starts left of it.
    font.draw(canvas, cell.x + (cell.width - font.text_width(text)) / 2, cell.y + (cell.height - font.height()) / 2,
              text, colour);
}

void right_aligned(ui::Canvas& canvas, const ui::Font& font, const ui::Rect& cell, int right, const std::string& text,
                   ui::Pixel colour)
{
    font.draw(canvas, cell.x + right - font.text_width(text), cell.y + (cell.height - font.height()) / 2 - 1, text,
              colour);
}

void draw_switches(const EditorState& state, const PartSlot& slot, const ui::Rect& panel, int part, ui::Canvas& canvas)
{
    const ui::Image& badges = Skin::shared().bitmap(106);
    // The channel, clamped to 0..16, picks a 16-pixel-high row of the badge column at x 96.
    int channel = std::clamp(state.Engine.PartChannel[part], 0, 16);
    ui::Rect at = cell_rect(panel, part, PartCell::Channel);
    canvas.blit(badges, {96, 16 * channel, 24, 16}, at.x, at.y);
    // Badge 0 when solo is off; when it is on, 2 with the RedMute setting at 1 and 1 otherwise,
    // giving columns at x 120, 144 or 168.
    int solo = slot.Solo == 0 ? 0 : (state.Settings.RedMute == 1 ? 2 : 1);
    at = cell_rect(panel, part, PartCell::Solo);
    canvas.blit(badges, {120 + 24 * solo, 0, 24, 16}, at.x, at.y);
}

void draw_instrument(const EditorState& state, const ui::Rect& panel, int part, ui::Canvas& canvas)
{
    const Skin& skin = Skin::shared();
    ui::Rect cell = cell_rect(panel, part, PartCell::Instrument);
    bool current = part == state.CurrentPart;
    if (current) canvas.fill({cell.x + 1, cell.y, cell.width - 1, cell.height}, skin.colour(SkinColour::Cursor));
    InstrumentText text = instrument_text(state.Engine, part);
    // The cursor band is already drawn even when there is no name or font to write.
    if (text.Text.empty() || !state.InstrumentFont) return;
    // Each later test overrides the ones before it: custom colour, then linked part, then the
    // focused current part, then error red.
    ui::Pixel colour = skin.colour(SkinColour::Instrument);
    // A zero value keeps the skin colour; 0x102030 becomes red 0x30, green 0x20, blue 0x10.
    if (unsigned custom = state.Settings.InstrFont.Color)  // stored blue-green-red
        colour = ui::rgb(static_cast<int>(custom & 0xFF), static_cast<int>(custom >> 8 & 0xFF),
                         static_cast<int>(custom >> 16 & 0xFF));
    if (state.Engine.Parts[static_cast<std::size_t>(part)].LinkedPart != 0)
        colour = skin.colour(SkinColour::LinkedPart);
    if (current && state.KeyFocus == Focus::PartPanel) colour = skin.colour(SkinColour::White);
    if (text.Error) colour = kErrorColour;
    ui::Canvas::ClipScope clip(canvas, {cell.x + 1, cell.y, cell.width - 2, cell.height});
    const ui::Font& font = *state.InstrumentFont;
    font.draw(canvas, cell.x + 6, cell.y + (13 - font.height()) / 2 + 1, text.Text, colour);
}

void draw_levels(const EditorState& state, const PartSlot& slot, const ui::Rect& panel, int part, ui::Canvas& canvas)
{
    const ui::Font& small = editor_font(EditorFont::TahomaBold9);
    ui::Pixel plain = Skin::shared().colour(SkinColour::Text);
    ui::Rect volume = cell_rect(panel, part, PartCell::Volume);
    // A zero gain shows centred in the plain text colour with no bar. Other gains are
    // right-aligned at 30 pixels with a 3-pixel bar along the bottom.
    if (slot.VolGain == 0) {
        centred(canvas, small, volume, volume_text(0), plain);
    } else {
        right_aligned(canvas, small, volume, 30, volume_text(slot.VolGain), kVolumeColour);
        int length = volume_bar_length(slot.VolGain);
        if (length > 0) canvas.fill({volume.x + 2, volume.bottom() - 3, length, 3}, kVolumeColour);
    }
    ui::Rect pan = cell_rect(panel, part, PartCell::Pan);
    if (slot.Panning == 0) {
        centred(canvas, small, pan, pan_text(0), plain);
    } else {
        right_aligned(canvas, small, pan, 30, pan_text(slot.Panning), kPanColour);
        int length = pan_bar_length(slot.Panning);
        int centre = pan.x + 17;
        // The bar grows from the centre at x 17. A length of 3 fills x 17..20 and a length of -3
        // fills x 13..16, so the centre pixel goes with the right side.
        ui::Rect bar = length >= 0 ? ui::Rect{centre, pan.bottom() - 3, length + 1, 3}
                                   : ui::Rect{centre + length - 1, pan.bottom() - 3, 1 - length, 3};
        canvas.fill(bar, kPanColour);
    }
    ui::Rect out = cell_rect(panel, part, PartCell::Output);
    std::string text = output_text(state.Engine, part);
    centred(canvas, editor_font(EditorFont::TahomaBold11), out, text, slot.Out == 0 ? plain : kOutputColour);
}

}  // namespace

void draw_part_panel(const EditorState& state, ui::Canvas& canvas)
{
    const Skin& skin = Skin::shared();
    const ui::Rect& panel = state.Layout.PartPanel;
    canvas.blit(skin.bitmap(103), {0, 0, panel.width, panel.height}, panel.x, panel.y);
    for (int part = 0; part < 16; ++part) {
        const PartSlot& slot = state.Engine.Parts[static_cast<std::size_t>(part)];
        draw_switches(state, slot, panel, part, canvas);
        draw_instrument(state, panel, part, canvas);
        draw_levels(state, slot, panel, part, canvas);
    }
    const ui::Image& steps = skin.bitmap(118);
    for (int b = 0; b < 4; ++b) {
        const ui::Rect& at = state.Layout.StepButton[static_cast<std::size_t>(b)];
        // Each button takes its image from a 66-pixel-wide column of bitmap 118, cut to the
        // button's layout size.
        canvas.blit(steps, {66 * b, 0, at.width, at.height}, at.x, at.y);
    }
}

}  // namespace tk::editor
