/*
 * Tests the compressed-audio decoder on FLAC, Ogg Vorbis and Ogg Opus streams produced by the
 * fixtures. Each codec case is detected from a short head of the stream, decoded to interleaved
 * little-endian PCM, and compared with the source tone within a per-codec error bound. Damaged or
 * unreadable streams must be refused with a reason or cut short, and a FLAC header's stated length
 * bounds how far decoding runs. read_encoded_file must take loop points and a root key from FLAC
 * comments or a kept sampler chunk.
 */
#include "loading/decoding/encoded_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "loading/decoding/encoded_file.h"
#include "loading/decoding/encoded_fixtures.h"

namespace tk {
namespace {

using test::Codec;

struct CodecCase {
    const char* Name;
    Codec Kind;
    int Channels;
    int Rate;
    EncodedKind Detected;
    int Bits;
    int MaxError;  // largest difference from the source, in 16-bit steps
};

std::ostream& operator<<(std::ostream& os, const CodecCase& c) { return os << c.Name; }

class Codecs : public ::testing::TestWithParam<CodecCase> {};

// Reads one value on the 16-bit scale: 16-bit data as two little-endian bytes, and 24-bit data by
// its upper two bytes with the lowest dropped, so both formats compare with the 16-bit source.
int sample16(const DecodedFrames& d, std::size_t index)
{
    if (d.Facts.Bits == 16) return static_cast<std::int16_t>(d.Bytes[2 * index] | d.Bytes[2 * index + 1] << 8);
    return static_cast<std::int16_t>(d.Bytes[3 * index + 1] | d.Bytes[3 * index + 2] << 8);
}

TEST_P(Codecs, DecodeToTheSourceFramesWithinTheCodecsError)
{
    const CodecCase& c = GetParam();
    const int frames = 20000;
    const std::vector<short> source = test::tone(frames, c.Channels);
    const test::Stream stream = test::encode(c.Kind, source, c.Channels, c.Rate);
    ASSERT_FALSE(stream.empty());
    // Detection needs no more than the first 64 bytes of the stream.
    EXPECT_EQ(encoded_kind(stream.data(), std::min<std::size_t>(stream.size(), 64)), c.Detected);

    platform::MemorySource bytes(stream);
    DecodedFrames decoded;
    std::string why;
    // The span covers the whole memory source, from offset 0 for its full size.
    ASSERT_TRUE(decode_encoded({&bytes, 0, bytes.size()}, decoded, why)) << why;
    EXPECT_EQ(decoded.Facts.Channels, c.Channels);
    EXPECT_EQ(decoded.Facts.Bits, c.Bits);
    EXPECT_EQ(decoded.Facts.Rate, c.Rate);
    EXPECT_EQ(decoded.FrameCount, frames);
    EXPECT_FALSE(decoded.Cut);
    // The byte count is frames × channels × bits / 8; for Flac24Stereo that is 20000 × 2 × 24 / 8
    // = 120000.
    ASSERT_EQ(decoded.Bytes.size(), static_cast<std::size_t>(frames * c.Channels * c.Bits / 8));
    int worst = 0;
    // The lossy codecs' first and last milliseconds settle; the middle must match.
    for (int i = 1000 * c.Channels; i < (frames - 1000) * c.Channels; ++i)
        worst = std::max(
            worst, std::abs(sample16(decoded, static_cast<std::size_t>(i)) - source[static_cast<std::size_t>(i)]));
    EXPECT_LE(worst, c.MaxError);
}

INSTANTIATE_TEST_SUITE_P(
    EveryCodec, Codecs,
    ::testing::Values(CodecCase{"Flac16Mono", Codec::Flac16, 1, 44100, EncodedKind::Flac, 16, 0},
                      CodecCase{"Flac24Stereo", Codec::Flac24, 2, 48000, EncodedKind::Flac, 24, 0},
                      CodecCase{"VorbisMono", Codec::Vorbis, 1, 44100, EncodedKind::OggVorbis, 16, 400},
                      CodecCase{"VorbisStereo", Codec::Vorbis, 2, 22050, EncodedKind::OggVorbis, 16, 400},
                      CodecCase{"OpusStereo", Codec::Opus, 2, 48000, EncodedKind::OggOpus, 16, 1200}),
    [](const auto& test) { return std::string(test.param.Name); });

// Damaged streams: each gives a clear refusal or the frames before the damage, never more.
TEST(EncodedStreams, DamageIsRefusedOrCutShort)
{
    const std::vector<short> source = test::tone(30000, 1);
    for (Codec codec : {Codec::Flac16, Codec::Vorbis}) {
        const test::Stream whole = test::encode(codec, source, 1, 44100);
        // Each codec gets three kinds of damage: the first half only, 200 bytes flipped starting a
        // third of the way in, and the first 60 bytes only.
        test::Stream truncated(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
        test::Stream scrambled = whole;
        for (std::size_t i = whole.size() / 3; i < whole.size() / 3 + 200; ++i) scrambled[i] ^= 0x5A;
        test::Stream headerOnly(whole.begin(), whole.begin() + 60);
        for (const test::Stream* damaged : {&truncated, &scrambled, &headerOnly}) {
            platform::MemorySource bytes(*damaged);
            DecodedFrames decoded;
            std::string why;
            // A damaged stream may yield what came before the damage, capped at the source length
            // plus kDecodedFramesSlack, or be refused with a reason.
            if (decode_encoded({&bytes, 0, bytes.size()}, decoded, why))
                EXPECT_LE(decoded.FrameCount, 30000 + kDecodedFramesSlack);
            else
                EXPECT_FALSE(why.empty());
        }
    }
    const test::Stream garbage(5000, 0x4F);
    platform::MemorySource bytes(garbage);
    DecodedFrames decoded;
    std::string why;
    EXPECT_FALSE(decode_encoded({&bytes, 0, bytes.size()}, decoded, why));
    EXPECT_EQ(why, "it is no stream that can be decoded");
    // Offset 4000 plus length 2000 ends at 6000, past the 5000-byte buffer, so this span is
    // refused with its own message.
    EXPECT_FALSE(decode_encoded({&bytes, 4000, 2000}, decoded, why));
    EXPECT_EQ(why, "its compressed data lie outside the file");
}

// A FLAC header that states far fewer frames than the stream holds.
TEST(EncodedStreams, DecodingStopsShortlyAfterTheStatedLength)
{
    test::Stream stream = test::encode(Codec::Flac16, test::tone(40000, 1), 1, 44100);
    // STREAMINFO's 36-bit total sample count: the low 4 bits of body byte 13 and bytes 14..17.
    const std::size_t body = 8;
    // Clearing the low four bits zeroes the count's high bits, so bytes 14 to 17, written
    // big-endian, alone set the count to 1000.
    stream[body + 13] &= 0xF0;
    const std::uint32_t stated = 1000;
    for (int i = 0; i < 4; ++i)
        stream[body + 14 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(stated >> (24 - 8 * i));
    platform::MemorySource bytes(stream);
    DecodedFrames decoded;
    std::string why;
    ASSERT_TRUE(decode_encoded({&bytes, 0, bytes.size()}, decoded, why)) << why;
    EXPECT_LE(decoded.FrameCount, stated + kDecodedFramesSlack);
    // The decoder stops within kDecodedFramesSlack of the stated 1000 frames, although 40000
    // frames were encoded.
    EXPECT_GE(decoded.FrameCount, stated);
}

// A FLAC comment block: a vendor text, then the comments, each after its length.
test::Stream comment_block(const std::vector<std::string>& comments)
{
    std::string b;
    // Lengths and the count are written as 32-bit little-endian values, low byte first.
    auto put32 = [&b](std::size_t v) {
        for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
    };
    put32(3);
    b += "tk!";
    put32(comments.size());
    for (const std::string& c : comments) {
        put32(c.size());
        b += c;
    }
    return test::Stream(b.begin(), b.end());
}

TEST(EncodedFiles, FlacLoopsFromCommentsOrAKeptSamplerChunk)
{
    const test::Stream plain = test::encode(Codec::Flac16, test::tone(10000, 1), 1, 44100);
    // A sampler chunk with a 60-byte body follows a twelve-byte header and is filled in at the
    // offsets noted below.
    test::Stream smpl{'r', 'i', 'f', 'f', 's', 'm', 'p', 'l', 60, 0, 0, 0};
    smpl.resize(12 + 60, 0);
    smpl[12 + 12] = 64;                          // unity note
    smpl[12 + 28] = 1;                           // one loop
    smpl[12 + 44] = 0xE8, smpl[12 + 45] = 0x03;  // start 1000
    smpl[12 + 48] = 0x0F, smpl[12 + 49] = 0x27;  // end 9999, inclusive

    // Each case gives the expected loop per file; a RootKey of -1 means no root key was found.
    struct Case {
        const char* Name;
        test::Stream File;
        bool HasLoop;
        std::int64_t Start, End;
        int RootKey;
    } cases[] = {
        {"no loop", plain, false, 0, 0, -1},
        {"LOOPSTART and LOOPLENGTH",
         test::with_flac_block(plain, 4, comment_block({"loopstart=200", "LOOPLENGTH=300"})), true, 200, 500, -1},
        {"LOOPSTART and LOOPEND", test::with_flac_block(plain, 4, comment_block({"LOOPSTART=10", "LOOPEND=90"})), true,
         10, 90, -1},
        {"loop past the end", test::with_flac_block(plain, 4, comment_block({"LOOPSTART=10", "LOOPEND=10001"})), false,
         0, 0, -1},
        {"sampler chunk", test::with_flac_block(plain, 2, smpl), true, 1000, 10000, 64},
        {"cut comment block", test::with_flac_block(plain, 4, test::Stream{200, 0, 0, 0, 1}), false, 0, 0, -1},
    };
    // Comment keys match whatever their case, and LOOPLENGTH 300 from 200 ends the loop at 500.
    // LOOPEND is taken as given, but an end of 10001, beyond the 10000 frames, drops the loop. The
    // sampler chunk's inclusive end of 9999 becomes 10000 and its unity note 64 becomes the root
    // key. A block claiming 200 vendor bytes but holding one yields no loop without failing the
    // read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        platform::MemorySource bytes(c.File);
        EncodedFileInfo info;
        std::string why;
        ASSERT_TRUE(read_encoded_file(bytes, info, why)) << why;
        // The stated length stays at 10000 frames whatever metadata block is added.
        EXPECT_EQ(info.Facts.StatedFrames, 10000);
        EXPECT_EQ(info.HasLoop, c.HasLoop);
        if (c.HasLoop) {
            EXPECT_EQ(info.LoopStart, c.Start);
            EXPECT_EQ(info.LoopEnd, c.End);
        }
        EXPECT_EQ(info.RootKey, c.RootKey);
    }
}

}  // namespace
}  // namespace tk
