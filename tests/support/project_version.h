#pragma once

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

namespace tk::test {

// The version the top-level build file declares, read afresh: what every place that
// shows a version must agree with. (A plain scan: GCC 12 warns inside std::regex under
// the sanitizers.)
inline std::string project_version()
{
    std::ifstream file(std::string(TK_SOURCE_DIR) + "/CMakeLists.txt");
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    const std::size_t project = all.find("project(Tonekeeper");
    if (project == std::string::npos) return {};
    std::size_t at = all.find("VERSION", project);
    if (at == std::string::npos) return {};
    at += 7;
    while (at < all.size() && std::isspace(static_cast<unsigned char>(all[at]))) ++at;
    std::size_t end = at;
    while (end < all.size() && (std::isdigit(static_cast<unsigned char>(all[end])) || all[end] == '.')) ++end;
    return all.substr(at, end - at);
}

}  // namespace tk::test
