#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tk::lv2 {

// The multi text with the file of every "*FilePath" line replaced by `map` of it; every
// other byte as it was. Empty files are left alone.
std::string map_file_paths(std::string_view multi, const std::function<std::string(const std::string&)>& map);

}  // namespace tk::lv2
