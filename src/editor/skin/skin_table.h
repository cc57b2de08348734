#pragma once

#include <array>

#include "platform/ui/canvas.h"

// The skin's bitmaps by resource number, and the colours the artwork is drawn in. The
// generator in resources/ draws them; the editor reads them back from the embedded data.
namespace tk::editor {

struct SkinBitmapSize {
    int Id;
    int Width;
    int Height;
};

constexpr std::array<SkinBitmapSize, 34> kSkinBitmaps{{
    {101, 192, 192},  {102, 678, 51},   {103, 374, 290}, {104, 274, 315}, {105, 41, 41},   {106, 240, 274},
    {107, 188, 108},  {108, 300, 34},   {109, 16, 31},   {110, 1275, 90}, {111, 1275, 90}, {112, 1275, 90},
    {113, 274, 100},  {114, 240, 50},   {115, 242, 32},  {116, 150, 153}, {117, 41, 41},   {118, 265, 80},
    {119, 420, 49},   {121, 120, 51},   {122, 102, 51},  {126, 2160, 54}, {127, 2160, 54}, {128, 1134, 108},
    {130, 1056, 108}, {131, 1056, 108}, {140, 49, 32},   {141, 119, 26},  {142, 200, 16},  {143, 308, 48},
    {144, 120, 64},   {145, 49, 32},    {148, 49, 64},   {401, 455, 222},
}};
// 1193 is numbered apart from the rest: the octave label glyphs.
constexpr SkinBitmapSize kOctaveLabels{1193, 195, 30};

// The artwork's palette: dark panels for a room with the lights down.
namespace palette {
using ui::rgb;
constexpr ui::Pixel Backdrop = rgb(24, 27, 32);
constexpr ui::Pixel BackdropLine = rgb(29, 33, 39);
constexpr ui::Pixel Panel = rgb(38, 43, 51);
constexpr ui::Pixel PanelRaised = rgb(48, 54, 64);
constexpr ui::Pixel PanelEdge = rgb(66, 74, 86);
constexpr ui::Pixel Well = rgb(28, 31, 37);
constexpr ui::Pixel RowAlternate = rgb(33, 37, 44);
constexpr ui::Pixel Text = rgb(222, 227, 233);
constexpr ui::Pixel Label = rgb(150, 162, 176);
constexpr ui::Pixel LabelShadow = rgb(14, 16, 19);
constexpr ui::Pixel Accent = rgb(240, 164, 48);
constexpr ui::Pixel AccentDim = rgb(120, 86, 36);
constexpr ui::Pixel Lamp = rgb(72, 214, 140);
constexpr ui::Pixel Alert = rgb(226, 78, 78);
constexpr ui::Pixel Caution = rgb(232, 200, 64);
constexpr ui::Pixel Pressed = rgb(74, 144, 226);
constexpr ui::Pixel Keyswitch = rgb(64, 190, 110);
constexpr ui::Pixel WhiteKey = rgb(226, 229, 233);
constexpr ui::Pixel BlackKey = rgb(30, 32, 36);
constexpr ui::Pixel Cursor = rgb(58, 84, 118);
constexpr ui::Pixel Knob = rgb(58, 65, 77);
constexpr ui::Pixel KnobEdge = rgb(92, 102, 118);
}  // namespace palette

}  // namespace tk::editor
