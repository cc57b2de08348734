/*
 * Recolours skin pixels and images by a hue, saturation and luminance turn plus a flat lightness
 * shift. It also reads, writes and lists the colour scheme files behind the Colorize menu. A pixel
 * goes to HSL with its lowest byte as the first hue channel, is adjusted, and comes back with the
 * same channel order. The scheme list is the built-in entries followed by matching files from the
 * module's folder.
 */
#include "editor/skin/colour_adjustment.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "persistence/settings_values.h"
#include "platform/text/text.h"

namespace tk::editor {

namespace {

struct Hsl {
    double H = 0;
    double S = 0;
    double L = 0;
};

// Lightness and saturation come out in 0..1 and the hue in degrees; a grey pixel keeps hue and
// saturation at 0.
Hsl to_hsl(int c0, int c1, int c2)
{
    int mx = std::max({c0, c1, c2});
    int mn = std::min({c0, c1, c2});
    Hsl out;
    out.L = (mx + mn) / 510.0;
    if (mx == mn) return out;
    double span = mx - mn;
    out.S = out.L <= 0.5 ? span / (mx + mn) : span / (510.0 - mx - mn);
    double r = (mx - c2) / span;
    double g = (mx - c1) / span;
    double b = (mx - c0) / span;
    // Ties: the later test wins.
    if (c0 == mx) out.H = 60 * (r + 6 - g);
    if (c1 == mx) out.H = 60 * (b + 2 - r);
    if (c2 == mx) out.H = 60 * (g + 4 - b);
    // Only values above 360 wrap, so a pure first channel, c0 255 with the others 0, gives a hue
    // of exactly 360.
    if (out.H > 360) out.H -= 360;
    return out;
}

double hue_ramp(double m1, double m2, double h)
{
    // Wraps once by 360, then ramps from m1 to m2 over 0..60, holds m2 up to 180, ramps back down
    // by 240 and stays at m1 beyond that.
    if (h < 0)
        h += 360;
    else if (h > 360)
        h -= 360;
    if (h < 60) return m1 + (m2 - m1) * h / 60;
    if (h < 180) return m2;
    if (h < 240) return m1 + (m2 - m1) * (240 - h) / 60;
    return m1;
}

int channel(double value, int lightness)
{
    // A value of 0.5 rounds to 128, and a lightness of 10 makes it 138; results clamp to 0..255.
    return std::clamp(static_cast<int>(std::lround(value * 255)) + lightness, 0, 255);
}

}  // namespace

ui::Pixel recolour(ui::Pixel pixel, const ColourAdjustment& a)
{
    Hsl hsl = to_hsl(ui::blue_of(pixel), ui::green_of(pixel), ui::red_of(pixel));
    double h = hsl.H + static_cast<double>(a.Hue);
    // A Saturation of -255 makes s 0 and the pixel grey, while 255 doubles it.
    double s = hsl.S * (static_cast<double>(a.Saturation) + 255.0) / 255.0;
    double l = hsl.L + static_cast<double>(a.Luminance) / 255.0;
    if (s == 0) {
        int v = channel(l, a.Lightness);
        return ui::rgb(v, v, v);
    }
    double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    double m1 = 2 * l - m2;
    int c0 = channel(hue_ramp(m1, m2, h + 120), a.Lightness);
    int c1 = channel(hue_ramp(m1, m2, h), a.Lightness);
    int c2 = channel(hue_ramp(m1, m2, h - 120), a.Lightness);
    // c0 came from the blue byte, so writing it back as blue keeps the channel order that to_hsl
    // used.
    return ui::rgb(c2, c1, c0);
}

void recolour(ui::Image& image, std::span<const ui::Rect> areas, const ColourAdjustment& adjustment)
{
    // An all-zero adjustment leaves the image untouched, without a pass through the conversion.
    if (adjustment.is_identity()) return;
    auto turn = [&](const ui::Rect& area) {
        // Areas are clipped to the image, so one reaching past its edge is cut.
        ui::Rect r = area.intersected(image.bounds());
        for (int y = r.y; y < r.bottom(); ++y) {
            ui::Pixel* row = image.row(y);
            for (int x = r.x; x < r.right(); ++x) row[x] = recolour(row[x], adjustment);
        }
    };
    if (areas.empty())
        turn(image.bounds());
    else
        for (const ui::Rect& area : areas) turn(area);
}

std::string colour_file_text(const ColourAdjustment& a)
{
    std::string out;
    append_int_setting(out, "color.Hue=", round_half_away(static_cast<double>(a.Hue)));
    append_int_setting(out, "color.Saturation=", round_half_away(static_cast<double>(a.Saturation)));
    append_int_setting(out, "color.Luminance=", round_half_away(static_cast<double>(a.Luminance)));
    append_int_setting(out, "color.Lightness=", a.Lightness);
    return out;
}

ColourAdjustment parse_colour_file(std::string_view text)
{
    SettingsText settings(text);
    ColourAdjustment a;
    read_float_setting(settings, "color.Hue=", -255, 255, a.Hue);
    read_float_setting(settings, "color.Saturation=", -999, 999, a.Saturation);
    read_float_setting(settings, "color.Luminance=", -999, 999, a.Luminance);
    read_int_setting(settings, "color.Lightness=", -255, 255, a.Lightness);
    return a;
}

namespace {

const ColourScheme kBuiltInSchemes[] = {
    {"default", {0, 0, 0, 0}},         {"steel blue", {-169, -204, 28, -8}}, {"green", {-107, -205, -8, 19}},
    {"semi gray", {-38, -238, 40, 0}}, {"olive", {-20, 98, 0, 0}},
};

std::vector<std::filesystem::path> colour_files(const std::string& modulePath)
{
    namespace fs = std::filesystem;
    fs::path module(modulePath);
    std::string prefix = module.stem().string();
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(module.parent_path(), error)) {
        std::string name = entry.path().filename().string();
        // Files must have the .color extension, begin with the module's base name and be regular
        // files; a folder that cannot be read yields none.
        if (entry.path().extension() == ".color" && name.starts_with(prefix) && entry.is_regular_file(error))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

std::vector<ColourScheme> colour_schemes(const std::string& modulePath)
{
    std::vector<ColourScheme> schemes(std::begin(kBuiltInSchemes), std::end(kBuiltInSchemes));
    std::vector<std::filesystem::path> files = colour_files(modulePath);
    // Twenty slots less the five built-ins leave 15. With 18 files, first is 3, so sorted files
    // 3..17 load and the first three are skipped.
    std::size_t room = kColourSchemeSlots - schemes.size();
    std::size_t first = files.size() > room ? files.size() - room : 0;
    for (std::size_t i = first; i < files.size(); ++i) {
        std::ifstream in(files[i], std::ios::binary);
        std::string text(4096, '\0');  // four short lines; anything longer is not ours
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        // The text shrinks to the bytes actually read, so a file that cannot be opened reads as
        // empty text.
        text.resize(static_cast<std::size_t>(in.gcount()));
        schemes.push_back({files[i].stem().string(), parse_colour_file(text)});
    }
    return schemes;
}

}  // namespace tk::editor
