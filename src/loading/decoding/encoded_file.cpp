/*
 * Identifies a compressed audio file and reads its loop points. encoded_file_kind sniffs the first
 * bytes. read_encoded_file then probes the whole file as one stream through encoded_audio, and for
 * FLAC alone walks the metadata blocks for a sampler chunk inside an application block or loop
 * tags in the comment block. A loop that is empty, reversed or runs past the frames is dropped at
 * the end.
 */
#include "loading/decoding/encoded_file.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace tk {

namespace {

// Enough to find the codec's name in the first Ogg page.
constexpr std::size_t kHeadBytes = 64;
// Metadata blocks read before giving up on finding a loop.
constexpr int kMaxFlacBlocks = 64;
// Larger blocks (pictures, padding) are skipped unread.
constexpr std::uint32_t kMaxReadBlockBytes = 1 << 16;

enum FlacBlock { kFlacApplication = 2, kFlacComment = 4 };

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A "smpl" chunk kept by the encoder in an application block named "riff".
void read_sampler_chunk(const std::vector<std::uint8_t>& block, EncodedFileInfo& info)
{
    // Needs the 4-byte block id, the 8-byte chunk header and the 36-byte fixed part of the body.
    if (block.size() < 4 + 8 + 36 || std::memcmp(block.data(), "riff", 4) != 0 ||
        std::memcmp(block.data() + 4, "smpl", 4) != 0)
        return;
    const std::uint8_t* body = block.data() + 12;
    // The body size comes from the chunk's own length field but never exceeds what the block
    // holds.
    const std::size_t bodyBytes = std::min<std::size_t>(le32(block.data() + 8), block.size() - 12);
    // The root key is set even when no loop follows, and is capped at 127.
    info.RootKey = static_cast<int>(std::min<std::uint32_t>(le32(body + 12), 127));
    // A nonzero loop count is required, along with one 24-byte loop record after the fixed part.
    if (le32(body + 28) == 0 || bodyBytes < 36 + 24) return;
    info.HasLoop = true;
    info.LoopStart = le32(body + 36 + 8);
    // The stored end is inclusive and LoopEnd is exclusive: a stored 999 becomes 1000.
    info.LoopEnd = static_cast<std::int64_t>(le32(body + 36 + 12)) + 1;
}

bool number_after(std::string_view comment, std::string_view key, std::int64_t& value)
{
    // The key must be followed directly by '='. The comment's letters are upper-cased before
    // comparing, so "loopstart=" matches too.
    if (comment.size() <= key.size() || comment[key.size()] != '=') return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(comment[i])) != key[i]) return false;
    // At most 12 characters are parsed, and strtoll stops at the first non-digit. No digits or a
    // negative value is rejected: "LOOPSTART=4410" gives 4410.
    const std::string digits(comment.substr(key.size() + 1, 12));
    char* end = nullptr;
    const long long v = std::strtoll(digits.c_str(), &end, 10);
    if (end == digits.c_str() || v < 0) return false;
    value = v;
    return true;
}

// LOOPSTART with LOOPLENGTH or LOOPEND in the comment block.
void read_loop_comments(const std::vector<std::uint8_t>& block, EncodedFileInfo& info)
{
    std::size_t at = 0;
    auto take = [&](std::uint32_t& n) {
        // Refuses when fewer than 4 bytes remain, leaving `at` unchanged.
        if (block.size() - at < 4) return false;
        n = le32(block.data() + at);
        at += 4;
        return true;
    };
    std::uint32_t vendor = 0, count = 0;
    // The vendor length is checked against what remains before it is skipped.
    if (!take(vendor) || vendor > block.size() - at) return;
    at += vendor;
    if (!take(count)) return;
    std::int64_t start = -1, length = -1, end = -1;
    for (std::uint32_t c = 0; c < count; ++c) {
        std::uint32_t n = 0;
        if (!take(n) || n > block.size() - at) return;
        const std::string_view comment(reinterpret_cast<const char*>(block.data() + at), n);
        at += n;
        // Each comment sets at most one key. A later comment with the same key overwrites the
        // earlier value.
        number_after(comment, "LOOPSTART", start) || number_after(comment, "LOOPLENGTH", length) ||
            number_after(comment, "LOOPEND", end);
    }
    // Needs a start plus either a positive length or an end beyond the start. A length wins over
    // an end: start 100 with length 50 gives end 150.
    if (start < 0 || (length <= 0 && end <= start)) return;
    info.HasLoop = true;
    info.LoopStart = start;
    info.LoopEnd = length > 0 ? start + length : end;
}

void read_flac_loop(const platform::ByteSource& source, EncodedFileInfo& info)
{
    // Starts past the 4-byte "fLaC" magic.
    std::int64_t at = 4;
    for (int b = 0; b < kMaxFlacBlocks; ++b) {
        std::uint8_t header[4];
        if (!source.read_exact(at, header, sizeof header)) return;
        // The low 7 bits give the block type and the top bit marks the last block. The next three
        // bytes give the length, big-endian.
        const int type = header[0] & 0x7F;
        const std::uint32_t bytes =
            static_cast<std::uint32_t>(header[1]) << 16 | static_cast<std::uint32_t>(header[2]) << 8 | header[3];
        at += 4;
        // Oversized blocks are skipped by their length without being read.
        if ((type == kFlacApplication || type == kFlacComment) && bytes <= kMaxReadBlockBytes) {
            std::vector<std::uint8_t> block(bytes);
            if (!source.read_exact(at, block.data(), block.size())) return;
            if (type == kFlacApplication)
                read_sampler_chunk(block, info);
            else if (!info.HasLoop)
                read_loop_comments(block, info);
        }
        at += bytes;
        if (header[0] & 0x80) return;  // the last block
    }
}

}  // namespace

EncodedKind encoded_file_kind(const platform::ByteSource& source)
{
    std::uint8_t head[kHeadBytes] = {};
    const std::size_t got = source.read_at(0, head, sizeof head);
    return encoded_kind(head, got);
}

bool read_encoded_file(const platform::ByteSource& source, EncodedFileInfo& info, std::string& why)
{
    info = EncodedFileInfo{};
    info.Kind = encoded_file_kind(source);
    info.Bytes = source.size();
    if (info.Kind == EncodedKind::None) {
        why = "it is no FLAC, Ogg Vorbis or Opus file";
        return false;
    }
    // The whole file is probed as one stream starting at offset 0.
    if (!probe_encoded({&source, 0, info.Bytes}, info.Facts, why)) return false;
    if (info.Kind == EncodedKind::Flac) read_flac_loop(source, info);
    // Without a stated length, loop points are checked against the decoding cap instead.
    const std::int64_t frames = info.Facts.StatedFrames > 0 ? info.Facts.StatedFrames : kMaxDecodedFrames;
    // A loop that is empty, reversed or ends past the frames is dropped, but the file is still
    // accepted.
    if (info.HasLoop && (info.LoopStart >= info.LoopEnd || info.LoopEnd > frames)) info.HasLoop = false;
    return true;
}

}  // namespace tk
