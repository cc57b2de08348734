#pragma once

#include <string>
#include <vector>

namespace tk {

struct EngineState;
struct MultiDocument;

// The multi text of a multi file, its resampling quality set to `quality` when that is
// 0..2. Empty with `problem` set when the file cannot be read.
std::string multi_from_file(const std::string& path, int quality, std::string& problem);

// The multi text that plays one instrument file (`preset` -1: every preset as a bank).
// Empty with `problem` set when the file would load nothing.
std::string multi_for_instrument(const std::string& instrumentPath, int preset, int quality, std::string& problem);

// One line on an instrument file that loads but played nothing on a song's
// notes: which preset, and the first thing its load reported.
std::string silent_instrument_reason(const std::string& instrumentPath, int preset);

// After a multi was loaded: one line for each part whose instrument file gave nothing,
// saying which part, which file and why ("part 3: cannot open x.sf2: ...").
std::vector<std::string> parts_not_loaded_lines(const MultiDocument& document, const EngineState& engine);

// After a multi was loaded: one line for each part whose file loaded but holds no preset of
// the name the multi gives, so another one plays.
std::vector<std::string> presets_not_found_lines(const MultiDocument& document, const EngineState& engine);

}  // namespace tk
