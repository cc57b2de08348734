#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/canvas.h"

namespace tk::editor {

// The user's recolouring of the skin; all four 0 leaves it as drawn.
struct ColourAdjustment {
    float Hue = 0;         // degrees
    float Saturation = 0;  // -255..255
    float Luminance = 0;   // -64..64 in the dialog
    int Lightness = 0;     // -128..128 in the dialog

    bool is_identity() const { return Hue == 0 && Saturation == 0 && Luminance == 0 && Lightness == 0; }
    bool operator==(const ColourAdjustment&) const = default;
};

// One pixel through the hue/saturation/luminance turn and the lightness shift. The
// lowest byte is taken as the first hue channel, so a pure 0x0000FF turns like red does.
ui::Pixel recolour(ui::Pixel pixel, const ColourAdjustment& adjustment);

// Every pixel of `areas` of `image` (the whole image when `areas` is empty).
void recolour(ui::Image& image, std::span<const ui::Rect> areas, const ColourAdjustment& adjustment);

// A named entry of the "&Colorize" menu.
struct ColourScheme {
    std::string Name;
    ColourAdjustment Adjustment;
    bool operator==(const ColourScheme&) const = default;
};

constexpr int kColourSchemeSlots = 20;

// The five built-in schemes, then one per "<module base name>*.color" file in the
// module's folder (sorted by name, so the menu is the same on every machine); when there
// are more files than slots the last files win.
std::vector<ColourScheme> colour_schemes(const std::string& modulePath);

// The text a "Store..." writes: the four keys with rounded values, CR LF line ends.
std::string colour_file_text(const ColourAdjustment& adjustment);
// Reads the four keys; missing keys stay 0.
ColourAdjustment parse_colour_file(std::string_view text);

}  // namespace tk::editor
