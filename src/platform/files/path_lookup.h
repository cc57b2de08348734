#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tk::platform {

// A path stored in a library file, which was often written on Windows: a
// backslash is a folder separator, and names may differ in case from the
// files on disk. Relative paths are taken from `base`. The path as written is
// used when it exists; otherwise each name is looked up case-insensitively,
// folder by folder. When nothing matches, the path as written is returned.
// Letters are folded in ASCII and in the Latin-1 range of UTF-8.
std::filesystem::path resolve_path(std::string_view stored, const std::filesystem::path& base);

// The extension of the path's last name, from its last "." and in lower
// case ("" when it has none); either slash ends a folder.
std::string lower_extension(std::string_view path);

// Whether two file names are the same name on a case-insensitive file system.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

}  // namespace tk::platform
