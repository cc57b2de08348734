#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "loading/import_report.h"
#include "platform/files/byte_source.h"

// The Emulator X importer's view of a bank file: the whole file in memory,
// read with big-endian accessors that give zero past its end, and the
// records its table of contents and preset chunks yield.
namespace tk::exb {

// Banks hold parameters only (the frames are in the sample pool); larger files are refused.
constexpr std::int64_t kMaxBankBytes = std::int64_t{256} << 20;
// A table-of-contents entry of a preset or sample list: header and body.
constexpr std::int64_t kTocEntryStep = 8 + 70;
// Voices kept beyond the count a preset declares.
constexpr std::size_t kSpareVoices = 16;
constexpr std::size_t kMaxZonesPerVoice = 300;
constexpr int kInitialControllers = 16;
constexpr std::uint8_t kControllerUnset = 255;

// Chunk scans of one bank cover at most this many bytes together (a preset or
// voice is scanned once per use, and links reuse them): a small file cannot
// make the importer walk for hours.
std::int64_t scan_budget(std::int64_t fileSize);

class Bank {
public:
    explicit Bank(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }
    bool holds(std::int64_t at, std::int64_t count) const { return at >= 0 && count >= 0 && at <= size() - count; }
    std::uint8_t u8(std::int64_t at) const { return holds(at, 1) ? bytes_[static_cast<std::size_t>(at)] : 0; }
    std::int8_t s8(std::int64_t at) const { return static_cast<std::int8_t>(u8(at)); }
    std::uint16_t be16(std::int64_t at) const;
    std::uint32_t be32(std::int64_t at) const;
    std::uint32_t le32(std::int64_t at) const;
    // A big-endian float; anything not finite reads as 0.
    float bef(std::int64_t at) const;
    bool id_is(std::int64_t at, const char (&id)[5]) const;
    // Up to `chars` UTF-16 little-endian units as UTF-8, to the first zero.
    std::string utf16(std::int64_t at, int chars) const;

private:
    std::vector<std::uint8_t> bytes_;
};

// One chunk header: 4-character id, big-endian length.
struct Chunk {
    std::int64_t At = 0;
    std::uint32_t Length = 0;
    std::int64_t body() const { return At + 8; }
    std::int64_t end() const { return At + 8 + static_cast<std::int64_t>(Length); }
};
inline Chunk chunk_at(const Bank& bank, std::int64_t at) { return {at, bank.be32(at + 4)}; }

struct VoiceRecord {
    std::int64_t At = 0;  // of its "E5V1" chunk
    std::vector<std::int64_t> Zones;  // positions of its "Zhdr" chunks
    bool Linked = false;
    int LinkedPreset = 0;  // position among the bank's presets
};

struct PresetRecord {
    std::int64_t At = 0;
    int Bank = 0, Program = 0;
    std::string Name;
    int Transpose = 0;
    float Volume = 0;  // dB
    std::array<std::uint8_t, kInitialControllers> Controllers{};
    std::vector<VoiceRecord> Voices;
};

struct SampleListEntry {
    std::int64_t At = 0;
    std::uint16_t Id = 0;
    std::int32_t Number = 0;
};

struct BankContents {
    std::vector<PresetRecord> Presets;
    std::vector<SampleListEntry> Samples;
};

// A preset name as stored: 31 UTF-16 characters at byte 22 of its chunk, trailing blanks removed.
std::string preset_name(const Bank& bank, std::int64_t presetAt);

// An "E5P1" (preset) or "E5SL"/"EXSL" (sample list) entry of the table of contents.
struct TocEntry {
    bool Preset = false;
    std::int64_t At = 0;
    std::uint32_t Length = 0;  // a preset entry: the length of the preset chunk
    std::int64_t Target = 0;   // file offset of the preset or sample-list chunk
    std::uint16_t Number = 0;  // a sample-list entry: the sample id
};

// The preset and sample-list entries of the table of contents, in file
// order. A table cut short is noted in `report` when given.
std::vector<TocEntry> read_toc(const platform::ByteSource& file, ImportReport* report);

// Takes `bytes` from the scan budget; false (with a note) when it is spent.
bool spend_scan(std::int64_t& budget, std::int64_t bytes, ImportReport& report);

// Reads the presets and the sample list. Damage is noted; what is whole is kept.
BankContents read_bank(const Bank& bank, ImportReport& report, std::int64_t& budget);

}  // namespace tk::exb
