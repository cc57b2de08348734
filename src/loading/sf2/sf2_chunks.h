#pragma once

#include "loading/sf2/sf2_hydra.h"

namespace tk::sf2 {

// Finds the chunks; with `readInfo` also the "INFO" texts. A record chunk
// that ends in part of a record is cut to its whole records. False, with the
// refusal in `report`, when the file's structure cannot be trusted.
bool scan_layout(const platform::ByteSource& file, FileLayout& layout, ImportReport& report, bool readInfo);

// Reads the record arrays selected by `which` (bits 1 << RecordChunk).
bool read_hydra(const platform::ByteSource& file, const FileLayout& layout, unsigned which, Hydra& hydra,
                ImportReport& report);
constexpr unsigned kAllRecordChunks = (1u << kRecordChunkCount) - 1;

}  // namespace tk::sf2
