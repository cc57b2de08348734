#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loading/giga/giga_chunks.h"
#include "loading/import_report.h"
#include "loading/building/staging.h"

// The steps of a Giga import, each filling its share of the staging set.
namespace tk::giga {

constexpr int kMaxDimensionRegions = 256;
constexpr std::size_t kSampleNameLength = 256;
constexpr std::size_t kExtensionNameLength = 128;
constexpr std::size_t kExtensionEntryBytes = 144;
// Extension files ".gx01" to ".gx99".
constexpr std::uint32_t kMaxExtensionFiles = 99;
// 0xFFFF is the staging region's "no sample", so pools hold fewer.
constexpr std::size_t kMaxSamples = 65535;
// Regions written: well-formed libraries stay far below; damaged ones with
// huge dimension counts are cut here.
constexpr std::size_t kMaxRegions = std::size_t{1} << 18;

// Dimension types; conditions of these kinds carry the same codes.
enum DimensionType : int {
    kDimNone = 0,
    kDimLastController = 127,
    kDimSampleChannel = 128,
    kDimLayer = 129,
    kDimVelocity = 130,
    kDimChannelAftertouch = 131,
    kDimReleaseTrigger = 132,
    kDimKeyswitch = 133,
    kDimRoundRobin = 134,
    kDimRandom = 135,
};

struct LibraryFacts {
    int VersionMajor = 0;  // from "vers"; several rules differ before version 3
    std::string Path;      // of the main file

    bool before_v3() const { return VersionMajor < 3; }
};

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

// Fills presets, layers and regions from "LIST"+"lins". Regions that cannot
// be played as written are left out, each with a note.
void fill_instruments(const Chunk& root, const LibraryFacts& facts, const std::vector<int>& poolToSample,
                      StagingSet& set, ImportReport& report);

}  // namespace tk::giga
