#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loading/building/staging.h"
#include "loading/giga/giga_chunks.h"
#include "loading/giga/giga_library.h"
#include "loading/import_report.h"

namespace tk::giga {

// One wave of the pool table: extension file number (0 the main file) and the
// offset of its "LIST"+"wave" from the start of that file's wave pool.
struct PoolEntry {
    std::uint32_t File = 0;
    std::uint32_t Offset = 0;
};

// The pool table; both the 32-bit form (offsets only) and the form with file
// numbers are read.
std::vector<PoolEntry> read_pool_table(const Chunk& root);

// Fills `set.Samples` from the wave pool of the main file and, when the pool
// table names any, of the extension files. Returns for each pool index its
// staging sample, or -1. Files that could not be opened are listed in
// `missing`; those that cannot be read are noted in `report`.
std::vector<int> fill_samples(const Chunk& root, const LibraryFacts& facts, StagingSet& set,
                              std::vector<std::string>& missing, ImportReport& report);

}  // namespace tk::giga
