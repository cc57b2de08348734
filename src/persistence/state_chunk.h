#pragma once

#include <cstddef>

namespace tk {

struct EngineState;
struct MultiDocument;
namespace platform {
class UserPrompts;
}

// [user-interface thread] The plug-in state as the host stores it: the multi
// text with source paths, no header, no terminating zero. Returns its length;
// `data` points into `document.Text` until the document is written again.
std::size_t get_state_chunk(MultiDocument& document, const EngineState& engine, const char*& data);

// [user-interface thread] Restores a chunk: the first `size` bytes of `data`,
// or fewer when a zero byte comes first. Every part is emptied, the text is
// parsed and the instruments loaded (missing files go to the missing-files
// prompt), and the current multi path is cleared. `editorShowing` lets the
// loaders show progress. True when parts stayed unresolved.
bool restore_state_chunk(MultiDocument& document, EngineState& engine, const char* data, std::size_t size,
                         platform::UserPrompts& prompts, bool editorShowing);

}  // namespace tk
