/*
 * Paints the editor from EditorState into an off-screen canvas, one Redraw kind at a time, and
 * changes no state; the caller presents the result. draw_editor picks the pieces to paint.
 * Everything lays the tiled backdrop, the header and the browser, then falls through to the panel
 * pieces, so the about view is painted last and lies over the rest. The header, counters, lamps
 * and status bar copy fixed rectangles of skin bitmaps to places taken from EditorLayout, and
 * write their text with the shared editor fonts.
 */
#include "editor/window/editor_drawing.h"

#include <algorithm>
#include <string>

#include "editor/browser/browser_drawing.h"
#include "editor/part_panel/part_panel_drawing.h"
#include "editor/part_panel/zone_strip.h"
#include "editor/skin/skin.h"
#include "editor/window/editor_fonts.h"
#include "engine/engine_state.h"
#include "platform/build_info.h"
#include "persistence/settings_file.h"
#include "plugin/module_resources.h"
#include "plugin/plugin_instance.h"

namespace tk::editor {

namespace {

void draw_header(const EditorState& state, ui::Canvas& canvas)
{
    const Skin& skin = Skin::shared();
    const EditorLayout& layout = state.Layout;
    // The whole 678x51 header picture first; the held-button pictures are then laid over its left
    // part.
    canvas.blit(skin.bitmap(102), {0, 0, 678, 51}, 0, 0);
    if (state.Held == HeldButton::Multi) canvas.blit(skin.bitmap(121), {0, 0, 120, 51}, 0, 0);
    // The SETUP press picture starts at x 96, so it overlaps the MULTI picture's last 24 pixels
    // (96..120).
    if (state.Held == HeldButton::Setup) canvas.blit(skin.bitmap(122), {0, 0, 102, 51}, 96, 0);
    canvas.blit(skin.bitmap(115), {0, 0, kLogoWidth, kLogoHeight}, layout.Logo.x, layout.Logo.y);
    // The counters are drawn last so that they lie over the right end of the header picture.
    draw_counters(state, canvas);
}

void draw_status_bar(const EditorState& state, ui::Canvas& canvas)
{
    const EditorLayout& layout = state.Layout;
    // With the status bar hidden, StatusBar is never set by the layout, so nothing may be drawn
    // from it.
    if (!layout.StatusBarShown) return;
    const Skin& skin = Skin::shared();
    const ui::Image& bar = skin.bitmap(114);
    const ui::Rect& s = layout.StatusBar;
    // The left 200 pixels of bitmap 114 are repeated across all but the last 40 pixels; the right
    // 40 pixels close the bar at its right end.
    canvas.tile(bar, {0, 0, 200, 24}, {s.x, s.y, s.width - 40, 24});
    canvas.blit(bar, {200, 0, 40, 24}, s.right() - 40, s.y);
    const ui::Font& font = editor_font(EditorFont::TahomaBold11);
    ui::Pixel colour = skin.colour(SkinColour::StatusText);
    // Text is kept off the bar's rightmost 26 pixels, which hold the 23-pixel resize grip corner.
    ui::Canvas::ClipScope clip(canvas, {s.x, s.y, s.width - 26, s.height});
    const KeyboardPlay& keys = state.PartView.Keys;
    // While a key of the on-screen keyboard is held, its key, velocity and sample text replace the
    // normal message.
    if (keys.Held) {
        HeldKeyStatus held =
            held_key_status(state.Engine, state.CurrentPart, keys.HeldKey, keys.Velocity, state.Settings.MiddleC);
        font.draw(canvas, 5, s.y + 5, held.Key, colour);
        font.draw(canvas, 100, s.y + 5, held.KeyVelocity, colour);
        font.draw(canvas, 160, s.y + 5, held.Samples, colour);
        return;
    }
    // With the part panel focused the bar names the current multi's path; otherwise the browser
    // supplies its text.
    std::string text = state.KeyFocus == Focus::PartPanel
                           ? "MULTI  " + state.Engine.CurrentMultiPath
                           : browser_status_text(state.Browser, state.Settings.BrowserRootDir);
    font.draw(canvas, 5, s.y + 5, text, colour);
}

// Over everything until the next click.
void draw_about_view(const EditorState& state, ui::Canvas& canvas)
{
    if (!state.AboutShown) return;
    const Skin& skin = Skin::shared();
    const ui::Image& about = skin.bitmap(401);
    // Centred in the editor; the minimum size of 822x390 is larger than the 455x222 picture, so
    // the offsets stay positive.
    const int x = (state.Size.Width - about.width()) / 2;
    const int y = (state.Size.Height - about.height()) / 2;
    canvas.blit(about, about.bounds(), x, y);
    const std::string version = std::string("Version ") + platform::tonekeeper_version() + "   Build " + platform::build_date();
    // Version and build text go 22 pixels above the picture's bottom edge.
    editor_font(EditorFont::TahomaBold11).draw(canvas, x + 12, y + about.height() - 22, version,
                                              skin.colour(SkinColour::StatusText));
}

}  // namespace

std::string memory_text(long long bytes, bool inBytes)
{
    if (inBytes) return std::to_string(bytes) + " B";
    // Bytes are turned into whole tenths of a megabyte and then split into digits, e.g. 1572864
    // bytes gives 15 tenths, shown as "1.5 MB".
    long long tenths = bytes * 10 / 1048576;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

// 13 pixels even at 0, up to 13 + 106 = 119 at 1000 (the full bar width); 500 gives 66.
// Out-of-range values are clamped first.
int progress_width(int permille) { return 13 + std::clamp(permille, 0, 1000) * 106 / 1000; }

void draw_counters(const EditorState& state, ui::Canvas& canvas)
{
    const Skin& skin = Skin::shared();
    const EditorLayout& layout = state.Layout;
    const ui::Rect& area = layout.Counters;
    // Bitmap 116 (150x153) holds three 51-pixel-high looks stacked; the quality setting, clamped
    // to 0..2, picks the row.
    int look = std::clamp(state.Engine.HQResampling, 0, 2);
    canvas.blit(skin.bitmap(116), {0, area.height * look, area.width, area.height}, area.x, area.y);
    const ui::Font& font = editor_font(EditorFont::VerdanaBold9);
    ui::Pixel label = skin.colour(SkinColour::StatusText);
    ui::Pixel value = skin.colour(SkinColour::CounterText);
    // Labels and values stand at fixed offsets in their counters.
    const ui::Rect& voices = layout.VoiceCounter;
    font.draw(canvas, voices.x + 21, voices.y + 1, "Voices:", label);
    font.draw(canvas, voices.x + 67, voices.y + 1, std::to_string(state.Requests.sounding_voices()), value);
    // While a loader reports progress, the progress bar takes the place of the memory counter.
    if (state.Progress >= 0) {
        const ui::Image& bar = skin.bitmap(141);
        const ui::Rect& at = state.Layout.ProgressBar;
        canvas.blit(bar, {0, 0, 119, 12}, at.x, at.y);
        // Row 0 of bitmap 141 is the empty bar and the row at y 13 the filled one; the filled row
        // is copied over it, only as wide as the progress.
        canvas.blit(bar, {0, 13, progress_width(state.Progress), 12}, at.x, at.y);
        return;
    }
    const ui::Rect& memory = layout.MemoryCounter;
    font.draw(canvas, memory.x + 21, memory.y + 1, "Ram:", label);
    // A non-zero ShowRamMode shows the exact byte count instead of megabytes.
    bool inBytes = state.Plugin.module().globals().ShowRamMode != 0;
    font.draw(canvas, memory.x + 67, memory.y + 1, memory_text(state.Engine.ResidentBytes, inBytes), value);
}

void draw_activity_lamps(const EditorState& state, ui::Canvas& canvas)
{
    const Skin& skin = Skin::shared();
    const ui::Rect& panel = state.Layout.PartPanel;
    for (int part = 0; part < 16; ++part) {
        bool sounding = state.Requests.part_sounding(part);
        int look = sounding ? 1 : 0;
        // Mute overrides the sounding look: column 3 when RedMute is 1, column 2 otherwise.
        if (state.Engine.Parts[static_cast<std::size_t>(part)].Mute) look = state.Settings.RedMute == 1 ? 3 : 2;
        // Each look is a 24-pixel column of bitmap 106 and each part a 16-pixel row; the lamps sit
        // one row per part from 25 pixels below the part panel's top.
        canvas.blit(skin.bitmap(106), {24 * look, 16 * part, 24, 16}, panel.x + 8, panel.y + 25 + 16 * part);
    }
}

void draw_editor(const EditorState& state, ui::Canvas& canvas, Redraw what)
{
    const Skin& skin = Skin::shared();
    switch (what) {
    case Redraw::Everything:
        // Bitmap 101 is a 192x192 pattern repeated over the whole canvas, under everything else.
        canvas.tile(skin.bitmap(101), {0, 0, 192, 192}, canvas.image().bounds());
        draw_header(state, canvas);
        draw_browser(state, canvas);
        // Everything also needs each panel piece, so it continues into the next case.
        [[fallthrough]];
    case Redraw::PanelsWithoutBrowser:
        draw_part_panel(state, canvas);
        draw_activity_lamps(state, canvas);
        draw_parameter_page(state, canvas);
        draw_keyboard(state, canvas);
        draw_status_bar(state, canvas);
        draw_about_view(state, canvas);
        break;
    case Redraw::BrowserList:
        draw_browser(state, canvas);
        break;
    case Redraw::StatusAndKeyboard:
        draw_keyboard(state, canvas);
        draw_status_bar(state, canvas);
        break;
    case Redraw::ParameterPage:
        draw_parameter_page(state, canvas);
        break;
    case Redraw::PartRows:
        draw_part_panel(state, canvas);
        draw_activity_lamps(state, canvas);
        break;
    case Redraw::Counters:
        draw_counters(state, canvas);
        break;
    }
}

}  // namespace tk::editor
