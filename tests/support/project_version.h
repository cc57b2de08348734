#pragma once

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace tk::test {

// The version the top-level build file declares, read afresh: what every place that
// shows a version must agree with.
inline std::string project_version()
{
    std::ifstream file(std::string(TK_SOURCE_DIR) + "/CMakeLists.txt");
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    std::smatch found;
    std::regex declared(R"(project\(\s*Tonekeeper\s+VERSION\s+([0-9.]+))");
    return std::regex_search(all, found, declared) ? found[1].str() : std::string();
}

}  // namespace tk::test
