#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/file_information.h"
#include "loading/import_report.h"
#include "loading/sf2/sf2_importer.h"
#include "platform/files/byte_source.h"

// The SoundFont 2 importer's view of a file: where its chunks lie, the raw
// records of its "pdta" chunk, and what was found wrong on the way.
namespace tk::sf2 {

// Everything but the sample data is read into memory; beyond this the file
// is refused.
constexpr std::int64_t kMaxImageBytes = std::int64_t{1} << 30;
// Bag, generator, instrument and sample references are 16-bit, so records
// past the first 65536 of an array can never be reached; they are not read.
constexpr std::size_t kMaxRecords = 65536;
// 0xFFFF is the staging region's "no sample".
constexpr std::size_t kMaxSamples = 65535;
constexpr std::uint16_t kNoSample = 0xFFFF;
// A list of empty chunks would otherwise cost one read per 8 bytes.
constexpr int kMaxChunksPerList = 4096;
// Steps over zone and generator ranges in each phase of filling the staging
// set. Well-formed files step over each record about once per phase; ranges
// that overlap could otherwise cost billions of steps.
constexpr long long kMaxRangeSteps = 1 << 22;
// Layer and region list entries written: one per byte of the file, at least
// the first and at most the second of these...
constexpr long long kMinListEntries = 1 << 16;
constexpr long long kMaxListEntries = 1 << 22;
// ...and zones played by presets, one per 16 bytes of the file, so that a
// small file cannot make the conversion build billions of zones.
constexpr long long kMinPlayedZones = 1 << 16;
constexpr long long kMaxPlayedZones = 1 << 22;

enum RecordChunk { kPhdr, kPbag, kPgen, kInst, kIbag, kIgen, kShdr, kRecordChunkCount };

struct RecordChunkKind {
    const char* Id;
    std::uint32_t RecordBytes;
};
constexpr RecordChunkKind kRecordChunks[kRecordChunkCount] = {
    {"phdr", 38}, {"pbag", 4}, {"pgen", 4}, {"inst", 22}, {"ibag", 4}, {"igen", 4}, {"shdr", 46},
};

struct ChunkSpan {
    std::int64_t Offset = -1;  // of the body
    std::uint32_t Size = 0;

    bool found() const { return Offset >= 0; }
};

struct FileLayout {
    std::int64_t FileSize = 0;
    ChunkSpan Records[kRecordChunkCount];
    ChunkSpan SampleData;  // the "smpl" body: 16-bit little-endian mono frames
    FileInformation Info;
};

struct Generator {
    std::uint16_t Oper = 0;
    std::uint16_t Amount = 0;

    std::int16_t signed_amount() const { return static_cast<std::int16_t>(Amount); }
};

struct PresetHeader {
    std::string Name;
    std::uint16_t Program = 0;
    std::uint16_t Bank = 0;
    std::uint16_t BagIndex = 0;
};

struct InstrumentHeader {
    std::string Name;
    std::uint16_t BagIndex = 0;
};

struct SampleHeader {
    std::string Name;
    std::uint32_t Start = 0, End = 0;
    std::uint32_t LoopStart = 0, LoopEnd = 0;
    std::uint32_t Rate = 0;
    std::uint8_t OriginalPitch = 60;
    std::int8_t Correction = 0;
    std::uint16_t Link = 0;
    std::uint16_t Type = 0;
};

// The "pdta" arrays as stored, each with its terminal record where the file
// has one: item k's children run from its index to item k + 1's.
struct Hydra {
    std::vector<PresetHeader> Presets;
    std::vector<std::uint16_t> PresetBags;  // first generator of each preset zone
    std::vector<Generator> PresetGens;
    std::vector<InstrumentHeader> Instruments;
    std::vector<std::uint16_t> InstrumentBags;
    std::vector<Generator> InstrumentGens;
    std::vector<SampleHeader> Samples;
};

// Items of an array read with its terminal record.
template <class T>
std::size_t item_count(const std::vector<T>& records)
{
    return records.empty() ? 0 : records.size() - 1;
}

}  // namespace tk::sf2
