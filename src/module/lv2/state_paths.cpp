/*
 * Rewrites the multi text line by line, passing the value of each "*FilePath" line (the key
 * matched in any case) through `map`; every other line and every run of line breaks is copied byte
 * for byte.
 */
#include "module/lv2/state_paths.h"

#include <strings.h>

namespace tk::lv2 {

namespace {

constexpr std::string_view kFileKey = "*FilePath";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string map_file_paths(std::string_view multi, const std::function<std::string(const std::string&)>& map)
{
    std::string out;
    out.reserve(multi.size());
    for (std::size_t start = 0; start < multi.size();) {
        std::size_t end = multi.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = multi.size();
        std::string_view line = multi.substr(start, end - start);
        std::size_t key = 0;
        while (key < line.size() && is_blank(line[key])) ++key;
        // Where the value starts: leading blanks, the nine-character key, then one blank. For "
        // *filepath /a/b", key is 2 and value is 12; the line is 16 long, so "/a/b" is mapped.
        const std::size_t value = key + kFileKey.size() + 1;
        if (line.size() > value && ::strncasecmp(line.data() + key, kFileKey.data(), kFileKey.size()) == 0 &&
            is_blank(line[value - 1])) {
            out.append(line.substr(0, value));
            out.append(map(std::string(line.substr(value))));
        } else {
            out.append(line);
        }
        // A whole run of "\r" and "\n" is copied unchanged, so empty lines and mixed line endings
        // survive.
        std::size_t next = multi.find_first_not_of("\r\n", end);
        if (next == std::string_view::npos) next = multi.size();
        out.append(multi.substr(end, next - end));
        start = next;
    }
    return out;
}

}  // namespace tk::lv2
