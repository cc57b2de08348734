/*
 * Tests the resident sample kernels, one per interpolation mode, sample format, channel count and
 * stream layout, against values written into memory the way a loader stores them. put and store
 * encode produced values into a SampleBlock, and make_sample builds mono, interleaved stereo or
 * two-stream layouts while keeping the channel values beside them. run hands explicit positions
 * and fractions to a kernel through KernelIo. play_block adds the voice stage by calling
 * make_positions and then wrap_resident_positions before the kernel, so loop and end handling are
 * tested as the renderer drives them. reference gives the interpolation formulas in double as the
 * yardstick.
 */
#include "engine/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_limits.h"
#include "engine/positions.h"
#include "engine/records.h"
#include "engine/voice.h"

namespace tk {
namespace {

// Format codes the kernels accept: the integer widths, 33 for the 4-byte float and 64 for double,
// as put stores them.
constexpr int kAllBits[] = {8, 16, 24, 32, 33, 64};

// Bytes per value in one channel; 33 is a float and so takes 4.
int sample_bytes(int bits) { return bits == 33 ? 4 : bits / 8; }

// Stores one produced value the way a loader leaves it in memory.
void put(std::uint8_t* at, int bits, double value)
{
    switch (bits) {
    // 8-bit data is unsigned with an offset of 128, so -128 is stored as 0 and 0 as 128.
    case 8:
        *at = static_cast<std::uint8_t>(std::lround(value) + 128);
        break;
    case 16: {
        auto v = static_cast<std::int16_t>(std::lround(value));
        std::memcpy(at, &v, 2);
        break;
    }
    case 24: {
        // Only the first three bytes of the int32 are kept. On a little-endian host these are its
        // low bytes, the layout ProducedValuesOfEdgeBytes reads back.
        auto v = static_cast<std::int32_t>(std::lround(value));
        std::memcpy(at, &v, 3);
        break;
    }
    case 32: {
        auto v = static_cast<std::int32_t>(std::llround(value));
        std::memcpy(at, &v, 4);
        break;
    }
    case 33: {
        auto v = static_cast<float>(value);
        std::memcpy(at, &v, 4);
        break;
    }
    case 64:
        std::memcpy(at, &value, 8);
        break;
    }
}

// One stream of frames in a guarded block; `values` is interleaved by channel.
SampleBlock store(int bits, const std::vector<double>& values)
{
    const int bytes = sample_bytes(bits);
    // The block holds exactly values.size() values, so stereo callers pass the channels already
    // interleaved.
    SampleBlock block = SampleBlock::make(values.size() * static_cast<std::size_t>(bytes));
    for (std::size_t i = 0; i < values.size(); ++i)
        put(block.frames() + i * static_cast<std::size_t>(bytes), bits, values[i]);
    return block;
}

// Produced values of a sample, per channel, plus the blocks that hold them.
struct TestSample {
    int bits = 16;
    int channels = 1;
    bool twoStreams = false;
    // The values the kernels should produce, kept in double so the reference formulas can work on
    // them.
    std::vector<double> left, right;  // right == left for mono
    // block2 is filled only for two-stream samples and stays empty otherwise.
    SampleBlock block, block2;

    int frames() const { return static_cast<int>(left.size()); }
    // The kernel is looked up afresh from the sample's own fields, so a test that sets bits or
    // channels by hand gets the matching member.
    ResidentKernel kernel(Interpolation mode) const { return resident_kernel(mode, bits, channels, twoStreams); }
};

TestSample make_sample(int bits, int channels, bool twoStreams, std::vector<double> left, std::vector<double> right)
{
    TestSample s;
    s.bits = bits;
    s.channels = channels;
    s.twoStreams = twoStreams;
    s.left = std::move(left);
    // A mono single-stream sample plays the same values on both outputs, so right copies left and
    // the right argument is ignored.
    s.right = channels == 1 && !twoStreams ? s.left : std::move(right);
    // Two streams put each channel in its own block; plain stereo interleaves left and right frame
    // by frame.
    if (twoStreams) {
        s.block = store(bits, s.left);
        s.block2 = store(bits, s.right);
    } else if (channels == 2) {
        std::vector<double> interleaved;
        for (int i = 0; i < s.frames(); ++i) {
            interleaved.push_back(s.left[static_cast<std::size_t>(i)]);
            interleaved.push_back(s.right[static_cast<std::size_t>(i)]);
        }
        s.block = store(bits, interleaved);
    } else {
        s.block = store(bits, s.left);
    }
    return s;
}

struct Output {
    std::vector<float> left, right;
};

Output run(ResidentKernel kernel, const TestSample& s, const std::vector<int>& positions,
           const std::vector<float>& fractions, int endFrame)
{
    const auto n = positions.size();
    // Both outputs start at -99, a value no case produces, so a frame the kernel skips fails the
    // comparison.
    Output out{std::vector<float>(n, -99.0f), std::vector<float>(n, -99.0f)};
    KernelIo io;
    io.Data = s.block.frames();
    io.Data2 = s.block2.frames();
    io.Positions = positions.data();
    io.Fractions = fractions.data();
    // Positions at or past EndFrame play silence (see FramesPastTheEndAreSilent).
    io.EndFrame = endFrame;
    io.Left = out.left.data();
    io.Right = out.right.data();
    kernel(io, static_cast<int>(n));
    return out;
}

// The voice as the renderer would start it on this sample.
Voice voice_for(const TestSample& s)
{
    Voice v;
    v.State = kVoiceSounding;
    v.Bits = static_cast<short>(s.bits);
    v.Channels = static_cast<short>(s.channels);
    v.TwoStreams = static_cast<short>(s.twoStreams);
    v.Data = s.block.frames();
    v.Data2 = s.block2.frames();
    // The whole sample is resident and there is no loop, so the voice plays to FrameCount and then
    // stops.
    v.FrameCount = v.ResidentFrames = s.frames();
    v.LoopEnd = kNoLoopEnd;
    return v;
}

// One block through the whole playback stage: positions, wrap, kernel.
struct Block {
    std::vector<int> positions;
    std::vector<float> fractions;
    Output out;
};

Block play_block(Voice& v, const TestSample& s, Interpolation mode, int n, float increment)
{
    Block b;
    // Each frame's fraction starts as the increment. Both arrays carry four spare entries while
    // make_positions and wrap_resident_positions work on them, and are then cut to n so run and
    // the checks see only the block.
    b.fractions.assign(static_cast<std::size_t>(n) + 4, increment);
    b.positions.assign(static_cast<std::size_t>(n) + 4, 0);
    make_positions(v.SourceFraction, b.fractions.data(), b.positions.data(), n);
    wrap_resident_positions(v, b.positions.data(), b.fractions.data(), n);
    b.positions.resize(static_cast<std::size_t>(n));
    b.fractions.resize(static_cast<std::size_t>(n));
    // A looping voice's kernel may read kLoopOverrun frames past FrameCount, where the loop head
    // copy lies; a non-looping one goes silent at FrameCount.
    const int end = v.FrameCount + (v.Looping ? kLoopOverrun : 0);
    b.out = run(s.kernel(mode), s, b.positions, b.fractions, end);
    return b;
}

std::string describe(Interpolation mode, const TestSample& s)
{
    return std::string(interpolation_name(mode)) + ", " + std::to_string(s.bits) + "-bit, " +
           (s.twoStreams      ? "two streams"
            : s.channels == 2 ? "stereo"
                              : "mono");
}

// Every member of the family, as samples with the given per-channel values.
std::vector<TestSample> every_layout(int bits, const std::vector<double>& left, const std::vector<double>& right)
{
    std::vector<TestSample> all;
    all.push_back(make_sample(bits, 1, false, left, {}));
    all.push_back(make_sample(bits, 2, false, left, right));
    if (bits == 16) all.push_back(make_sample(bits, 2, true, left, right));
    return all;
}

// The interpolation formulas as written, in double. x[0] is the tap two
// frames before the played one.
double reference(Interpolation mode, const double* x, double f)
{
    // Taps run from two frames before the played frame x0 to three after it. Linear uses x0 and
    // x1, FourPoint xm1 to x2, and SixPoint all six.
    const double xm2 = x[0], xm1 = x[1], x0 = x[2], x1 = x[3], x2 = x[4], x3 = x[5];
    switch (mode) {
    case Interpolation::Linear:
        return x0 + f * (x1 - x0);
    case Interpolation::FourPoint:
        return x0 + f * (0.5 * (x1 - xm1) +
                         f * ((xm1 - 2.5 * x0 + 2 * x1 - 0.5 * x2) + f * (1.5 * (x0 - x1) + 0.5 * (x2 - xm1))));
    case Interpolation::SixPoint: {
        // The coefficients are the float constants widened to double, so the reference shares the
        // kernels' rounding of them.
        const double k24 = static_cast<double>(0.041666668f), k2160 = static_cast<double>(-0.00046296295f);
        const double m = (xm2 + x2 - 4 * xm1 - 4 * x1 + 6 * x0) * k24;
        const double o = (xm1 + x1 - 2 * x0 - 2 * m) * 0.5;
        const double l = (90 * xm1 - 72 * xm2 - 18 * x3 + 360 * o + 2520 * m) * k2160;
        const double t = (x3 + 3 * xm1 - 4 * x0 - 240 * l - 84 * m - 12 * o) * k24;
        const double c1 = x1 - x0 - l - m - t - o;
        // Every formula gives x0 at f = 0, which is why tests with fraction 0 expect the stored
        // value in any mode.
        return x0 + f * (c1 + f * (o + f * (t + f * (m + f * l))));
    }
    }
    return 0;
}

double reference_at(Interpolation mode, const std::vector<double>& channel, int position, double f)
{
    double x[6];
    // Reads channel[position - 2] to channel[position + 3], so callers keep position between 2 and
    // size - 4.
    for (int k = 0; k < 6; ++k) x[k] = channel[static_cast<std::size_t>(position - 2 + k)];
    return reference(mode, x, f);
}

TEST(ResidentKernels, EveryMemberExistsAndNothingElse)
{
    std::set<ResidentKernel> members;
    for (Interpolation mode : kInterpolations) {
        for (int bits : kAllBits)
            for (int channels : {1, 2}) members.insert(resident_kernel(mode, bits, channels, false));
        members.insert(resident_kernel(mode, 16, 2, true));
    }
    EXPECT_EQ(members.count(nullptr), 0u);
    // Three modes x (6 widths x 2 channel counts + one 16-bit two-stream layout) = 39 distinct
    // kernels, none of them null.
    EXPECT_EQ(members.size(), 39u);

    struct Missing {
        int mode, bits, channels;
        bool twoStreams;
    };
    // Each entry must give null: two streams at widths other than 16, unknown widths 12 and 0,
    // modes 3 and -1, and channel counts 0 and 3.
    for (const Missing& m : {Missing{0, 24, 2, true}, Missing{2, 8, 2, true}, Missing{1, 64, 1, true},
                             Missing{0, 12, 1, false}, Missing{2, 0, 2, false}, Missing{3, 16, 1, false},
                             Missing{-1, 16, 2, false}, Missing{0, 16, 0, false}, Missing{1, 16, 3, false}})
        EXPECT_EQ(resident_kernel(static_cast<Interpolation>(m.mode), m.bits, m.channels, m.twoStreams), nullptr)
            << "mode " << m.mode << " bits " << m.bits << " channels " << m.channels << " two " << m.twoStreams;
}

TEST(ResidentKernels, MixScaleBringsTheLowestValueToMinusOne)
{
    struct Case {
        int bits;
        double lowest;
    };
    for (const Case& c : {Case{8, -128.0}, Case{16, -32768.0}, Case{24, -8388608.0}, Case{32, -2147483648.0},
                          Case{33, -1.0}, Case{64, -1.0}})
        EXPECT_EQ(static_cast<double>(mix_scale(c.bits)) * c.lowest, -1.0) << c.bits;
    // An unknown width gets a scale of 0.
    EXPECT_EQ(mix_scale(12), 0.0f);
}

// At increment 1.0 every frame lands on a stored frame with fraction 0, so
// every mode must give back the stored values unchanged.
TEST(ResidentKernels, UnitIncrementReproducesStoredValues)
{
    struct Case {
        int bits;
        std::vector<double> values;
        // Expected values are floats because 32-bit integer and double inputs round on the way to
        // float output.
        std::vector<float> expected;  // as float: 32-bit integers and doubles round
    };
    // For 32-bit data, 2147483647 becomes 2147483648, 123456789 becomes 123456792, and -16777217
    // (2^24 + 1) becomes -16777216. For doubles, 1e10 + 1 loses its 1.
    const std::vector<Case> cases = {
        {8, {-128, -1, 0, 1, 127, 55, -77}, {-128, -1, 0, 1, 127, 55, -77}},
        {16, {-32768, -1, 0, 1, 32767, 12345, -4321}, {-32768, -1, 0, 1, 32767, 12345, -4321}},
        {24, {-8388608, -1, 0, 1, 8388607, 1234567, -65536}, {-8388608, -1, 0, 1, 8388607, 1234567, -65536}},
        {32,
         {-2147483648.0, -1, 0, 1, 2147483647.0, 123456789, -16777217},
         {-2147483648.0f, -1, 0, 1, 2147483648.0f, 123456792.0f, -16777216.0f}},
        {33, {-1.0, 0.5, 0, 1e-7, 1.0, 0.333333343267, -3.5}, {-1.0f, 0.5f, 0, 1e-7f, 1.0f, 0.333333343267f, -3.5f}},
        {64, {-1.0, 0.1, 0, 1e10 + 1, 1.0, 1.0 / 3, -2.5e-9}, {-1.0f, 0.1f, 0, 1e10f, 1.0f, 1.0f / 3, -2.5e-9f}},
    };
    for (const Case& c : cases) {
        // The right channel holds the values reversed, so a kernel that reads the wrong channel or
        // frame for it fails.
        std::vector<double> reversed(c.values.rbegin(), c.values.rend());
        std::vector<float> expectedRight(c.expected.rbegin(), c.expected.rend());
        for (const TestSample& s : every_layout(c.bits, c.values, reversed)) {
            for (Interpolation mode : kInterpolations) {
                Voice v = voice_for(s);
                const int n = s.frames();
                // At increment 1 over the whole sample, output frame i must give back stored frame
                // i.
                Block b = play_block(v, s, mode, n, 1.0f);
                for (int i = 0; i < n; ++i) {
                    const auto u = static_cast<std::size_t>(i);
                    EXPECT_EQ(b.out.left[u], c.expected[u]) << describe(mode, s) << " frame " << i;
                    // Mono single-stream output repeats the left value on the right.
                    const float right = s.channels == 1 && !s.twoStreams ? c.expected[u] : expectedRight[u];
                    EXPECT_EQ(b.out.right[u], right) << describe(mode, s) << " frame " << i;
                }
            }
        }
    }
}

// Bytes whose reading is easy to get wrong. The sample after the one read
// is non-zero so that a 24-bit read that keeps its fourth byte shows.
TEST(ResidentKernels, ProducedValuesOfEdgeBytes)
{
    struct Case {
        int bits;
        std::vector<std::uint8_t> bytes;
        float expected;
    };
    // 8-bit bytes carry the 128 offset, and wider integers are little-endian two's complement, so
    // 0x00 0x00 0x80 is the lowest 24-bit value.
    const std::vector<Case> cases = {
        {8, {0x80}, 0.0f},
        {8, {0xFF}, 127.0f},
        {8, {0x00}, -128.0f},
        {16, {0x00, 0x80}, -32768.0f},
        {16, {0xFF, 0xFF}, -1.0f},
        {24, {0xFF, 0xFF, 0xFF}, -1.0f},
        {24, {0x00, 0x00, 0x80}, -8388608.0f},
        {24, {0xFF, 0xFF, 0x7F}, 8388607.0f},
        {24, {0x01, 0x00, 0x00}, 1.0f},
        {32, {0xFF, 0xFF, 0xFF, 0xFF}, -1.0f},
    };
    for (const Case& c : cases) {
        for (int channels : {1, 2}) {
            const std::size_t frameBytes = c.bytes.size() * static_cast<std::size_t>(channels);
            // Eight frames of room, every byte first set to 0x5A so the bytes next to the tested
            // value are never zero.
            SampleBlock block = SampleBlock::make(frameBytes * 8);
            std::memset(block.frames(), 0x5A, frameBytes * 8);
            // Frame 0 of each channel gets the tested bytes; for stereo the right copy follows the
            // left one.
            for (int ch = 0; ch < channels; ++ch)
                std::memcpy(block.frames() + static_cast<std::size_t>(ch) * c.bytes.size(), c.bytes.data(),
                            c.bytes.size());
            TestSample s;
            s.bits = c.bits;
            s.channels = channels;
            s.block = std::move(block);
            for (Interpolation mode : kInterpolations) {
                // Outputs 1 and 3 read frame 0 at fraction 0, where every mode returns the stored
                // value. Outputs 0 and 2 sit at other frames and fractions and are not checked.
                Output out = run(s.kernel(mode), s, {2, 0, 1, 0}, {0.5f, 0.0f, 0.25f, 0.0f}, 8);
                EXPECT_EQ(out.left[1], c.expected) << describe(mode, s);
                EXPECT_EQ(out.right[1], c.expected) << describe(mode, s);
                EXPECT_EQ(out.left[3], c.expected) << describe(mode, s);
            }
        }
    }
}

// Taps that lose their small parts when rounded to float: the interpolation
// of 64-bit data must be done on the doubles, rounding only the result.
TEST(ResidentKernels, DoublesAreInterpolatedInDouble)
{
    const double big = 1e9;
    std::vector<double> values;
    // Taps alternate near +1e9 and -1e9 with small parts from 0.3 to 0.8. Float spacing near 1e9
    // is 64, so rounding a tap to float loses its small part.
    for (int i = 0; i < 16; ++i) values.push_back((i % 2 ? -big : big) + 0.125 * (i % 5) + 0.3);
    // Halfway between alternating taps the large parts cancel.
    const std::vector<int> positions = {5, 6, 7, 8};
    const std::vector<float> fractions(4, 0.5f);

    for (const TestSample& s : every_layout(64, values, values)) {
        for (Interpolation mode : kInterpolations) {
            Output out = run(s.kernel(mode), s, positions, fractions, 16);
            for (std::size_t i = 0; i < positions.size(); ++i) {
                const double f = static_cast<double>(fractions[i]);
                const double exact = reference_at(mode, values, positions[i], f);
                std::vector<double> rounded;
                for (double v : values) rounded.push_back(static_cast<double>(static_cast<float>(v)));
                const double viaFloat = reference_at(mode, rounded, positions[i], f);
                // Allows 1e-3 plus one part in 10^7 of the result.
                const double tolerance = 1e-3 + std::abs(exact) * 1e-7;
                // Guards the fixture itself: taps rounded to float first must land more than 100
                // tolerances away, or the test could not tell the two ways apart.
                ASSERT_GT(std::abs(viaFloat - exact), 100 * tolerance) << "the fixture does not tell them apart";
                EXPECT_NEAR(out.left[i], exact, tolerance) << describe(mode, s) << " frame " << i;
                EXPECT_NEAR(out.right[i], exact, tolerance) << describe(mode, s) << " frame " << i;
            }
        }
    }
}

// Random data, positions and fractions against the formulas computed in
// double, for every member. A tap taken from the wrong frame or channel, or
// a formula term out of place, is off by a good part of full scale.
TEST(ResidentKernels, InterpolationMatchesTheFormulas)
{
    // A fixed seed keeps the data, and any failure, reproducible.
    std::mt19937 rng(20240611);
    const int frames = 600;
    for (int bits : kAllBits) {
        // full is the largest positive value of each format, so errors are judged as a fraction of
        // full scale.
        const double full = bits == 8    ? 127
                            : bits == 16 ? 32767
                            : bits == 24 ? 8388607
                            : bits == 32 ? 2147483647.0
                                         : 1.0;
        std::uniform_real_distribution<double> value(-full, full);
        auto random_channel = [&] {
            std::vector<double> c;
            for (int i = 0; i < frames; ++i) {
                double v = value(rng);
                // Integer formats store integers; 32-bit ones are taken as the float they become.
                if (bits <= 32) v = static_cast<double>(static_cast<float>(std::round(v * 0.9999)));
                if (bits == 33) v = static_cast<double>(static_cast<float>(v));
                c.push_back(v);
            }
            return c;
        };
        std::vector<double> left = random_channel(), right = random_channel();
        std::vector<int> positions;
        std::vector<float> fractions;
        // Positions from 2 to frames - 4 keep all six reference taps inside the data.
        std::uniform_int_distribution<int> where(2, frames - 4);
        std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
        for (int i = 0; i < 256; ++i) {
            positions.push_back(where(rng));
            fractions.push_back(fraction(rng));
        }
        for (const TestSample& s : every_layout(bits, left, right)) {
            for (Interpolation mode : kInterpolations) {
                Output out = run(s.kernel(mode), s, positions, fractions, frames);
                double worst = 0;
                for (std::size_t i = 0; i < positions.size(); ++i) {
                    const double f = static_cast<double>(fractions[i]);
                    const double wantLeft = reference_at(mode, s.left, positions[i], f);
                    const double wantRight = reference_at(mode, s.right, positions[i], f);
                    worst = std::max(worst, std::abs(static_cast<double>(out.left[i]) - wantLeft));
                    worst = std::max(worst, std::abs(static_cast<double>(out.right[i]) - wantRight));
                }
                // The bound is 2e-6 of full scale, far below the error of a misplaced tap or term.
                EXPECT_LT(worst / full, 2e-6) << describe(mode, s);
            }
        }
    }
}

// Positions at or past EndFrame play silence and read nothing: the far
// positions lie outside the allocation, where AddressSanitizer would stop a read.
TEST(ResidentKernels, FramesPastTheEndAreSilent)
{
    const int frames = 64, end = 40;
    // Positions on either side of end, frames 40 to 63 that exist in the data but lie past end,
    // far-out values up to INT_MAX, and negative positions.
    const std::vector<int> positions = {10, 39, 40, 41, 20, 63, 1 << 29, 0x7FFFFFFF, -1, -(1 << 30), 30, 39};
    for (int bits : kAllBits) {
        // Constant data makes every mode return the stored value at any fraction, so inside
        // positions expect it exactly; 100 keeps 8-bit data in range.
        const std::vector<double> data(frames, bits == 8 ? 100.0 : 1000.0);
        const auto value = static_cast<float>(data[0]);
        for (const TestSample& s : every_layout(bits, data, data)) {
            for (Interpolation mode : kInterpolations) {
                Output out = run(s.kernel(mode), s, positions, std::vector<float>(positions.size(), 0.5f), end);
                for (std::size_t i = 0; i < positions.size(); ++i) {
                    // Inside means 0 <= position < end; negative positions must be silent too.
                    const bool inside = positions[i] >= 0 && positions[i] < end;
                    EXPECT_EQ(out.left[i], inside ? value : 0.0f) << describe(mode, s) << " at " << positions[i];
                    EXPECT_EQ(out.right[i], inside ? value : 0.0f) << describe(mode, s) << " at " << positions[i];
                }
            }
        }
    }
}

TEST(ResidentKernels, BlocksOfAnyLengthWriteOnlyTheirFrames)
{
    const std::vector<double> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (const TestSample& s : every_layout(16, data, data)) {
        // Lengths from 1 to 7 frames, none of them a multiple of four.
        for (int n : {1, 3, 5, 6, 7}) {
            std::vector<int> positions;
            for (int i = 0; i < n; ++i) positions.push_back(i + 2);
            // Eight spare output entries preset to -5 must keep that value after the call.
            std::vector<float> left(static_cast<std::size_t>(n) + 8, -5.0f), right = left;
            const std::vector<float> fractions(static_cast<std::size_t>(n), 0.0f);
            KernelIo io;
            io.Data = s.block.frames();
            io.Data2 = s.block2.frames();
            io.Positions = positions.data();
            io.Fractions = fractions.data();
            io.EndFrame = 12;
            io.Left = left.data();
            io.Right = right.data();
            s.kernel(Interpolation::FourPoint)(io, n);
            for (int i = 0; i < n + 8; ++i) {
                const auto u = static_cast<std::size_t>(i);
                // Position i + 2 at fraction 0 returns data[i + 2], which is i + 3.
                const float expected = i < n ? static_cast<float>(i + 3) : -5.0f;
                EXPECT_EQ(left[u], expected) << describe(Interpolation::FourPoint, s) << " n " << n << " frame " << i;
                EXPECT_EQ(right[u], expected) << describe(Interpolation::FourPoint, s) << " n " << n << " frame " << i;
            }
        }
    }
}

// A voice playing to the end of its data: silence from FrameCount on, and
// the voice ends with the block in which it passes FrameCount + 4.
TEST(ResidentKernels, NonLoopedVoicePlaysSilenceAfterItsData)
{
    const std::vector<double> data(100, 500.0);
    for (const TestSample& s : every_layout(16, data, data)) {
        for (Interpolation mode : kInterpolations) {
            Voice v = voice_for(s);
            int played = 0;
            // At most 8 blocks of 16 frames, ending early once the voice stops.
            for (int block = 0; block < 8 && v.sounding(); ++block) {
                Block b = play_block(v, s, mode, 16, 1.0f);
                for (int i = 0; i < 16; ++i, ++played) {
                    const auto u = static_cast<std::size_t>(i);
                    // The first 100 frames are the data; everything after them up to the block end
                    // is silence.
                    const float expected = played < 100 ? 500.0f : 0.0f;
                    EXPECT_EQ(b.out.left[u], expected) << describe(mode, s) << " frame " << played;
                    EXPECT_EQ(b.out.right[u], expected) << describe(mode, s) << " frame " << played;
                }
            }
            EXPECT_FALSE(v.sounding());
            // Block 6 covers frames 96 to 111 and passes 104 (FrameCount + 4), so the voice stops
            // after 7 blocks, 112 frames.
            EXPECT_EQ(played, 112) << describe(mode, s);
        }
    }
}

// A sine with a whole number of periods in its loop, the loop head copied
// after LoopEnd as a loader does. Played across many joins at a typical
// pitch, the output follows the sine and never steps further between frames
// than the sine itself does.
TEST(ResidentKernels, LoopedSineHasNoClickAtTheJoin)
{
    // The wrap lands at LoopStart + 4, here a zero crossing where a phase error steps most.
    const int period = 32, loopStart = 60, loopEnd = loopStart + 4 * period;
    // The wave is rounded to whole numbers, so the 16-bit store holds it exactly.
    const double amplitude = 16000;
    const double pi = 3.14159265358979323846;
    std::vector<double> wave;
    for (int i = 0; i < loopEnd; ++i) wave.push_back(std::round(amplitude * std::sin(2 * pi * i / period)));

    for (int bits : {16, 33, 64}) {
        for (TestSample& s : every_layout(bits, wave, wave)) {
            // Bytes per frame within one block: both channels for interleaved stereo, one channel
            // otherwise.
            const std::size_t frameBytes =
                static_cast<std::size_t>(sample_bytes(bits)) * (s.channels == 2 && !s.twoStreams ? 2 : 1);
            // The loop head is copied just after LoopEnd in each filled block, as a loader does,
            // so reads across the join see the loop's start.
            for (SampleBlock* b : {&s.block, &s.block2})
                if (b->Bytes)
                    std::memcpy(b->frames() + loopEnd * frameBytes, b->frames() + loopStart * frameBytes,
                                static_cast<std::size_t>(kLoopHeadBytes));
            for (Interpolation mode : kInterpolations) {
                // A semitone up, a slower rate, and nearly three source frames per output frame.
                for (float increment : {1.0595f, 0.7071f, 2.9f}) {
                    Voice v = voice_for(s);
                    v.Looping = 1;
                    v.LoopStart = loopStart;
                    v.LoopEnd = loopEnd;
                    v.SourcePosition = 8;  // taps before frame 0 would read the silent guard
                    // The sine's steepest slope per source frame is 2 x pi x amplitude / period,
                    // about 3142 here. Multiplied by the increment this gives the largest step per
                    // output frame, about 3328 at 1.0595.
                    const double maxStep = 2 * pi * static_cast<double>(increment) * amplitude / period;
                    float last = 0;
                    double worstStep = 0, worstError = 0;
                    for (int block = 0; block < 20; ++block) {
                        Block b = play_block(v, s, mode, 60, increment);
                        for (std::size_t i = 0; i < b.positions.size(); ++i) {
                            // The played source position. The loop spans whole periods, so the
                            // sine at the wrapped position equals the sine at the unwrapped one.
                            const double x = b.positions[i] + static_cast<double>(b.fractions[i]);
                            const double ideal = amplitude * std::sin(2 * pi * x / period);
                            worstError = std::max(worstError, std::abs(static_cast<double>(b.out.left[i]) - ideal));
                            worstError = std::max(worstError, std::abs(static_cast<double>(b.out.right[i]) - ideal));
                            // The first frame has no predecessor, so it is left out of the step
                            // check.
                            if (block > 0 || i > 0)
                                worstStep = std::max(worstStep, static_cast<double>(std::abs(b.out.left[i] - last)));
                            last = b.out.left[i];
                        }
                    }
                    // After 20 blocks of 60 frames the looping voice must still be sounding.
                    EXPECT_TRUE(v.sounding());
                    EXPECT_LT(worstStep, maxStep * 1.02) << describe(mode, s) << " increment " << increment;
                    // The error must stay under 0.6% of the amplitude, 96 for 16000.
                    EXPECT_LT(worstError, 0.006 * amplitude) << describe(mode, s) << " increment " << increment;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tk
