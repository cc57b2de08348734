/*
 * Draws each skin bitmap in code and returns it as an image. draw_bitmap maps a resource number to
 * one drawing function. Each function starts from blank(), which sizes and fills a canvas from the
 * skin table, then paints panels, buttons, knobs, keys and text with the painter helpers. Many
 * bitmaps are strips of several looks (normal and pressed, lit and unlit, knob frames) placed at
 * fixed row or column offsets inside one image. Fonts come from a cache that all the functions
 * share, so each height and weight is opened once.
 */
#include "skin_artwork.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "editor/skin/skin_table.h"
#include "painter.h"

namespace tk::skin {

namespace p = editor::palette;

namespace {

// Returns a font cached per (height, bold) pair. The map holds unique_ptrs and map nodes never
// move, so a returned reference stays valid for the rest of the program.
const ui::Font& font(int height, bool bold = true)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<ui::Font>> fonts;
    auto& slot = fonts[{height, bold}];
    // Only the first request for a pair opens the font; later requests reuse the stored one.
    if (!slot) slot = ui::Font::open({"Tahoma", height, bold});
    return *slot;
}

// Sizes the canvas from the entry in kSkinBitmaps whose Id matches. An id with no entry gets the
// size of kOctaveLabels instead.
Canvas blank(int id, ui::Pixel colour = p::Backdrop)
{
    for (const auto& bitmap : editor::kSkinBitmaps)
        if (bitmap.Id == id) {
            Canvas canvas(bitmap.Width, bitmap.Height);
            canvas.fill(canvas.image().bounds(), colour);
            return canvas;
        }
    Canvas canvas(editor::kOctaveLabels.Width, editor::kOctaveLabels.Height);
    canvas.fill(canvas.image().bounds(), colour);
    return canvas;
}

// A pressed button changes its fill, its edge and its caption colour together. textHeight is -9
// everywhere except the header buttons, which pass -13.
void button(Canvas& c, const Rect& box, std::string_view caption, bool down, int textHeight = -9)
{
    panel(c, box, 3, down ? p::Pressed : p::PanelRaised, down ? p::Text : p::PanelEdge);
    centred_text(c, font(textHeight), box, caption, down ? p::Text : p::Label);
}

// A lamp-style switch: `lit` shows the accent.
void switch_button(Canvas& c, const Rect& box, std::string_view caption, bool lit)
{
    panel(c, box, 3, lit ? p::AccentDim : p::PanelRaised, lit ? p::Accent : p::PanelEdge);
    centred_text(c, font(-9), box, caption, lit ? p::Accent : p::Label);
}

// Grid lines every 48 pixels over the first 192 in each direction: i takes 0, 48, 96 and 144,
// giving four horizontal and four vertical lines.
ui::Image backdrop()
{
    Canvas c = blank(101);
    for (int i = 0; i < 192; i += 48) {
        c.fill({0, i, 192, 1}, p::BackdropLine);
        c.fill({i, 0, 1, 192}, p::BackdropLine);
    }
    return c.image();
}

// pressed 1 draws MULTI down and 2 draws SETUP down. Any other value, such as header's 0, draws
// both up.
void header_buttons(Canvas& c, int pressed)
{
    button(c, {14, 8, 84, 33}, "MULTI", pressed == 1, -13);
    button(c, {104, 8, 84, 33}, "SETUP", pressed == 2, -13);
}

ui::Image header()
{
    Canvas c = blank(102);
    panel(c, {2, 2, 674, 47}, 5, p::Panel, p::PanelEdge);
    header_buttons(c, 0);
    return c.image();
}

// The pressed MULTI (121) and SETUP (122) buttons: the header's own pixels at x 0 and 96.
ui::Image header_pressed(int id)
{
    // The whole 678 × 51 header is painted off-screen first, so the pressed button lands on the
    // same panel pixels as in the plain header.
    Canvas whole(678, 51);
    whole.blit(header(), {0, 0, 678, 51}, 0, 0);
    header_buttons(whole, id == 121 ? 1 : 2);
    Canvas c = blank(id);
    // Crops at x 0 for 121 and at x 96 for 122, using the width the table gives that bitmap.
    c.blit(whole.image(), {id == 121 ? 0 : 96, 0, c.width(), 51}, 0, 0);
    return c.image();
}

ui::Image part_panel()
{
    Canvas c = blank(103);
    panel(c, {0, 0, 374, 290}, 5, p::Panel, p::PanelEdge);
    const std::pair<int, const char*> headings[] = {{8, "Mute"},  {31, "Chn"},  {55, "Solo"}, {79, "Instrument"},
                                                    {263, "Vol"}, {297, "Pan"}, {331, "Out"}};
    for (const auto& [x, text] : headings) {
        // Each heading is centred in the span up to the next column: Mute gets 23 (8..31), Chn and
        // Solo get 24, Instrument gets 184 (79..263), and Vol, Pan and Out get 34 each, so Out
        // ends at 365.
        int width = x == 79 ? 184 : (x == 8 ? 23 : 24);
        if (x == 263 || x == 297 || x == 331) width = 34;
        centred_text(c, font(-9), {x, 6, width, 16}, text, p::Label);
    }
    // 16 rows of 16 pixels from y 25, alternating Well and RowAlternate, ending at y 281.
    for (int r = 0; r < 16; ++r) c.fill({6, 25 + 16 * r, 362, 16}, r % 2 ? p::RowAlternate : p::Well);
    // One-pixel separators at the start of each column after the first, 256 high so they cross
    // every row.
    for (int x : {31, 55, 79, 263, 297, 331}) c.fill({x, 25, 1, 256}, p::Panel);
    return c.image();
}

ui::Image browser_frame()
{
    Canvas c = blank(104);
    panel(c, {0, 0, 274, 315}, 5, p::Well, p::PanelEdge);
    return c.image();
}

// Folders (closed, open, empty closed, empty open) on the first row, preset lines below.
ui::Image browser_icons(int id)
{
    // Folders are Accent in bitmap 105 and Text in any other id (117).
    Canvas c = blank(id, p::Well);
    ui::Pixel folder = id == 105 ? p::Accent : p::Text;
    // Four folders 10 pixels apart: i 0 closed, 1 open, 2 empty closed, 3 empty open. Empty ones
    // are filled with the background and then framed, which leaves them hollow.
    for (int i = 0; i < 4; ++i) {
        int x = 10 * i;
        bool empty = i >= 2;
        bool open = i % 2 == 1;
        c.fill({x, 1, 4, 2}, folder);
        c.fill({x, 2, 9, 7}, empty ? p::Well : folder);
        c.frame({x, 2, 9, 7}, folder);
        // The open look cuts a background-coloured line across the folder body.
        if (open) c.fill({x + 2, 5, 7, 1}, p::Well);
    }
    // Preset lines on the second row: an L-shaped stem ending in a lamp, with the fourth lamp in
    // Accent.
    for (int i = 0; i < 4; ++i) {
        c.fill({10 * i, 14, 1, 9}, p::Label);
        c.fill({10 * i, 18, 8, 1}, p::Label);
        disc(c, 10 * i + 6.5, 18.5, 2.5, i == 3 ? p::Accent : p::Lamp);
    }
    return c.image();
}

// Columns of 16 rows: part badges (idle, sounding, muted yellow, muted red), MIDI
// channels 1..16 and "--", solo lamps (off, red, yellow).
ui::Image badges()
{
    // 17 rows of 16: numbers 1..16, then "--" in row 16. Each row holds four badge looks in x
    // 0..95 and a plain number at x 96.
    Canvas c = blank(106, p::Well);
    const ui::Pixel looks[] = {p::PanelRaised, p::Lamp, p::Caution, p::Alert};
    for (int r = 0; r < 17; ++r) {
        Rect row{0, 16 * r, 24, 16};
        std::string number = r < 16 ? std::to_string(r + 1) : "--";
        for (int look = 0; look < 4; ++look) {
            Rect box{24 * look + 2, row.y + 2, 20, 12};
            rounded_box(c, box, 3, looks[look]);
            // The idle look keeps the Label text colour; the coloured looks use LabelShadow.
            centred_text(c, font(-9), box, number, look == 0 ? p::Label : p::LabelShadow);
        }
        centred_text(c, font(-9), {96, row.y, 24, 16}, number, p::Text);
    }
    const ui::Pixel solo[] = {p::PanelRaised, p::Alert, p::Caution};
    // Solo lamps appear only in the first row, centred at x 132, 156 and 180.
    for (int look = 0; look < 3; ++look) disc(c, 120 + 24 * look + 12, 8, 4.5, solo[look]);
    return c.image();
}

// Three bands of 36 rows: plain line, alternate line, cursor line.
ui::Image browser_rows()
{
    // The first band keeps the Well fill from blank.
    Canvas c = blank(107, p::Well);
    c.fill({0, 36, 188, 36}, p::RowAlternate);
    c.fill({0, 72, 188, 36}, p::Cursor);
    return c.image();
}

// Row 0 normal, row 17 pressed: left arrow, right arrow, track (32..131), thumb (132..299).
ui::Image keyboard_scroll()
{
    Canvas c = blank(108, p::Well);
    for (int row = 0; row < 2; ++row) {
        int y = 17 * row;
        ui::Pixel face = row ? p::Pressed : p::PanelRaised;
        for (int arrow = 0; arrow < 2; ++arrow) {
            rounded_box(c, {16 * arrow, y, 16, 17}, 3, face);
            // The left arrow points left from x 4.5 with its base at 10.5. The right one is
            // mirrored in its own cell, with tip 27.5 and base 21.5.
            double tip = arrow ? 16 * arrow + 11.5 : 4.5;
            double base = arrow ? 16 * arrow + 5.5 : 10.5;
            triangle(c, tip, y + 8.5, base, y + 4.5, base, y + 12.5, p::Text);
        }
        // Track: 100 pixels from x 32. Thumb: 168 pixels from x 132, a darker face on the pressed
        // row.
        c.fill({32, y + 6, 100, 5}, p::Panel);
        rounded_box(c, {132, y + 3, 168, 11}, 4, row ? p::Pressed : p::KnobEdge);
    }
    return c.image();
}

ui::Image browser_arrows()
{
    Canvas c = blank(109, p::Well);
    for (int i = 0; i < 2; ++i) {
        rounded_box(c, {0, 16 * i, 16, 15}, 3, p::PanelRaised);
        double y = 16 * i;
        // Row 0 gets an up arrow, with its tip above its base. Row 16 gets a down arrow.
        if (i == 0)
            triangle(c, 8, y + 4, 3.5, y + 10.5, 12.5, y + 10.5, p::Text);
        else
            triangle(c, 8, y + 11, 3.5, y + 4.5, 12.5, y + 4.5, p::Text);
    }
    return c.image();
}

// Offsets of the black keys in an octave of 119 pixels.
constexpr int kBlackKeys[][2] = {{1, 11}, {3, 31}, {6, 61}, {8, 80}, {10, 99}};

ui::Image keyboard(int id)
{
    Canvas c = blank(id, p::BlackKey);
    // 110 is the plain keyboard, 111 is tinted with Pressed, and any other id (112) is tinted with
    // Keyswitch.
    ui::Pixel white = id == 110
                          ? p::WhiteKey
                          : (id == 111 ? mixed(p::WhiteKey, p::Pressed, 0.7) : mixed(p::WhiteKey, p::Keyswitch, 0.7));
    ui::Pixel black = id == 110 ? p::BlackKey : (id == 111 ? p::Pressed : p::Keyswitch);
    // 75 white keys 17 pixels apart, each 16 wide. The one-pixel gap keeps the BlackKey fill as a
    // divider; 75 × 17 = 1275.
    for (int k = 0; k < 75; ++k) {
        vertical_gradient(c, {17 * k, 0, 16, 90}, white, mixed(white, p::Label, 0.35));
        c.fill({17 * k, 86, 16, 4}, mixed(white, p::LabelShadow, 0.3));
    }
    // Octaves 0..10 start before x 1275: 10 × 119 = 1190, while 11 × 119 = 1309 would not.
    for (int octave = 0; octave * 119 < 1275; ++octave)
        for (const auto& key : kBlackKeys) {
            int x = octave * 119 + key[1];
            // Skips keys past the width or above note 127. In octave 10, semitone 6 is note 126
            // and is drawn at x 1251. Semitone 8 would be note 128, so it is skipped even though
            // its x of 1270 fits.
            if (x >= 1275 || octave * 12 + key[0] > 127) continue;
            vertical_gradient(c, {x, 0, 11, 56}, mixed(black, p::LabelShadow, 0.4), black);
            c.fill({x + 1, 50, 9, 5}, mixed(black, p::Text, 0.2));
        }
    return c.image();
}

// Four rows of 25: plain, then the filter, drive and large-browser buttons pressed.
ui::Image browser_header()
{
    // Four bands of 25 rows. Band 0 has nothing pressed; band b + 1 presses button b.
    Canvas c = blank(113, p::Panel);
    for (int row = 0; row < 4; ++row) {
        int y = 25 * row;
        c.fill({0, y + 24, 274, 1}, p::PanelEdge);
        const Rect buttons[] = {{9, y + 10, 13, 13}, {24, y + 10, 23, 13}, {254, y + 10, 14, 13}};
        for (int b = 0; b < 3; ++b) rounded_box(c, buttons[b], 2, row == b + 1 ? p::Pressed : p::PanelRaised);
        // The filter button's downward triangle. The frame below is drawn inside the large-browser
        // button.
        triangle(c, 12, y + 13, 19, y + 13, 15.5, y + 20, p::Text);
        centred_text(c, font(-9), buttons[1], "DRV", p::Text);
        c.frame({257, y + 13, 8, 7}, p::Text);
        left_text(c, font(-9), 54, {0, y + 10, 0, 13}, "Name", p::Label);
        left_text(c, font(-9), 216, {0, y + 10, 0, 13}, "Size", p::Label);
    }
    return c.image();
}

// Two looks of 25 rows, each with the resize grip at its right end.
ui::Image status_bar()
{
    Canvas c = blank(114, p::Panel);
    for (int look = 0; look < 2; ++look) {
        int y = 25 * look;
        c.fill({0, y, 240, 24}, look ? p::PanelRaised : p::Panel);
        c.fill({0, y, 240, 1}, p::PanelEdge);
        // The grip is a triangle of 2 × 2 dots: row i holds i + 1 dots stepping left by 5 pixels,
        // six dots in all.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j <= i; ++j) c.fill({232 - 5 * j, y + 9 + 5 * i, 2, 2}, p::Label);
    }
    return c.image();
}

ui::Image logo()
{
    Canvas c = blank(115, p::Panel);
    rounded_box(c, {0, 0, 242, 32}, 6, p::Panel);
    // Five accent bars; i % 3 gives heights of 6, 12, 18, 6 and 12 pixels.
    for (int i = 0; i < 5; ++i) c.fill({12 + 5 * i, 16 - 3 * (i % 3), 3, 6 + 6 * (i % 3)}, p::Accent);
    centred_text(c, font(-17), {40, 0, 196, 32}, "TONEKEEPER", p::Text);
    return c.image();
}

// Three looks of 51 rows, one per quality: N, HQ, MQ lit on the button.
ui::Image counters()
{
    Canvas c = blank(116);
    const char* looks[] = {"N", "HQ", "MQ"};
    for (int look = 0; look < 3; ++look) {
        int y = 51 * look;
        panel(c, {0, y + 2, 148, 47}, 5, p::Panel, p::PanelEdge);
        c.fill({14, y + 7, 95, 14}, p::Well);
        c.fill({14, y + 26, 120, 13}, p::Well);
        // The N look draws the switch unlit; HQ and MQ draw it lit.
        switch_button(c, {114, y + 7, 22, 14}, looks[look], look != 0);
    }
    return c.image();
}

// Previous/next preset and bank, normal on row 0, pressed on row 20.
ui::Image step_buttons()
{
    Canvas c = blank(118, p::Backdrop);
    const char* captions[] = {"< Prog", "Prog >", "< Bank", "Bank >"};
    // Four rows of 20. Odd rows (1 and 3) are pressed; the four buttons sit 66 pixels apart.
    for (int row = 0; row < 4; ++row)
        for (int b = 0; b < 4; ++b) button(c, {66 * b, 20 * row, 60, 20}, captions[b], row % 2 == 1);
    return c.image();
}

ui::Image spare_buttons()
{
    Canvas c = blank(119, p::Backdrop);
    // Captionless buttons 105 pixels apart: normal on row 0, pressed on row 25.
    for (int b = 0; b < 4; ++b) button(c, {105 * b, 0, 100, 24}, "", false);
    for (int b = 0; b < 4; ++b) button(c, {105 * b, 25, 100, 24}, "", true);
    return c.image();
}

// The centre is always x + 19, y + 19 whatever the size, so a 30-pixel knob sits at the centre of
// the same 38-pixel cell. Angles are degrees with 0 up, as arc takes them.
void knob(Canvas& c, int x, int y, double sweep, bool bipolar, bool transparent, double size = 38)
{
    double r = size / 2;
    double cx = x + 19;
    double cy = y + 19;
    ui::Pixel face = transparent ? mixed(p::Knob, p::Backdrop, 0.5) : p::Knob;
    ui::Pixel mark = transparent ? p::Label : p::Accent;
    // The full track runs from -135 to 135. The value arc starts at -135 for unipolar knobs and at
    // 0 for bipolar ones.
    arc(c, cx, cy, r - 4, r - 1, -135, 135, p::Well);
    arc(c, cx, cy, r - 4, r - 1, bipolar ? 0 : -135, sweep, mark);
    disc(c, cx, cy, r - 6, p::KnobEdge);
    disc(c, cx, cy, r - 7, face);
    // Degrees to radians. With 0 pointing up and turning clockwise, x grows with sin and y falls
    // with cos. The pointer runs from radius 3 to r - 9.
    double a = sweep * std::numbers::pi / 180;
    line(c, cx + std::sin(a) * 3, cy - std::cos(a) * 3, cx + std::sin(a) * (r - 9), cy - std::cos(a) * (r - 9), 2.5,
         transparent ? p::Label : p::Text);
}

// Unipolar: 49 frames in one row at y 6, 42 pixels apart from x 6.
ui::Image unipolar_knobs(int id)
{
    Canvas c = blank(id, p::Panel);
    // Frame f points at -135 + 270f/48: f 0 gives -135, f 24 gives 0 and f 48 gives 135, which is
    // 5.625 degrees per frame. Bitmap 127 is the transparent look.
    for (int f = 0; f <= 48; ++f) knob(c, 6 + 42 * f, 6, -135 + 270.0 * f / 48, false, id == 127);
    return c.image();
}

// Bipolar: row y 6 for negative values (frame |m|), row y 60 for zero and positive.
ui::Image bipolar_knobs(int id)
{
    Canvas c = blank(id, p::Panel);
    for (int f = 0; f <= 24; ++f) {
        // 25 frames per row, with f 24 reaching ±135. Frame 0 appears in both rows. Bitmap 131 is
        // transparent.
        knob(c, 6 + 42 * f, 6, -135.0 * f / 24, true, id == 131);
        knob(c, 6 + 42 * f, 60, 135.0 * f / 24, true, id == 131);
    }
    return c.image();
}

// Small knobs: y 6 zero and positive, y 54 negative; the transparent zero at x 1056.
ui::Image small_knobs()
{
    Canvas c = blank(128, p::Panel);
    for (int f = 0; f <= 24; ++f) {
        knob(c, 6 + 42 * f, 6, 135.0 * f / 24, true, false, 30);
        knob(c, 6 + 42 * f, 54, -135.0 * f / 24, true, false, 30);
    }
    // 1056 is 6 + 42 × 25, the slot right after the last frame of the first row.
    knob(c, 1056, 6, 0, true, true, 30);
    return c.image();
}

// Two-look switches of 48 × 15, one look every 16 rows.
ui::Image switches(int id)
{
    Canvas c = blank(id, p::Panel);
    // 148 has four looks: MOD OFF unlit and lit, then LFO lit and unlit.
    if (id == 148) {
        switch_button(c, {0, 0, 48, 15}, "MOD OFF", false);
        switch_button(c, {0, 16, 48, 15}, "MOD OFF", true);
        switch_button(c, {0, 32, 48, 15}, "LFO", true);
        switch_button(c, {0, 48, 48, 15}, "LFO", false);
        return c.image();
    }
    // 140 is captioned NO PITCH; any other id (145) is captioned NO FILTER.
    const char* caption = id == 140 ? "NO PITCH" : "NO FILTER";
    switch_button(c, {0, 0, 48, 15}, caption, false);
    switch_button(c, {0, 16, 48, 15}, caption, true);
    return c.image();
}

// Empty bar on rows 0..12, full bar on rows 13..25.
ui::Image progress_bar()
{
    Canvas c = blank(141, p::Well);
    rounded_box(c, {0, 0, 119, 12}, 3, p::Panel);
    rounded_box(c, {0, 13, 119, 12}, 3, p::Accent);
    return c.image();
}

ui::Image zone_texture()
{
    Canvas c = blank(142, p::Cursor);
    vertical_gradient(c, {0, 0, 200, 16}, mixed(p::Cursor, p::Text, 0.25), p::Cursor);
    return c.image();
}

// Previous, next, load and root folder, normal on row 0 and pressed on row 24.
ui::Image browser_buttons()
{
    Canvas c = blank(143, p::Backdrop);
    const char* captions[] = {"<", ">", "LOAD", "ROOT"};
    for (int row = 0; row < 2; ++row)
        for (int b = 0; b < 4; ++b) button(c, {62 * b, 24 * row, 60, 20}, captions[b], row == 1);
    return c.image();
}

// GENERAL and MOD.CTRL on row 0, FILTER on row 16; selected looks 32 rows lower.
ui::Image page_buttons()
{
    Canvas c = blank(144, p::Panel);
    for (int selected = 0; selected < 2; ++selected) {
        int y = 32 * selected;
        switch_button(c, {0, y, 60, 15}, "GENERAL", selected);
        switch_button(c, {60, y, 60, 15}, "MOD.CTRL", selected);
        switch_button(c, {0, y + 16, 60, 15}, "FILTER", selected);
    }
    return c.image();
}

ui::Image about()
{
    Canvas c = blank(401, p::Panel);
    panel(c, {0, 0, 455, 222}, 8, p::Panel, p::PanelEdge);
    // The logo is drawn again and copied centred: (455 - 242) / 2 gives x 106.
    c.blit(logo(), {0, 0, 242, 32}, 106, 40);
    centred_text(c, font(-11), {0, 100, 455, 20}, "Multi-timbral sample player", p::Label);
    centred_text(c, font(-11), {0, 124, 455, 20}, "Version 1.4.2", p::Label);
    return c.image();
}

// Labels -2..10, 15 pixels each; plain on row 0, highlighted on row 15.
ui::Image octave_labels()
{
    Canvas c = blank(1193, p::WhiteKey);
    // 13 cells of 15 pixels, labelled i - 2, so -2..10 across 195 pixels.
    for (int i = 0; i < 13; ++i)
        for (int row = 0; row < 2; ++row)
            centred_text(c, font(-9), {15 * i, 15 * row, 15, 15}, std::to_string(i - 2),
                         row ? p::Pressed : p::LabelShadow);
    return c.image();
}

}  // namespace

// Any id not listed returns a default-constructed Image.
ui::Image draw_bitmap(int id)
{
    switch (id) {
    case 101:
        return backdrop();
    case 102:
        return header();
    case 103:
        return part_panel();
    case 104:
        return browser_frame();
    case 105:
    case 117:
        return browser_icons(id);
    case 106:
        return badges();
    case 107:
        return browser_rows();
    case 108:
        return keyboard_scroll();
    case 109:
        return browser_arrows();
    case 110:
    case 111:
    case 112:
        return keyboard(id);
    case 113:
        return browser_header();
    case 114:
        return status_bar();
    case 115:
        return logo();
    case 116:
        return counters();
    case 118:
        return step_buttons();
    case 119:
        return spare_buttons();
    case 121:
    case 122:
        return header_pressed(id);
    case 126:
    case 127:
        return unipolar_knobs(id);
    case 128:
        return small_knobs();
    case 130:
    case 131:
        return bipolar_knobs(id);
    case 140:
    case 145:
    case 148:
        return switches(id);
    case 141:
        return progress_bar();
    case 142:
        return zone_texture();
    case 143:
        return browser_buttons();
    case 144:
        return page_buttons();
    case 401:
        return about();
    case 1193:
        return octave_labels();
    default:
        return {};
    }
}

}  // namespace tk::skin
