#pragma once

#include <string>
#include <vector>

#include "loading/building/staging.h"
#include "loading/giga/giga_chunks.h"
#include "loading/giga/giga_library.h"
#include "loading/import_report.h"

namespace tk::giga {

// Fills presets, layers and regions from "LIST"+"lins". Regions that cannot
// be played as written are left out, each with a note.
void fill_instruments(const Chunk& root, const LibraryFacts& facts, const std::vector<int>& poolToSample,
                      StagingSet& set, ImportReport& report);

}  // namespace tk::giga
