/*
 * Tests the SFZ text layer as seen through a full load. It covers #define substitution, #include
 * lookup relative to the including file, cycle, depth and count limits, malformed and unknown
 * headers, comments, and how problems are gathered into one message. The fixture's load parses
 * text as main.sfz in its folder, text and wav write files there, and set and prompts hold what
 * the import produced. The SfzText helpers turn that state into low keys in region order and a
 * file:line:column prefix, so that tests can match positions inside the single message. The last
 * test replaces the file system with an SfzIncludeSource held in memory.
 */
#include "loading/sfz/sfz_text.h"
#include "loading/sfz/sfz_opcodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "loading/sfz/sfz_fixture.h"

namespace tk {
namespace {

using test::condition_of;
using test::range_high;
using test::range_low;

// Adds readers over the fixture's set and prompts; they are meant to be called after load.
class SfzText : public test::SfzFixture {
protected:
    // The lower key of every region, in order.
    std::vector<int> low_keys() const
    {
        std::vector<int> keys;
        for (const StagingRegion& r : set.Regions) keys.push_back(range_low(r, kGenKeyRange));
        return keys;
    }
    // The one message shown, or "" when none was.
    std::string message() const
    {
        // An import shows at most one message, however many problems it found, so more than one
        // fails here.
        EXPECT_LE(prompts.Messages.size(), 1u);
        return prompts.Messages.empty() ? std::string() : prompts.Messages[0];
    }
    static bool contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }
    std::string where(const std::string& file, int line, int column) const
    {
        // Normalising the path lets expected places match even when the file was reached through
        // ../ segments.
        return path(file).lexically_normal().string() + ":" + std::to_string(line) + ":" + std::to_string(column) +
               ": ";
    }
};

// Substitution uses the longest defined name, and each define takes effect only for lines after
// it.
TEST_F(SfzText, DefinesAreSubstitutedInNamesValuesAndPathsFromWhereTheyStand)
{
    wav("My Samples/x.wav");
    ASSERT_TRUE(
        load("#define $LOW 40\n"
             "#define $HIGH c5\n"
             "#define $NO 1\n"
             "#define $NOTE 62\n"
             "#define $CC 64\n"
             "#define $DIR My Samples   // the folder\n"
             "<region> sample=$DIR/x.wav lokey=$LOW hikey=$HIGH locc$CC=$NO pitch_keycenter=$NOTE\n"
             "#define $LOW 50\n"
             "<region> sample=a.wav lokey=$LOW\n"
             "#define $BOTH $LOW$NO\n"
             "<region> sample=a.wav lokey=$BOTH\n"
             "<region> sample=$MISSING/a.wav\n"));
    // Four regions, including the one whose $MISSING path stays unexpanded; a bad sample path does
    // not drop its region.
    ASSERT_EQ(set.Regions.size(), 4u);
    EXPECT_EQ(sample(0).Path, path("My Samples/x.wav").string());
    EXPECT_GT(sample(0).DataLength, 0);
    EXPECT_EQ(range_low(region(0), kGenKeyRange), 40);
    // $HIGH is the note name c5, which reads as key 72.
    EXPECT_EQ(range_high(region(0), kGenKeyRange), 72);
    const ZoneCondition* cc = condition_of(region(0), 64);
    ASSERT_TRUE(cc);
    EXPECT_EQ(cc->Low, 1);
    EXPECT_EQ(region(0).value(kGenOverridingRootKey), 62);  // $NOTE, not $NO followed by "TE"
    EXPECT_EQ(range_low(region(1), kGenKeyRange), 50);
    // $BOTH yields 50 then 1, and 501 is above the key range, so it ends up as 127.
    EXPECT_EQ(range_low(region(2), kGenKeyRange), 127);          // "501"
    EXPECT_EQ(sample(2).Path, path("$MISSING/a.wav").string());  // an unknown name stays as written
    // The stripped trailing comment and the space in $DIR show up in the path of sample 0, while
    // the unknown name reaches the file lookup as written.
    EXPECT_TRUE(contains(message(), path("$MISSING/a.wav").string() + "\": no such file")) << message();
}

TEST_F(SfzText, IncludesAreReadInPlaceRelativeToTheIncludingFile)
{
    // The backslash and the different letter case in deeper\two.SFZ still find
    // parts/deeper/Two.sfz.
    text("parts/one.sfz", "<region> sample=a.wav key=60\n#include \"deeper\\two.SFZ\"\n");
    // three.sfz is reached by ../../ from parts/deeper, which shows that each include resolves
    // from its own file's folder.
    text("parts/deeper/Two.sfz", "#define $K 65\n<region> sample=a.wav key=$K\n#include \"../../three.sfz\"\n");
    text("three.sfz", "<region> sample=a.wav key=66\n");
    ASSERT_TRUE(load("<group> volume=-3\n#include \"parts/one.sfz\"\n<region> sample=a.wav key=70\n"));
    // Regions come in text order, with included regions standing where their #include stood.
    EXPECT_EQ(low_keys(), (std::vector<int>{60, 65, 66, 70}));
    // Samples stay relative to the main file, and the group goes on across files.
    ASSERT_EQ(set.Samples.size(), 1u);
    EXPECT_EQ(sample(0).Path, path("a.wav").string());
    ASSERT_EQ(set.Layers.size(), 1u);
    // The <group> volume from main.sfz becomes attenuation on regions from every file, and all of
    // them share one layer.
    for (const StagingRegion& r : set.Regions) EXPECT_TRUE(r.has(kGenInitialAttenuation));
    EXPECT_EQ(message(), "");
}

TEST_F(SfzText, IncludeCyclesAreReadOnceAndReported)
{
    text("a.sfz", "<region> sample=a.wav key=2\n#include \"b.sfz\"\n");
    // A.sfz differs only in case from a.sfz, which is already open, so it counts as the same file.
    // The indented include is why its column is 3.
    text("b.sfz", "<region> sample=a.wav key=3\n  #include \"A.sfz\"\n#include \"main.sfz\"\n");
    ASSERT_TRUE(load("<region> sample=a.wav key=1\n#include \"a.sfz\"\n#include \"main.sfz\"\n"));
    // Each file's regions are read exactly once, even though main.sfz is included from itself and
    // from b.sfz.
    EXPECT_EQ(low_keys(), (std::vector<int>{1, 2, 3}));
    const std::string shown = message();
    EXPECT_TRUE(contains(shown, "Tonekeeper: Parts of ")) << shown;
    EXPECT_TRUE(contains(shown, where("b.sfz", 2, 3) + "#include \"A.sfz\" would read")) << shown;
    EXPECT_TRUE(contains(shown, where("b.sfz", 3, 1) + "#include \"main.sfz\" would read")) << shown;
    EXPECT_TRUE(contains(shown, where("main.sfz", 3, 1) + "#include \"main.sfz\" would read")) << shown;
}

TEST_F(SfzText, BrokenIncludesAreReportedAndTheRestIsRead)
{
    ASSERT_TRUE(
        load("<region> sample=a.wav key=1\n"
             "#include \"nothere.sfz\"\n"
             "<region> sample=a.wav key=2\n"
             "  #include \"open.sfz\n"
             "<region> sample=a.wav key=3\n"
             "#include bare.sfz\n"
             "<region> sample=a.wav key=4\n"));
    // No broken include stops the parse; all four regions around them are read.
    EXPECT_EQ(low_keys(), (std::vector<int>{1, 2, 3, 4}));
    const std::string shown = message();
    EXPECT_TRUE(contains(shown, where("main.sfz", 2, 1) + "#include \"nothere.sfz\": no such file")) << shown;
    // The column is 3 because the line starts with two spaces.
    EXPECT_TRUE(contains(shown, where("main.sfz", 4, 3) + "#include \"open.sfz is not closed")) << shown;
    EXPECT_TRUE(contains(shown, where("main.sfz", 6, 1) + "#include needs a file name in double quotes")) << shown;
}

// The opener's reason is named: a device or a folder is no text to include.
TEST_F(SfzText, AnIncludeThatIsNoRegularFileSaysSo)
{
    // A directory with a .sfz name, used next to the device /dev/zero, so that each kind of
    // non-file gets its own wording.
    std::filesystem::create_directories(path("folder.sfz"));
    ASSERT_TRUE(
        load("#include \"/dev/zero\"\n"
             "#include \"folder.sfz\"\n"
             "<region> sample=a.wav key=5\n"));
    EXPECT_EQ(low_keys(), (std::vector<int>{5}));
    const std::string shown = message();
    EXPECT_TRUE(contains(shown, where("main.sfz", 1, 1) + "#include \"/dev/zero\": a device, not a regular file"))
        << shown;
    EXPECT_TRUE(contains(shown, where("main.sfz", 2, 1) + "#include \"folder.sfz\": a folder, not a regular file"))
        << shown;
}

TEST_F(SfzText, IncludesNestOnlySoDeep)
{
    // Builds a chain f1 → f2 → … in which each file holds one region and includes the next one.
    auto name = [](int i) { return std::string("f").append(std::to_string(i)).append(".sfz"); };
    const int files = sfz_limits::kMaxIncludeDepth + 4;
    for (int i = 1; i < files; ++i)
        text(name(i), std::string("<region> sample=a.wav key=")
                          .append(std::to_string(i))
                          .append("\n#include \"")
                          .append(name(i + 1))
                          .append("\"\n"));
    ASSERT_TRUE(load("<region> sample=a.wav key=0\n#include \"f1.sfz\"\n"));
    // main.sfz plus the files down to the depth limit each add one region; deeper files are not
    // opened.
    ASSERT_EQ(static_cast<int>(set.Regions.size()), sfz_limits::kMaxIncludeDepth + 1);
    // The literal f17 and 16 in the text hold only while kMaxIncludeDepth is 16, because
    // name(kMaxIncludeDepth + 1) is the file refused.
    EXPECT_TRUE(contains(message(), where(name(sfz_limits::kMaxIncludeDepth), 2, 1) +
                                        "#include \"f17.sfz\" is nested more than 16 files deep"))
        << message();
}

TEST_F(SfzText, OnlySoManyIncludesAreFollowed)
{
    text("empty.sfz", "");
    std::string main;
    // Three includes more than the limit, all of the same empty file, so only the count can stop
    // them.
    for (int i = 0; i < sfz_limits::kMaxIncludes + 3; ++i) main += "#include \"empty.sfz\"\n";
    ASSERT_TRUE(load(main + "<region> sample=a.wav\n"));
    EXPECT_EQ(set.Regions.size(), 1u);
    // The report points at the first include over the limit, line kMaxIncludes + 1, and the region
    // after all the includes is still read.
    EXPECT_TRUE(contains(message(), where("main.sfz", sfz_limits::kMaxIncludes + 1, 1) + "more than 4096 #include"))
        << message();
}

TEST_F(SfzText, AMalformedHeaderIsReportedAndItsOpcodesSkipped)
{
    // CRLF line ends must not stick to values. The unclosed <region has its lokey=10 skipped, and
    // "< group" with a space is not a header, so its volume=-20 reaches no region.
    ASSERT_TRUE(
        load("<region> sample=a.wav key=60\r\n"
             "<region lokey=10\r\n"
             "<region> sample=a.wav key=62\r\n"
             "\t< group> volume=-20\r\n"
             "<region> sample=a.wav key=64\r\n"));
    EXPECT_EQ(low_keys(), (std::vector<int>{60, 62, 64}));
    EXPECT_EQ(range_high(region(0), kGenKeyRange), 60);  // what came before stays as it was
    EXPECT_FALSE(region(2).has(kGenInitialAttenuation));
    const std::string shown = message();
    EXPECT_TRUE(contains(shown, where("main.sfz", 2, 1) + "header \"<region\" is not closed by '>'")) << shown;
    // Column 2 because of the leading tab.
    EXPECT_TRUE(contains(shown, where("main.sfz", 4, 2) + "'<' does not start a header")) << shown;
}

// Headers are few and told when skipped; the many opcodes of other players are not.
TEST_F(SfzText, UnknownHeadersAreToldUnknownOpcodesAndDirectivesSkippedSilently)
{
    ASSERT_TRUE(
        load("#pragma once\n"
             "<region> sample=a.wav key=60\n"
             "<curve> lokey=10 v000=0\n"  // not applied to the region before
             "<effect> type=reverb\n"
             "stray words = here\n"
             "<region> sample=a.wav unknown_opcode=5 key=62 amp_velcurve_64=1\n"));
    EXPECT_EQ(low_keys(), (std::vector<int>{60, 62}));
    const std::string shown = message();
    EXPECT_TRUE(contains(shown, where("main.sfz", 3, 1) + "header <curve> is not one this importer reads")) << shown;
    EXPECT_TRUE(contains(shown, where("main.sfz", 4, 1) + "header <effect> is not one")) << shown;
    // Exactly two newlines pin the message to the two header notes, so the unknown opcodes add
    // nothing.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2) << shown;
}

TEST_F(SfzText, CommentsAndCompactLines)
{
    ASSERT_TRUE(
        load("// <region> sample=a.wav key=1\n"
             "<region> sample=a.wav key=60// trailing\n"
             "/* <region> sample=a.wav key=2\n"
             "   still a comment */ <region> sample=a.wav key=61\n"
             "<region> sample=a.wav /* inline */ hikey=70 lokey=65\n"
             "<region>sample=a.wav key=66<region>sample=a.wav key=67\n"
             "<region> sample=a.wav// key=3\n"
             "<region> sample=a.wav lokey=68 /* an unclosed comment runs to the end <region>"));
    // The 0 comes from the region whose key=3 lies inside a // comment, so its lokey keeps the
    // default. The unclosed block comment swallows the final <region>, leaving seven regions.
    EXPECT_EQ(low_keys(), (std::vector<int>{60, 61, 65, 66, 67, 0, 68}));
    // hikey=70 set before lokey on the same line still holds after the inline comment.
    EXPECT_EQ(range_high(region(2), kGenKeyRange), 70);
    EXPECT_EQ(set.Samples.size(), 1u);
    EXPECT_EQ(message(), "");
}

TEST_F(SfzText, ManyProblemsMakeOneShortMessage)
{
    std::string main;
    // Twenty malformed headers, one per line, so line n holds the nth problem.
    for (int i = 0; i < 20; ++i) main += "<bad\n";
    ASSERT_TRUE(load(main));
    ASSERT_EQ(prompts.Messages.size(), 1u);
    const std::string shown = message();
    constexpr int kKept = static_cast<int>(ImportReport::kKeptNotes);
    // The last kept note is on line kKeptNotes, and the next one is only counted, for example as
    // "(and 20 - kKept more problems)".
    EXPECT_TRUE(contains(shown, where("main.sfz", kKept, 1))) << shown;
    EXPECT_FALSE(contains(shown, where("main.sfz", kKept + 1, 1))) << shown;
    EXPECT_TRUE(contains(shown, "(and " + std::to_string(20 - kKept) + " more problems)")) << shown;
}

// Files held in memory, found by their normalised path.
class MemoryFiles final : public SfzIncludeSource {
public:
    std::filesystem::path resolve(std::string_view written, const std::filesystem::path& base) const override
    {
        return (base / sfz::with_slashes(written)).lexically_normal();
    }
    std::unique_ptr<platform::ByteSource> open(const std::filesystem::path& path, std::string& why) const override
    {
        const auto found = Files.find(path.string());
        if (found == Files.end()) {
            // This reason reaches the import report unchanged, as the last expectation in the test
            // below shows.
            why = "not held in memory";
            return nullptr;
        }
        return std::make_unique<platform::MemorySource>(found->second);
    }
    std::map<std::string, test::Bytes> Files;
};

TEST(SfzIncludeSources, IncludesAndSamplesComeFromTheGivenSource)
{
    MemoryFiles files;
    // The sample path uses a backslash and is written from inside parts/, yet it must resolve from
    // the main file's folder /mem.
    const std::string inc = "<region> sample=sub\\s.wav key=61\n";
    files.Files["/mem/parts/inc.sfz"] = test::Bytes(inc.begin(), inc.end());
    files.Files["/mem/sub/s.wav"] = test::sfz_wav_bytes();
    const std::string main = "#include \"parts/inc.sfz\"\n<region> sample=sub/gone.wav\n";
    platform::MemorySource source(main.data(), main.size());
    StagingSet set;
    ImportReport report;
    // Samples are also read through the given source, because /mem/sub/s.wav exists only in the
    // map.
    ASSERT_TRUE(import_sfz(source, "/mem/main.sfz", set, report, &files));
    ASSERT_EQ(set.Samples.size(), 2u);
    EXPECT_EQ(set.Samples[0].Path, "/mem/sub/s.wav");
    EXPECT_EQ(set.Samples[0].DataLength, test::kSfzTestFrames * 2);
    EXPECT_EQ(set.Samples[1].DataLength, 0);
    EXPECT_EQ(range_low(set.Regions.at(0), kGenKeyRange), 61);
    ASSERT_EQ(report.notes().size(), 1u);
    EXPECT_EQ(report.notes()[0].Text, "sample \"/mem/sub/gone.wav\": not held in memory; its regions stay silent");
    EXPECT_EQ(report.notes()[0].Place.Line, 2);
}

}  // namespace
}  // namespace tk
