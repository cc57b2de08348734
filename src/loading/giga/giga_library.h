#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loading/building/staging.h"
#include "loading/giga/giga_chunks.h"
#include "loading/import_report.h"

// What the steps of a Giga import share: limits, dimension types, library facts.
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

}  // namespace tk::giga
