#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loading/building/staging.h"
#include "loading/exb/exb_bank.h"
#include "loading/import_report.h"
#include "platform/files/byte_source.h"

// The ".ebl" files of a bank's "SamplePool" folder: one file per sample,
// holding a small header and the frames of one channel after the other.
namespace tk::exb {

// Bytes of an ".ebl" header that are read; the parameter block must lie inside them.
constexpr int kEblHeaderBytes = 304;
constexpr std::int64_t kEblFirstChannelAt = 292;

// Where one channel's frames lie and where its loop is.
struct EblChannel {
    std::int64_t DataOffset = 0;
    std::int64_t DataLength = 0;  // bytes
    std::int64_t LoopStart = 0, LoopEnd = 0;  // frames, or bytes when the sample width is 0
};

struct EblHeader {
    std::string Name;
    int Rate = 44100;
    int BytesPerSample = 2;  // as stored: 4 float, 3 24-bit, anything else 16-bit
    bool Stereo = false;
    bool Loops = false;
    EblChannel Channels[2];
};

// Reads the header of an ".ebl" file. False, with the reason in `problem`,
// when its parameter block lies outside the header; the name is read even then.
bool read_ebl_header(const platform::ByteSource& file, EblHeader& header, std::string& problem);

// "<base>SL<number>.ebl", the number with at least three digits.
std::string pool_file_name(const std::string& bankBase, std::int32_t number);

// One staging sample per sample-list entry (two for a stereo file), in table
// order, with the sample id of each in `ids`. Missing or damaged files are
// noted and keep the defaults.
void add_pool_samples(const std::vector<SampleListEntry>& entries, const std::string& bankPath, StagingSet& set,
                      std::vector<std::uint16_t>& ids, ImportReport& report);

}  // namespace tk::exb
