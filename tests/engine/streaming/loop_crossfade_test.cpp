/*
 * Checks the loop crossfade two ways: crossfade_loop_frames is called directly on small buffers in
 * each stored format, and set_loop_crossfade is called through an engine holding one 16-bit mono
 * sample written to a temporary file. The direct cases fix the weights. Frame k of a c-frame fade
 * is (k·A + (c − k)·B) / c, where B is the stored frame and A is the matching start-side frame; in
 * the engine, A is the frame c − k before the loop start. The engine cases check three things: a
 * fully resident sample is faded in place, a streamed one gets a separate block read from its
 * file, and length 0 restores the stored frames.
 */
#include "engine/streaming/loop_crossfade.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "support/engine_fixtures.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

// Copies the values' bytes as they lie in memory, so the buffers are in the host's byte order.
template <class T>
std::vector<std::uint8_t> bytes_of(const std::vector<T>& values)
{
    std::vector<std::uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// Reads back whole values only; trailing bytes shorter than one T are dropped.
template <class T>
std::vector<T> values_of(const std::vector<std::uint8_t>& bytes)
{
    std::vector<T> out(bytes.size() / sizeof(T));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

// Keeps the low 24 bits of each value, low byte first; values inside the signed 24-bit range keep
// their sign when read back, since only the two's-complement top byte is lost.
std::vector<std::uint8_t> bytes24(const std::vector<std::int32_t>& values)
{
    std::vector<std::uint8_t> out;
    for (std::int32_t v : values)
        for (int k = 0; k < 3; ++k) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * k)));
    return out;
}

TEST(LoopCrossfade, FadesTheLastFramesInTheFormatsArithmetic)
{
    // Four frames, c = 3: frame 1 keeps B, frame 2 = (A + 2B) / 3, frame 3 = (2A + B) / 3.
    {
        std::vector<std::uint8_t> end = bytes_of<std::int16_t>({11, 1000, 1, 0});
        // End frames are faded in place against the start frames, with 4 frames, length 3, 16 bits
        // and one channel; frame 0 lies outside the fade and frame 1, at k = 0, keeps its value.
        crossfade_loop_frames(end.data(), bytes_of<std::int16_t>({-5, 7, 8, -8}).data(), 4, 3, 16, 1);
        // (8 + 2) / 3 = 3.3 and (-16 + 0) / 3 = -5.3: integers truncated toward zero.
        EXPECT_EQ(values_of<std::int16_t>(end), (std::vector<std::int16_t>{11, 1000, 3, -5}));
    }
    {
        // 8-bit bytes are offset by 128: -10 and +2 stored as 118 and 130.
        std::vector<std::uint8_t> end = {128, 128, 130, 130};
        const std::vector<std::uint8_t> start = {0, 0, 118, 118};
        crossfade_loop_frames(end.data(), start.data(), 4, 3, 8, 1);
        // The fade works on signed values: (A + 2B) / 3 with A = −10 and B = 2 gives −2, stored as
        // 126; (2A + B) / 3 gives −6, stored as 122.
        EXPECT_EQ(end, (std::vector<std::uint8_t>{128, 128, 128 + (-10 + 4) / 3, 128 + (-20 + 2) / 3}));
    }
    {
        std::vector<std::uint8_t> end = bytes24({0, 0, 0, 8388607});
        crossfade_loop_frames(end.data(), bytes24({0, 0, -10, -8388608}).data(), 4, 3, 24, 1);
        // -10 / 3 = -3.3 -> -3; (2 x -8388608 + 8388607) / 3 = -2796203 exactly.
        EXPECT_EQ(end, bytes24({0, 0, -3, -2796203}));
    }
    {
        std::vector<std::uint8_t> end = bytes_of<std::int32_t>({0, 0, 2147483647, -7});
        // 2 × (2^31 − 1) alone lies beyond the int32 range, so the exact 715827882 expected here
        // needs the sum formed in a wider type.
        crossfade_loop_frames(end.data(), bytes_of<std::int32_t>({0, 0, -2147483647 - 1, 0}).data(), 4, 3, 32, 1);
        // (-2^31 + 2 (2^31 - 1)) / 3 = 715827882; -7 / 3 = -2.3 -> -2.
        EXPECT_EQ(values_of<std::int32_t>(end), (std::vector<std::int32_t>{0, 0, 715827882, -2}));
    }
    {
        std::vector<std::uint8_t> end = bytes_of<float>({0.5f, 0.5f, 0.25f, -1.0f});
        // Bits 33 selects 32-bit float. Frame 2 is (1.0 + 2 × 0.25) / 3 = 0.5 and frame 3 is (2 ×
        // 0.5 − 1.0) / 3 = 0, both exact, hence EXPECT_EQ.
        crossfade_loop_frames(end.data(), bytes_of<float>({0, 0, 1.0f, 0.5f}).data(), 4, 3, 33, 1);
        EXPECT_EQ(values_of<float>(end), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.0f}));
        std::vector<std::uint8_t> wide = bytes_of<double>({0, 0, 0.1, 0.0});
        // Bits 64 selects double; (0.4 + 0.2) / 3 and (0.6 + 0) / 3 both come to 0.2 only up to
        // rounding, hence EXPECT_DOUBLE_EQ.
        crossfade_loop_frames(wide.data(), bytes_of<double>({0, 0, 0.4, 0.3}).data(), 4, 3, 64, 1);
        const std::vector<double> w = values_of<double>(wide);
        EXPECT_DOUBLE_EQ(w[2], 0.2);
        EXPECT_DOUBLE_EQ(w[3], 0.2);
    }
    {
        // Stereo: each channel on its own.
        std::vector<std::uint8_t> end = bytes_of<std::int16_t>({0, 0, 30, -30});
        // Two frames with length 2: frame 0 keeps B, and frame 1 is (A + B) / 2 per channel,
        // giving (60 + 30) / 2 = 45 and (90 − 30) / 2 = 30.
        crossfade_loop_frames(end.data(), bytes_of<std::int16_t>({0, 0, 60, 90}).data(), 2, 2, 16, 2);
        EXPECT_EQ(values_of<std::int16_t>(end), (std::vector<std::int16_t>{0, 0, 45, 30}));
    }
    {
        // No length, or one beyond the frames given, leaves the data alone.
        const std::vector<std::uint8_t> stored = bytes_of<std::int16_t>({1, 2, 3, 4});
        // Length 5 is more than the 4 frames passed, and length 0 is no fade; both must leave
        // every byte as it was.
        for (int c : {0, 5}) {
            std::vector<std::uint8_t> end = stored;
            crossfade_loop_frames(end.data(), bytes_of<std::int16_t>({9, 9, 9, 9}).data(), 4, c, 16, 1);
            EXPECT_EQ(end, stored) << c;
        }
    }
}

// A 16-bit mono sample in a file of its own, resident or with only a preload in memory.
struct LoopedSample {
    fs::path path;
    std::vector<std::int16_t> frames;
    // Filler bytes of 0x5A precede the frames; FileOffset points past them, so frames read from
    // the file only come out right if the offset is honoured.
    static constexpr int kOffset = 44;

    // Each frame is a sine plus a 7-step staircase, peaking near 12000 + 1800 = 13800, so every
    // value fits int16; frames are written after the filler in the requested byte order.
    LoopedSample(const std::string& name, int count, bool bigEndian)
        : path(fs::temp_directory_path() / ("tk_xfade_" + std::to_string(::getpid()) + "_" + name))
    {
        for (int f = 0; f < count; ++f)
            frames.push_back(static_cast<std::int16_t>(std::lround(12000.0 * std::sin(f * 0.0123) + (f % 7) * 300)));
        std::vector<std::uint8_t> bytes(kOffset, 0x5A);
        for (std::int16_t v : frames) {
            const auto u = static_cast<std::uint16_t>(v);
            const std::uint8_t lo = static_cast<std::uint8_t>(u), hi = static_cast<std::uint8_t>(u >> 8);
            bytes.push_back(bigEndian ? hi : lo);
            bytes.push_back(bigEndian ? lo : hi);
        }
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Removes the file and ignores errors, so a failing test still cleans up.
    ~LoopedSample()
    {
        std::error_code ignored;
        fs::remove(path, ignored);
    }

    // Copies the first residentFrames frames into a fresh block in host order; when that is fewer
    // than the frame count, the rest exists only in the file.
    SampleInfo info(int loopStart, int loopEnd, int residentFrames, bool bigEndian) const
    {
        SampleInfo s;
        s.Bits = 16;
        s.Channels = 1;
        s.BigEndian = bigEndian ? 1 : 0;
        s.FileOffset = kOffset;
        s.FrameCount = static_cast<int>(frames.size());
        s.ResidentFrames = residentFrames;
        s.HasLoop = 1;
        s.LoopStart = loopStart;
        s.LoopEnd = loopEnd;
        s.Path = path.string();
        s.Block = SampleBlock::make(static_cast<std::size_t>(residentFrames) * 2);
        std::memcpy(s.Block.frames(), frames.data(), static_cast<std::size_t>(residentFrames) * 2);
        s.Data = s.Block.frames();
        return s;
    }
};

// Two bytes per frame, since the sample is 16-bit mono.
std::vector<std::int16_t> resident_frames(const SampleInfo& s, int from, int to)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(to - from));
    std::memcpy(out.data(), s.Data + static_cast<std::ptrdiff_t>(from) * 2, out.size() * 2);
    return out;
}

// The separate crossfade block covers frames [CrossfadeFrom, CrossfadeTo) of the sample.
std::vector<std::int16_t> block_frames(const SampleInfo& s)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(s.CrossfadeTo - s.CrossfadeFrom));
    std::memcpy(out.data(), s.CrossfadeBlock, out.size() * 2);
    return out;
}

TEST(LoopCrossfade, ZeroAfterALengthRestoresTheStoredFramesExactly)
{
    const LoopedSample file("restore.raw", 20000, false);
    const int loopStart = 5000, loopEnd = 15000;
    test::Rig rig;
    test::install_instrument(rig.engine, 0, test::samples_of(file.info(loopStart, loopEnd, 20000, false)),
                             {test::full_zone()});
    const SampleInfo& s = rig.engine.Parts[0].Instrument->Samples[0];
    // These are the 2000 stored frames ending at the loop end, kept for comparison after each
    // change.
    const std::vector<std::int16_t> stored(file.frames.begin() + (loopEnd - 2000), file.frames.begin() + loopEnd);

    set_loop_crossfade(rig.engine, 0, 1000);
    std::vector<std::int16_t> faded = resident_frames(s, loopEnd - 2000, loopEnd);
    // With a 1000-frame fade, the first 1000 of the 2000 frames lie before it.
    EXPECT_TRUE(std::equal(faded.begin(), faded.begin() + 1000, stored.begin())) << "frames before the fade stay";
    // The last faded frame, checked next, is (999A + B) / 1000, which is off from A by |B − A| /
    // 1000. With every value within ±13800, that is at most 27.6, inside the tolerance of 40.
    EXPECT_NE(faded, stored);
    // The last frame before the loop end is nearly the one before the loop start.
    EXPECT_NEAR(faded.back(), file.frames[static_cast<std::size_t>(loopStart - 1)], 40);
    EXPECT_EQ(s.HasCrossfadeBlock, 0) << "a resident sample holds its crossfade in its data";

    set_loop_crossfade(rig.engine, 0, 300);
    // Setting 300 and then 1000 must equal a single 1000, so each length is worked out from the
    // stored frames and not from the last fade.
    set_loop_crossfade(rig.engine, 0, 1000);
    EXPECT_EQ(resident_frames(s, loopEnd - 2000, loopEnd), faded) << "preparing again does not accumulate";

    set_loop_crossfade(rig.engine, 0, 0);
    EXPECT_EQ(resident_frames(s, loopEnd - 2000, loopEnd), stored);
}

TEST(LoopCrossfade, AStreamedSampleGetsACrossfadeBlockReadFromItsFile)
{
    // Only 2400 frames are resident, far short of the loop end, so the fade region lies in the
    // streamed part.
    const int loopStart = 5000, loopEnd = 15000, preload = 2400;
    // Both byte orders must give the same host-order frames in the block.
    for (bool bigEndian : {false, true}) {
        const LoopedSample file(bigEndian ? "block_be.raw" : "block_le.raw", 20000, bigEndian);
        test::Rig rig;
        test::install_instrument(rig.engine, 0, test::samples_of(file.info(loopStart, loopEnd, preload, bigEndian)),
                                 {test::full_zone()});
        const SampleInfo& s = rig.engine.Parts[0].Instrument->Samples[0];
        const std::vector<std::int16_t> stored(file.frames.begin() + (loopEnd - 2000), file.frames.begin() + loopEnd);

        set_loop_crossfade(rig.engine, 0, 100000);  // held at the 2000 frames read
        ASSERT_EQ(s.HasCrossfadeBlock, 1);
        EXPECT_EQ(s.CrossfadeFrom, loopEnd - 2000);
        EXPECT_EQ(s.CrossfadeTo, loopEnd);
        const std::vector<std::int16_t> faded = block_frames(s);
        ASSERT_EQ(faded.size(), stored.size());
        EXPECT_TRUE(faded[0] == stored[0]) << "the fade starts at the first frame read";
        EXPECT_NE(faded, stored);

        set_loop_crossfade(rig.engine, 0, 0);
        // Length 0 must rewrite the block with the frames exactly as stored, whatever the file's
        // byte order.
        EXPECT_EQ(block_frames(s), stored) << (bigEndian ? "big-endian" : "little-endian");
        EXPECT_EQ(resident_frames(s, 0, preload),
                  std::vector<std::int16_t>(file.frames.begin(), file.frames.begin() + preload))
            << "resident frames before the fade are not touched";
    }
}

TEST(LoopCrossfade, AShortLeadInLimitsTheFade)
{
    // Only 300 frames precede the loop start, so only 300 can be read and faded.
    const LoopedSample file("lead_in.raw", 8000, false);
    test::Rig rig;
    // All 8000 frames are resident and the loop runs from 300 to 6000, so a requested 1000 shrinks
    // to 300: only frames 0–299 precede the loop start.
    test::install_instrument(rig.engine, 0, test::samples_of(file.info(300, 6000, 8000, false)), {test::full_zone()});
    const SampleInfo& s = rig.engine.Parts[0].Instrument->Samples[0];
    set_loop_crossfade(rig.engine, 0, 1000);
    // The fade covers frames 5700–5999, and every frame before it is untouched.
    EXPECT_EQ(resident_frames(s, 0, 5700), std::vector<std::int16_t>(file.frames.begin(), file.frames.begin() + 5700));
    // k = 0 keeps the stored frame; the last one is (299 A + B) / 300.
    EXPECT_EQ(resident_frames(s, 5700, 5701)[0], file.frames[5700]);
    // This uses int arithmetic with truncating division; 299 × 13800 stays well inside the int
    // range.
    const int expected = (299 * file.frames[299] + file.frames[5999]) / 300;
    EXPECT_EQ(resident_frames(s, 5999, 6000)[0], expected);
}

}  // namespace
}  // namespace tk
