#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/ui/canvas.h"

// PNG files for golden images and screenshots. The alpha channel, if any, is dropped.
namespace tk::test {

// An empty image when the file cannot be read; `error` then says why.
ui::Image read_png(const std::filesystem::path& path, std::string* error = nullptr);
ui::Image decode_png(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
// Writes 8-bit RGB; creates the folder.
bool write_png(const std::filesystem::path& path, const ui::Image& image, std::string* error = nullptr);

}  // namespace tk::test
