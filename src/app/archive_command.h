#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tk {

extern const char* const kArchiveUsage;

// `tonekeeper archive MULTI.spf OUTDIR`: loads the multi and writes it as a
// self-contained archive: the folder OUTDIR (numbered "(n)" when it exists)
// with every instrument as a native bank and OUTDIR's name + ".spf" naming
// them. Prints a summary line on `out`; returns the exit status, 1 with one
// line on `err` when no archive could be written.
int run_archive(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tk
