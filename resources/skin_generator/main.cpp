// Draws the skin and writes it as the run-length data the editor embeds:
// "TKSKIN01", a count, then per bitmap its number, width, height, run count and
// runs of (length, pixel), every number 32-bit little-endian.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "editor/skin/skin_table.h"
#include "skin_artwork.h"

namespace {

void put(std::vector<char>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void encode(std::vector<char>& out, int id, const tk::ui::Image& image)
{
    std::vector<std::pair<std::uint32_t, tk::ui::Pixel>> runs;
    for (tk::ui::Pixel pixel : image.pixels()) {
        if (!runs.empty() && runs.back().second == pixel)
            ++runs.back().first;
        else
            runs.push_back({1, pixel});
    }
    put(out, static_cast<std::uint32_t>(id));
    put(out, static_cast<std::uint32_t>(image.width()));
    put(out, static_cast<std::uint32_t>(image.height()));
    put(out, static_cast<std::uint32_t>(runs.size()));
    for (const auto& [length, pixel] : runs) {
        put(out, length);
        put(out, pixel);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tk_skin_generator OUTPUT\n");
        return 2;
    }
    std::vector<int> ids;
    for (const auto& bitmap : tk::editor::kSkinBitmaps) ids.push_back(bitmap.Id);
    ids.push_back(tk::editor::kOctaveLabels.Id);

    std::vector<char> out{'T', 'K', 'S', 'K', 'I', 'N', '0', '1'};
    put(out, static_cast<std::uint32_t>(ids.size()));
    for (int id : ids) encode(out, id, tk::skin::draw_bitmap(id));
    std::ofstream file(argv[1], std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    return file ? 0 : 1;
}
