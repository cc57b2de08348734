/*
 * Reads PNG files or in-memory bytes into ui::Image through libpng's simplified API, and writes
 * ui::Image back as 8-bit RGB. PngRead owns the png_image, so png_image_free runs on every return,
 * failed ones included. Both read entries begin a read, which fills in the size, and then share
 * finish_read, which asks for RGB and repacks the bytes into pixels. Every failure yields an empty
 * image and, when `error` is given, libpng's message.
 */
#include "support/png_image.h"

#include <png.h>

#include <cstring>
#include <system_error>
#include <vector>

namespace tk::test {
namespace {

struct PngRead {
    png_image Info;
    PngRead()
    {
        // The simplified API requires a zeroed structure with its version set before any begin
        // call.
        std::memset(&Info, 0, sizeof Info);
        Info.version = PNG_IMAGE_VERSION;
    }
    ~PngRead() { png_image_free(&Info); }
    PngRead(const PngRead&) = delete;
    PngRead& operator=(const PngRead&) = delete;
};

ui::Image fail(png_image& info, std::string* error)
{
    if (error) *error = info.message;
    return {};
}

ui::Image finish_read(PngRead& png, std::string* error)
{
    png.Info.format = PNG_FORMAT_RGB;
    // The format must be set before PNG_IMAGE_SIZE, which uses it: a 4×2 RGB image needs 24 bytes.
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png.Info));
    // A row stride of 0 means tightly packed rows of width × 3 bytes, with no colormap.
    if (!png_image_finish_read(&png.Info, nullptr, rgb.data(), 0, nullptr)) return fail(png.Info, error);
    ui::Image image(static_cast<int>(png.Info.width), static_cast<int>(png.Info.height));
    const std::uint8_t* in = rgb.data();
    // Each pixel takes the next three bytes, in the order in which pixels() yields them.
    for (ui::Pixel& p : image.pixels()) {
        p = ui::rgb(in[0], in[1], in[2]);
        in += 3;
    }
    return image;
}

}  // namespace

ui::Image read_png(const std::filesystem::path& path, std::string* error)
{
    PngRead png;
    if (!png_image_begin_read_from_file(&png.Info, path.c_str())) return fail(png.Info, error);
    return finish_read(png, error);
}

ui::Image decode_png(std::span<const std::uint8_t> bytes, std::string* error)
{
    PngRead png;
    if (!png_image_begin_read_from_memory(&png.Info, bytes.data(), bytes.size())) return fail(png.Info, error);
    return finish_read(png, error);
}

bool write_png(const std::filesystem::path& path, const ui::Image& image, std::string* error)
{
    std::error_code ignored;
    // A folder that cannot be made is not reported here; the write then fails and libpng's message
    // says why.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    std::vector<std::uint8_t> rgb;
    rgb.reserve(image.pixels().size() * 3);
    for (ui::Pixel p : image.pixels()) {
        rgb.push_back(static_cast<std::uint8_t>(ui::red_of(p)));
        rgb.push_back(static_cast<std::uint8_t>(ui::green_of(p)));
        rgb.push_back(static_cast<std::uint8_t>(ui::blue_of(p)));
    }
    png_image info;
    std::memset(&info, 0, sizeof info);
    info.version = PNG_IMAGE_VERSION;
    info.width = static_cast<png_uint_32>(image.width());
    info.height = static_cast<png_uint_32>(image.height());
    info.format = PNG_FORMAT_RGB;
    bool written = png_image_write_to_file(&info, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    if (!written && error) *error = info.message;
    // Frees whatever libpng allocated for the write, after success or failure alike.
    png_image_free(&info);
    return written;
}

}  // namespace tk::test
