#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/byte_source.h"

// The chunk walks of RIFF and AIFF files. They gather what the chunks say,
// checked only as far as reading them safely needs; the callers judge it.
namespace tk::audio_chunks {

// Chunk bodies are read into a buffer of this size; the rest of a larger
// chunk is skipped.
constexpr std::size_t kBodyBufferBytes = 2048;
// A file of nothing but empty chunks would otherwise cost one read per 8 bytes.
constexpr int kMaxChunks = 65536;
constexpr int kMaxMarkers = 250;

struct ChunkHeader {
    char Id[4] = {};
    std::uint32_t Size = 0;
    std::int64_t Offset = 0;  // of the 8-byte header

    std::int64_t body() const { return Offset + 8; }
    bool is(const char (&id)[5]) const { return Id[0] == id[0] && Id[1] == id[1] && Id[2] == id[2] && Id[3] == id[3]; }
};

// The start of a chunk body, as far as it was there.
struct ChunkBody {
    std::array<std::uint8_t, kBodyBufferBytes> Bytes{};
    std::size_t Count = 0;
    bool BigEndian = false;

    bool has(std::size_t at, std::size_t n) const { return at <= Count && n <= Count - at; }
    std::uint8_t u8(std::size_t at) const { return has(at, 1) ? Bytes[at] : 0; }
    std::uint16_t u16(std::size_t at) const;
    std::uint32_t u32(std::size_t at) const;
};

ChunkBody read_body(const platform::ByteSource& source, const ChunkHeader& header, bool bigEndian);

enum class ChunkStep {
    Over,  // on to the chunk after this one
    Into,  // a list: its 4-byte type is skipped and its sub-chunks follow as if top-level
};

struct Marker {
    std::uint16_t Id = 0;
    std::uint32_t Position = 0;
};

struct ChunkFacts {
    std::int64_t FileSize = 0;
    std::vector<std::string> Notes;  // damage the walk worked around
    std::string StoppedBy;           // a chunk that ran past the end of the file
    std::int64_t StoppedAt = -1;     // its header offset

    // RIFF "fmt "
    bool HaveFormat = false;
    std::size_t FormatBytes = 0;
    std::uint16_t FormatTag = 0;
    std::uint16_t Channels = 0;
    std::uint32_t Rate = 0;
    std::uint16_t Bits = 0;
    std::uint16_t ValidBits = 0;  // WAVE_FORMAT_EXTENSIBLE only; for information
    bool SubFormatKnown = false;  // the GUID is one of the KSDATAFORMAT_SUBTYPE family
    std::uint32_t SubFormat = 0;  // its leading format code when known

    // RIFF "data"
    bool HaveData = false;
    std::int64_t DataHeaderAt = 0;
    std::int64_t DataOffset = 0;
    std::uint32_t DataSize = 0;

    // RIFF "smpl"
    std::uint32_t LoopCount = 0;
    bool LoopRead = false;  // the first loop record was all there
    std::uint32_t LoopStart = 0;
    std::uint32_t LoopEnd = 0;  // inclusive
    std::uint32_t UnityNote = 60;

    // AIFF "COMM"
    bool HaveCommon = false;
    std::size_t CommonBytes = 0;
    std::uint16_t CommonChannels = 0;
    std::uint32_t FrameCount = 0;
    std::uint16_t SampleSize = 0;
    double CommonRate = 0;
    char Compression[4] = {'N', 'O', 'N', 'E'};

    // AIFF "SSND"
    bool HaveSound = false;
    std::int64_t SoundHeaderAt = 0;
    std::int64_t SoundDataOffset = 0;  // after the offset and block size fields, plus the offset
    std::int64_t SoundDataBytes = 0;   // what the chunk holds from there on

    // AIFF "INST" and "MARK"
    bool HaveInstrument = false;
    std::uint8_t BaseNote = 60;
    std::uint16_t PlayMode = 0;
    std::uint16_t BeginMarker = 0;
    std::uint16_t EndMarker = 0;
    std::vector<Marker> Markers;
};

using ChunkVisitor = std::function<ChunkStep(const ChunkHeader&)>;

// Visits the chunk headers from offset 12 until fewer than 8 bytes remain, a
// chunk runs past the end of the file (recorded in `facts`) or kMaxChunks
// were met. Odd-sized chunks are followed by a pad byte; a writer that left it
// out is recognised and followed.
void walk_chunks(const platform::ByteSource& source, bool bigEndian, ChunkFacts& facts, const ChunkVisitor& visit);

// A chunk id fit for a one-line message: unprintable bytes become '?'.
std::string shown_id(const char (&id)[4]);

}  // namespace tk::audio_chunks
