#pragma once

namespace tk {

struct EngineState;
struct MultiDocument;

// The version every written multi carries.
constexpr int kMultiVersion = 645;

// [user-interface thread] Replaces `document.Text` with the multi text of the
// engine's globals and sixteen parts, lines ended by CR LF. In archive mode a
// part names its instrument's ArchivePath instead of its source path.
void write_multi(MultiDocument& document, const EngineState& engine, bool archiveMode);

}  // namespace tk
