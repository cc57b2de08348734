/*
 * Paints the on-screen keyboard, the zone strip under it and its scroll bar. draw_keyboard works
 * out one scroll offset and hands it to all three painters, so keys, zone bars, root markers and
 * thumb stay lined up. The visible keys come from one blit of the plain-key bitmap, with overlays
 * only for keys drawn differently. The zone strip shows the current part's segments and roots,
 * shifted by its MIDI transpose.
 */
#include <algorithm>

#include "editor/part_panel/keyboard_geometry.h"
#include "editor/part_panel/keyboard_view.h"
#include "editor/part_panel/part_panel_drawing.h"
#include "editor/skin/skin.h"
#include "editor/skin/skin_table.h"
#include "editor/window/editor_state.h"
#include "engine/engine_state.h"

namespace tk::editor {

namespace {

constexpr int kPlainKeys = 110;
constexpr int kPressedKeys = 111;
constexpr int kKeyswitchKeys = 112;

// Picks the skin bitmap a key is drawn from. A key looks pressed when it is DrawnKey (-1 when
// none) or is latched on the current part, and that wins over the keyswitch look.
int key_look(const EditorState& state, int key)
{
    const KeyboardPlay& keys = state.PartView.Keys;
    auto k = static_cast<std::size_t>(key);
    if (key == keys.DrawnKey || keys.Latched[static_cast<std::size_t>(state.CurrentPart)].test(k)) return kPressedKeys;
    if (state.PartView.Zones.Keyswitches.test(k)) return kKeyswitchKeys;
    return kPlainKeys;
}

void draw_keys(const EditorState& state, ui::Canvas& canvas, int offset)
{
    const Skin& skin = Skin::shared();
    const ui::Rect& kb = state.Layout.Keyboard;
    ui::Canvas::ClipScope clip(canvas, kb);
    canvas.blit(skin.bitmap(kPlainKeys), {offset, 0, kb.width, kKeyboardHeight}, kb.x, kb.y);
    // White keys first: their faces reach under the black keys drawn over them.
    for (int pass = 0; pass < 2; ++pass)
        for (int key = 0; key < 128; ++key) {
            bool black = is_black_key(key);
            int look = key_look(state, key);
            // Black keys are redrawn even when plain, because a pressed white key's full-height
            // face, blitted in the first pass, covers the edges of its black neighbours.
            if (black != (pass == 1) || (!black && look == kPlainKeys)) continue;
            ui::Rect face = key_face(key, kKeyboardHeight);
            if (face.right() < offset || face.x > offset + kb.width) continue;
            canvas.blit(skin.bitmap(look), face, kb.x + face.x - offset, kb.y);
        }
    const ui::Image& labels = skin.bitmap(kOctaveLabels.Id);
    // One label per C key, 0 to 120. The source x picks the glyph by octave number: key 60 with
    // middle C setting 1 gets label 4, read from x 90.
    for (int c = 0; c <= 120; c += 12) {
        int label = octave_label(c, state.Settings.MiddleC);
        ui::Rect face = key_face(c, kKeyboardHeight);
        canvas.blit(labels, {15 * (label + 2), c == 60 ? 15 : 0, 15, 15}, kb.x + face.x - offset + 1, kb.y + 71);
    }
}

// Draws an upward triangle whose rows are 1, 3, 5 and 7 pixels wide, ending one row above
// `bottom`. Pure red markers also get black side pixels and a 9-pixel black base.
void draw_root_marker(ui::Canvas& canvas, int cx, int bottom, ui::Pixel colour)
{
    bool outlined = colour == ui::rgb(255, 0, 0);
    for (int row = 0; row < 4; ++row) {
        canvas.fill({cx - row, bottom - 4 + row, 2 * row + 1, 1}, colour);
        if (outlined) {
            canvas.put(cx - row - 1, bottom - 4 + row, ui::rgb(0, 0, 0));
            canvas.put(cx + row + 1, bottom - 4 + row, ui::rgb(0, 0, 0));
        }
    }
    if (outlined) canvas.fill({cx - 4, bottom, 9, 1}, ui::rgb(0, 0, 0));
}

void draw_zone_strip(const EditorState& state, ui::Canvas& canvas, int offset)
{
    const ui::Rect& strip = state.Layout.ZoneStrip;
    if (strip.empty()) return;
    const Skin& skin = Skin::shared();
    canvas.fill(strip, skin.colour(SkinColour::Well));
    ui::Canvas::ClipScope clip(canvas, strip);
    const ZoneStrip& zones = state.PartView.Zones;
    int shift = state.Engine.Parts[static_cast<std::size_t>(state.CurrentPart)].MidiTransp;
    for (const KeySegment& s : zones.Segments) {
        // Segment ends move down by the part's MIDI transpose and are pinned to 0..127. With a
        // shift of 12, keys 60..71 sit under slots 48..59.
        int left = strip.x - offset + zone_slot_left(std::clamp(s.Low - shift, 0, 127));
        int right = strip.x - offset + zone_slot_right(std::clamp(s.High - shift, 0, 127));
        ui::Rect bar{left, strip.y, right - left, strip.height};
        canvas.tile(skin.bitmap(142), {0, 0, 200, 16}, bar);
        canvas.frame(bar, skin.colour(SkinColour::ZoneFrame));
    }
    for (int key = 0; key < 128; ++key) {
        // Roots shifted off the keyboard are skipped. A key's markers stack upward, 2 pixels
        // apart.
        int shown = key - shift;
        if (shown < 0 || shown > 127) continue;
        int cx = strip.x - offset + (zone_slot_left(shown) + zone_slot_right(shown)) / 2;
        for (int m = 0; m < zones.RootCount[static_cast<std::size_t>(key)]; ++m)
            draw_root_marker(canvas, cx, strip.bottom() - 3 - 2 * m,
                             zones.Roots[static_cast<std::size_t>(key)][static_cast<std::size_t>(m)]);
    }
}

void draw_scroll_bar(const EditorState& state, ui::Canvas& canvas, int offset)
{
    const ui::Rect& bar = state.Layout.KeyboardScroll;
    const ui::Image& scroll = Skin::shared().bitmap(108);
    KeyboardScroller scroller = keyboard_scroller(state.Layout);
    canvas.tile(scroll, {32, 0, 100, 17}, {bar.x + 16, bar.y, bar.width - 32, 17});
    canvas.blit(scroll, {0, 0, 16, 17}, bar.x, bar.y);
    canvas.blit(scroll, {16, 0, 16, 17}, bar.right() - 16, bar.y);
    int thumbX = bar.x + 14 + scroller.thumb_left(offset);
    int thumbWidth = scroller.thumb_width();
    // The thumb is two halves cut from the bitmap's two ends, so any width keeps both caps. A
    // width of 51 takes 25 pixels at x 132 and 26 pixels ending at x 300.
    canvas.blit(scroll, {132, 0, thumbWidth / 2, 17}, thumbX, bar.y);
    canvas.blit(scroll, {300 - (thumbWidth - thumbWidth / 2), 0, thumbWidth - thumbWidth / 2, 17},
                thumbX + thumbWidth / 2, bar.y);
}

}  // namespace

void draw_keyboard(const EditorState& state, ui::Canvas& canvas)
{
    if (!state.Layout.KeyboardShown) return;
    int offset = keyboard_offset(state.PartView, state.Layout);
    draw_keys(state, canvas, offset);
    draw_zone_strip(state, canvas, offset);
    draw_scroll_bar(state, canvas, offset);
}

}  // namespace tk::editor
