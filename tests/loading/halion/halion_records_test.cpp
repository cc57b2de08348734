/*
 * Checks the HALion record reader, from byte guards up to whole program trees. Fixture programs
 * and samples from the test writer are serialized into a file image, and tree_of reads that image
 * into a HalionTree and an ImportReport for the tests to inspect. The ByteWindow tests require
 * guarded reads to stay finite, to flush tiny values to zero, and to give zero outside the window.
 * The damage tests require a broken chunk to stop the scan while earlier records survive, with the
 * report naming the chunk and the problem.
 */
#include "loading/halion/halion_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "loading/halion/halion_bytes.h"
#include "loading/halion/halion_fixture_writer.h"

namespace tk::halion {
namespace {

namespace w = test::halw;

// Reads a complete image from offset 0 into an empty tree; problems go to the caller's report so
// each test can count and inspect them.
HalionTree tree_of(const test::Bytes& file, ImportReport& report)
{
    HalionTree tree;
    read_tree(file, 0, tree, report);
    return tree;
}

// Builds a sample fixture whose Name is its path plus ".wav", so sample("c", 0, 10) spans keys 0
// to 10 and is named "c.wav".
w::Sample sample(const std::string& path, int keyLow, int keyHigh, std::uint32_t version = 4112)
{
    w::Sample s;
    s.Version = version;
    s.Path = path;
    s.Name = path + ".wav";
    s.KeyLow = keyLow;
    s.KeyHigh = keyHigh;
    return s;
}

TEST(HalionGuards, KeepEveryFloatAndDoubleFiniteAndTinyValuesZero)
{
    // NaN marks the cases whose exact result is not fixed: it never equals a real result, so the
    // loop detects these cases with isnan instead of comparing.
    constexpr double kAnyHuge = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::uint64_t Bits;
        int Bytes;        // 4: a float, 8: a double
        double Expected;  // kAnyHuge: any finite value beyond 1e30 of the sign of `Sign`
        int Sign;
    };
    const Case cases[] = {
        {0x7FC00000, 4, kAnyHuge, 1},                // NaN
        {0xFF800000, 4, kAnyHuge, -1},               // minus infinity
        {0x00000001, 4, 0, 0},                  // denormal
        {0x322BCC77, 4, 0, 0},                  // 1e-8
        {0x3F800000, 4, 1.0, 1},                //
        {0xC0200000, 4, -2.5, -1},              //
        {0x7FF8000000000000ull, 8, 1e17, 1},    // NaN
        {0xFFF0000000000000ull, 8, -1e17, -1},  // minus infinity
        {0x7E37E43C8800759Cull, 8, 1e17, 1},    // 1e300
        {0x0000000000000001ull, 8, 0, 0},       // denormal
        {0x3E45798EE2308C3Aull, 8, 0, 0},       // 1e-8
        {0x3FF0000000000000ull, 8, 1.0, 1},     //
        {0xC004000000000000ull, 8, -2.5, -1},   //
    };
    for (const Case& c : cases) {
        test::Bytes b;
        // The value fills a buffer exactly Bytes long, so the window holds that one value and
        // nothing else.
        test::put_be(b, c.Bits, c.Bytes);
        const ByteWindow window(b.data(), 0, c.Bytes);
        const double v = c.Bytes == 4 ? static_cast<double>(window.guarded_float(0)) : window.guarded_double(0);
        SCOPED_TRACE(c.Bits);
        EXPECT_TRUE(std::isfinite(v));
        if (std::isnan(c.Expected)) {
            // Multiplying by Sign lets one check cover both ends: a negative-infinity float read
            // as a huge negative value, times -1, must exceed 1e30.
            EXPECT_GT(v * c.Sign, 1e30);
        } else {
            // Doubles give exactly ±1e17 for NaN, infinity and 1e300, so guarded_double replaces
            // them with that bound; the other expected values are exactly representable.
            EXPECT_EQ(v, c.Expected);
        }
    }
}

TEST(HalionGuards, ReadsOutsideTheWindowGiveZero)
{
    const test::Bytes b{1, 2, 3, 4, 5, 6};
    // The third argument is where the window ends, not its length: only positions 2 and 3 are
    // readable, counted from the start of the buffer.
    const ByteWindow window(b.data(), 2, 4);
    EXPECT_EQ(window.u8(1), 0);
    EXPECT_EQ(window.u8(2), 3);
    // A read that straddles the end keeps the byte inside and zeroes the one outside: 0x04 from
    // position 3 and 0 for position 4 give 0x0400, high byte first.
    EXPECT_EQ(window.u16(3), 0x0400);
    EXPECT_EQ(window.u32(-8), 0u);
    // Text is clipped to the window, so asking for 10 bytes from position 2 returns only the two
    // bytes left.
    EXPECT_EQ(window.text(2, 10), "\x03\x04");
}

TEST(HalionTreeRead, NamesNestedProgramsAfterTheirEnclosingPath)
{
    w::Program inner{"Inner"};
    inner.add(sample("c", 0, 10));
    w::Program violin{"Violin"};
    violin.add(sample("a", 0, 10)).add(inner);
    w::Program top{"Strings"};
    top.VoiceGroups[3] = 7;
    top.add(violin).add(sample("b", 11, 20));
    ImportReport report;
    const HalionTree tree = tree_of(w::fxp(top.chunk()), report);
    EXPECT_TRUE(report.empty());
    ASSERT_EQ(tree.Programs.size(), 4u);
    // A nested program's name is prefixed with its enclosing path and a comma, so Inner inside
    // Violin reads "Violin, Inner".
    const char* names[] = {"Strings", "Strings", "Violin", "Violin, Inner"};
    const int depths[] = {0, 0, 1, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tree.Programs[i].Name, names[i]);
        EXPECT_EQ(tree.Programs[i].Depth, depths[i]);
    }
    ASSERT_EQ(tree.Samples.size(), 3u);
    // Each sample belongs to the program record met most recently.
    EXPECT_EQ(tree.Samples[0].Program, 2);
    EXPECT_EQ(tree.Samples[1].Program, 3);
    // Sample b lies in the top program after Violin has closed, yet it still goes to record 3, not
    // back to a Strings record.
    EXPECT_EQ(tree.Samples[2].Program, 3);
    EXPECT_EQ(tree.VoiceGroups[3], 7);
}

TEST(HalionTreeRead, ReadsTheSamePartsFromEveryRecordLayout)
{
    struct Layout {
        std::uint32_t Version;
        bool Marked;
        int Lists;
    };
    // The same sample is written under several versions, with and without the marked header and
    // with 0, 2 or 3 entries in each list, and every layout must read back to identical values.
    for (const Layout layout : {Layout{4105, false, 0}, Layout{4110, false, 0}, Layout{4110, true, 0},
                                Layout{4111, false, 0}, Layout{4112, false, 0}, Layout{4112, true, 2},
                                Layout{4113, false, 3}}) {
        SCOPED_TRACE(std::to_string(layout.Version) + (layout.Marked ? " marked" : "") + " lists " +
                     std::to_string(layout.Lists));
        w::Sample s = sample("C:/Lib/Samples/Cello A2.wav", 33, 47, layout.Version);
        s.Name = "Cello A2.wav";
        s.MarkedHeader = layout.Marked;
        s.Lists8 = s.Lists12 = s.Lists12More = layout.Lists;
        s.RootKey = 45;
        s.Octave = 4;
        s.Semitones = -3;
        s.VelocityLow = 20;
        s.VelocityHigh = 90;
        s.LoopMode = 2;
        s.LoopStart = 100;
        s.LoopEnd = 900;
        s.Start = 12;
        s.End = 950;
        s.ExclusiveGroup = 4;
        s.MainLevel = 0.5;
        s.Pan = 0.75;
        s.Cutoff = 0.25f;
        s.Amplitude = {{0.1, 1}, {0.2, 0.5}, {0.3, 0}};
        s.AmplitudeSustain = 1;
        w::Program p{"P"};
        p.add(s);
        ImportReport report;
        const HalionTree tree = tree_of(w::fxp(p.chunk()), report);
        ASSERT_EQ(tree.Samples.size(), 1u);
        const SampleRecord& r = tree.Samples[0];
        // The path was written with forward slashes and comes back with backslashes.
        EXPECT_EQ(r.Path, "C:\\Lib\\Samples\\Cello A2.wav");
        EXPECT_EQ(r.Name, "Cello A2.wav");
        EXPECT_EQ(r.Version, layout.Version);
        EXPECT_EQ(r.RootKey, 45);
        EXPECT_EQ(r.Octave, 4);
        EXPECT_EQ(r.Semitones, -3);
        EXPECT_EQ(r.KeyLow, 33);
        EXPECT_EQ(r.KeyHigh, 47);
        EXPECT_EQ(r.VelocityLow, 20);
        EXPECT_EQ(r.VelocityHigh, 90);
        EXPECT_EQ(r.LoopMode, 2);
        EXPECT_EQ(r.LoopStart, 100);
        EXPECT_EQ(r.LoopEnd, 900);
        EXPECT_EQ(r.SampleStart, 12);
        EXPECT_EQ(r.SampleEnd, 950);
        EXPECT_EQ(r.ExclusiveGroup, 4);
        EXPECT_EQ(r.MainLevel, 0.5);
        EXPECT_EQ(r.Pan, 0.75);
        EXPECT_EQ(r.LevelFactor, 1.0f);
        EXPECT_EQ(r.FineTune, 0.5f);
        ASSERT_EQ(r.Amplitude.Points.size(), 3u);
        // Envelope times come back as a tenth of what was written, so 0.2 reads as 0.02; the
        // comparison uses a tolerance because that scaling is not exact in binary.
        EXPECT_NEAR(r.Amplitude.Points[1].Time, 0.02, 1e-12);
        EXPECT_EQ(r.Amplitude.Points[1].Level, 0.5);
        EXPECT_EQ(r.Amplitude.Sustain, 1);
        EXPECT_EQ(r.Cutoff, 0.25f);
    }
}

TEST(HalionTreeRead, TheTrailerOfANewerVersionEndsItsAreaWithTheAlternationKeys)
{
    w::Program p{"RR", 4114};
    // The trailer sits between two samples of a version 4114 program and closes that program's
    // area, so the sample after it is never read.
    p.add(sample("a", 0, 127, 4114)).add(w::trailer(1, {{"one", 36}, {"two", 37}, {"three", 38}}));
    p.add(sample("after the trailer", 0, 127, 4114));
    ImportReport report;
    const HalionTree tree = tree_of(w::fxp(w::join({p.chunk(), w::saved_path("C:\\Lib\\RR.fxp")})), report);
    EXPECT_EQ(tree.Samples.size(), 1u);
    EXPECT_TRUE(tree.Trailer.Present);
    EXPECT_EQ(tree.Trailer.Mode, 1);
    EXPECT_EQ(tree.Trailer.Keys, (std::vector<int>{36, 37, 38}));
    // The nested area ended; the outer scan went on to the saved path.
    EXPECT_EQ(tree.SavedPath, "C:\\Lib\\RR.fxp");
}

TEST(HalionTreeRead, ZeroBytesAreNoTrailerUpToVersion4113)
{
    w::Program p{"Old", 4113};
    // At version 4113 this trailer is not taken for one, so the sample after it is read as well.
    p.add(sample("a", 0, 127, 4113)).add(w::trailer(0, {{"one", 36}, {"two", 37}}));
    p.add(sample("b", 0, 127, 4113));
    ImportReport report;
    const HalionTree tree = tree_of(w::fxp(p.chunk()), report);
    EXPECT_EQ(tree.Samples.size(), 2u);
    EXPECT_FALSE(tree.Trailer.Present);
}

// Damaged trees: the scan keeps what lies before the damage and says where it is.
TEST(HalionTreeRead, StopsAtAChunkPastItsEndOrWithANegativeSize)
{
    w::Program p{"P"};
    p.add(sample("whole", 0, 10));
    const test::Bytes whole = w::fxp(p.chunk());
    p.add(sample("cut", 11, 20));
    const test::Bytes two = w::fxp(p.chunk());

    struct Case {
        const char* Name;
        test::Bytes File;
        long long Notes;
        const char* Note;
    };
    test::Bytes negative = two;
    // The second sample chunk's size, made negative.
    const std::size_t second = whole.size() - 8;
    ASSERT_EQ(std::memcmp(negative.data() + second, "HaSm", 4), 0);
    // Read as a signed 32-bit size, 0xFFFFFFF8 is -8.
    w::set32(negative, second + 4, 0xFFFFFFF8u);
    test::Bytes inside = two;
    w::set32(inside, second + 4, 0x7FFFFFF0u);
    // Cutting 200 bytes leaves the program chunk running past the file and gives two notes, the
    // first about "HaPa"; the other two cases damage only the second sample chunk and give one
    // note.
    const Case cases[] = {
        {"truncated", test::Bytes(two.begin(), two.end() - 200), 2, "\"HaPa\" runs past the end of the file"},
        {"negative size", negative, 1, "\"HaSm\" has a negative size"},
        {"size past its program", inside, 1, "\"HaSm\" runs past the end of its program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ImportReport report;
        const HalionTree tree = tree_of(c.File, report);
        // Whatever the damage, the first sample and both program records survive.
        EXPECT_EQ(tree.Samples.size(), 1u);
        EXPECT_EQ(tree.Samples[0].Path, "whole");
        EXPECT_EQ(tree.Programs.size(), 2u);
        ASSERT_EQ(report.note_count(), c.Notes);
        EXPECT_NE(report.notes()[0].Text.find(c.Note), std::string::npos) << report.notes()[0].Text;
    }
}

TEST(HalionTreeRead, NestingIsBoundedAtThirtyTwoLevels)
{
    std::vector<w::Program> levels;
    for (int level = 1; level <= 2500; ++level) levels.emplace_back(std::to_string(level));
    const test::Bytes file = w::fxp(w::nested(levels, sample("deep", 0, 127).chunk()));
    ImportReport report;
    const HalionTree tree = tree_of(file, report);
    // Only kMaxDepth + 2 program records are made and the innermost sample is never reached; the
    // whole overflow yields a single note, not one per extra level.
    EXPECT_EQ(tree.Programs.size(), static_cast<std::size_t>(limits::kMaxDepth + 2));
    EXPECT_TRUE(tree.Samples.empty());
    ASSERT_EQ(report.note_count(), 1);
    EXPECT_NE(report.notes()[0].Text.find("nested deeper than 32"), std::string::npos);
}

}  // namespace
}  // namespace tk::halion
