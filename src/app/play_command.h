#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tk {

extern const char* const kPlayUsage;

// `tonekeeper play`: the standalone program. Without a display it plays headless until
// SIGINT or SIGTERM.
int run_play(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tk
