#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/byte_source.h"

// Compressed audio streams (FLAC, Ogg Vorbis, Ogg Opus) as sample frames.
// The codecs are libsndfile's; this side checks every count it hands back
// and caps what a stream may decode to.
namespace tk {

enum class EncodedKind { None, Flac, OggVorbis, OggOpus, Ogg };

// Any stream decodes to at most this many frames (25 minutes at 44.1 kHz).
constexpr std::int64_t kMaxDecodedFrames = std::int64_t{1} << 26;
// A stream may decode to this many frames more than it states; beyond that
// the rest is cut off.
constexpr std::int64_t kDecodedFramesSlack = 4096;

// The kind of stream that starts with `head` (the first bytes of the data;
// 40 are enough to tell Vorbis from Opus).
EncodedKind encoded_kind(const std::uint8_t* head, std::size_t size);
const char* encoded_kind_name(EncodedKind kind);

// What a stream's header says.
struct EncodedFacts {
    int Channels = 0;
    double Rate = 0;
    int Bits = 16;                  // of the decoded frames: 16, or 24 for FLAC of more than 16 bits
    std::int64_t StatedFrames = 0;  // 0 when the stream does not say
};

// The `length` bytes at `offset` of `source` as one stream.
struct EncodedSlice {
    const platform::ByteSource* Source = nullptr;
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
};

// Reads the header only. False with `why` when the bytes are no stream that
// can be decoded, or it has no channels, more than two, or no usable rate.
bool probe_encoded(const EncodedSlice& slice, EncodedFacts& facts, std::string& why);

struct DecodedFrames {
    EncodedFacts Facts;
    std::int64_t FrameCount = 0;
    std::vector<std::uint8_t> Bytes;  // little-endian, interleaved, Facts.Bits wide
    bool Cut = false;                 // the stream went on past its stated length or the cap
};

// [any thread] Decodes the whole stream. A stream that breaks off keeps the
// frames decoded before the break. False with `why` when it cannot be
// opened or yields no frame at all.
bool decode_encoded(const EncodedSlice& slice, DecodedFrames& out, std::string& why);

}  // namespace tk
