#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tk {

extern const char* const kConvertUsage;

// `tonekeeper convert IN OUT.bank [--preset N]`: loads any instrument file
// (every preset, or only preset N) and writes it as a native bank, showing
// progress on a terminal. Prints a summary line on `out`; returns the exit
// status, 1 with one line on `err` when nothing could be written.
int run_convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tk
