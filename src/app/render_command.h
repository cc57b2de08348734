#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tk {

// `tonekeeper render [...] SONG.mid`: plays a Standard MIDI File through a plug-in
// object set up from a multi or one instrument file and writes a WAV file. Prints a
// summary line on `out`; returns the exit status, 1 with a message on `err` when
// nothing could be rendered.
int run_render(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tk
