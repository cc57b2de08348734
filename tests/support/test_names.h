#pragma once

#include <string>
#include <string_view>

namespace tk::test {

// A parameter's text as a test name: letters and digits kept, anything else
// an underscore, so that `ctest -R` can select it and the name stays stable.
inline std::string test_name(std::string_view text)
{
    std::string name;
    for (char c : text) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += alnum ? c : '_';
    }
    return name.empty() ? "empty" : name;
}

}  // namespace tk::test
