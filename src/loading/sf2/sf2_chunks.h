#pragma once

#include "loading/sf2/sf2_hydra.h"

namespace tk::sf2 {

// Finds the chunks; with `readInfo` also the "INFO" texts. False with
// `findings.Fatal` set when the file's structure cannot be trusted.
bool scan_layout(const platform::ByteSource& file, FileLayout& layout, Findings& findings, bool readInfo);

// Reads the record arrays selected by `which` (bits 1 << RecordChunk).
bool read_hydra(const platform::ByteSource& file, const FileLayout& layout, unsigned which, Hydra& hydra,
                Findings& findings);
constexpr unsigned kAllRecordChunks = (1u << kRecordChunkCount) - 1;

}  // namespace tk::sf2
