/*
 * Tests for sample search: reading WAV and AIFF headers into a StagingSample, the
 * RememberedFolders list, and SampleSearch resolving the paths an instrument stores. A search
 * tries candidate paths inside the library folder, with case folding, then remembered folders,
 * then a breadth-first tree search within limits, then a folder the user picks. The order depends
 * on the library kind. Prompts are replaced by test classes, and the fixture's RememberedFolders
 * is shared by every search in a test, so a folder found for one instrument helps the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "loading/audio/audio_fixture_writer.h"
#include "loading/sample_search/sample_header.h"
#include "loading/sample_search/sample_search.h"
#include "platform/prompts/headless_prompts.h"
#include "support/recording_prompts.h"

namespace tk::sample_search {
namespace {

namespace fs = std::filesystem;
using test::AudioFileBytes;
using test::Bytes;

// 60 frames of PCM silence at 48 kHz. The data size is 60 * channels * bits / 8, so 120 bytes mono
// 16-bit and 360 bytes stereo 24-bit, which the header test expects.
Bytes small_wav(int channels = 1, int bits = 16)
{
    return AudioFileBytes::wav()
        .chunk("fmt ", test::wav_fmt(1, channels, 48000, bits))
        .chunk("data", Bytes(static_cast<std::size_t>(60 * channels * bits / 8), 0))
        .finish();
}

// Answers the folder prompt with `Folder`, and keeps the titles it was shown.
class FolderPrompts final : public platform::UserPrompts {
public:
    platform::PromptAnswer message(const std::string&, const std::string&, platform::MessageKind) override
    {
        // Any message is answered with Cancel.
        return platform::PromptAnswer::Cancel;
    }
    std::string choose_folder(const std::string& title, const std::string&) override
    {
        Titles.push_back(title);
        // Records the title, then answers with Folder whatever was asked.
        return Folder;
    }
    std::string choose_file(const std::string&, const std::string&, const std::string&) override { return {}; }
    void progress(int) override {}
    void pump_messages(int) override {}

    std::string Folder;
    std::vector<std::string> Titles;
};

// A library folder "lib" holding instruments and samples, and a folder
// "elsewhere" outside it.
class SampleSearchTest : public ::testing::Test {
protected:
    fs::path path(const std::string& name) const { return dir_ / ("lib/" + name); }
    fs::path outside(const std::string& name) const { return dir_ / ("elsewhere/" + name); }
    void put(const fs::path& file, const Bytes& bytes = small_wav())
    {
        fs::create_directories(file.parent_path());
        test::write_file(file, bytes);
    }
    // The instrument lies under "lib", and every search shares folders_, so folders remembered by
    // one search are seen by the next.
    SampleSearch search(const std::string& instrument, platform::UserPrompts& prompts, TreeSearchLimits limits = {},
                        LibraryKind kind = LibraryKind::Kontakt)
    {
        return SampleSearch({kind, path(instrument), {}, limits, &folders_}, prompts);
    }
    static std::vector<SampleEntry> entries(std::initializer_list<const char*> stored)
    {
        std::vector<SampleEntry> out;
        for (const char* s : stored) out.push_back(make_entry(s));
        return out;
    }
    // Kontakt's candidates: beside the instrument as written, then by file name there.
    static CandidatePaths beside(const SampleSearch& s)
    {
        // Captures the search by reference, so the returned function must not outlive s.
        return [&s](const SampleEntry& e) {
            return std::vector<std::string>{s.instrument_folder() + e.StoredPath, s.instrument_folder() + e.FileName};
        };
    }

    test::AudioScratchDir dir_{"sample_search"};
    RememberedFolders folders_{2048};
    platform::SilentPrompts silent_;
};

TEST(SampleHeader, WavAndAiffHeadersFillTheSample)
{
    test::AudioScratchDir dir("sample_header");
    struct Case {
        const char* name;
        Bytes bytes;
        bool read;
        int channels, bits, bytesPerFrame, byteOrder, format, dataLength;
        float rate;
    };
    // Big-endian AIFF gives ByteOrder 1, and the "fl32" AIFC gives Format 3 with 8 bytes per
    // stereo frame. The text and four-byte files are not read and leave the default fields: 1
    // channel, 16 bits, 44100 Hz.
    const std::vector<Case> cases = {
        {"mono.wav", small_wav(), true, 1, 16, 2, 0, 1, 120, 48000},
        {"stereo24.wav", small_wav(2, 24), true, 2, 24, 6, 0, 1, 360, 48000},
        {"big.aif",
         AudioFileBytes::aiff()
             .chunk("COMM", test::aiff_comm(1, 10, 16, 22050))
             .chunk("SSND", test::aiff_ssnd(Bytes(20, 0)))
             .finish(),
         true, 1, 16, 2, 1, 1, 20, 22050},
        {"float.aifc",
         AudioFileBytes::aifc()
             .chunk("COMM", test::aiff_comm(2, 5, 32, 44100, "fl32"))
             .chunk("SSND", test::aiff_ssnd(Bytes(40, 0)))
             .finish(),
         true, 2, 32, 8, 1, 3, 40, 44100},
        {"text.wav", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'}, false, 1, 16, 2, 0, 1, 0,
         44100},
        {"short.wav", Bytes{'R', 'I', 'F', 'F'}, false, 1, 16, 2, 0, 1, 0, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(dir / c.name, c.bytes);
        StagingSample sample;
        // DataLength starts at 999 so the check shows that a failed read resets it to 0.
        sample.DataLength = 999;
        std::string problem;
        EXPECT_EQ(read_sample_header(dir / c.name, sample, &problem), c.read) << problem;
        EXPECT_EQ(c.read, problem.empty());
        EXPECT_EQ(sample.Channels, c.channels);
        EXPECT_EQ(sample.Stereo, c.channels == 2 ? 1 : 0);
        EXPECT_EQ(sample.Bits, c.bits);
        EXPECT_EQ(sample.BytesPerFrame, c.bytesPerFrame);
        EXPECT_EQ(sample.ByteOrder, c.byteOrder);
        EXPECT_EQ(sample.Format, c.format);
        EXPECT_EQ(sample.DataLength, c.dataLength);
        EXPECT_EQ(sample.Rate, c.rate);
        // OwnFile and Path are set whether or not the header could be read.
        EXPECT_EQ(sample.OwnFile, 1);
        EXPECT_EQ(sample.Path, (dir / c.name).string());
    }
    StagingSample missing;
    std::string problem;
    EXPECT_FALSE(read_sample_header(dir / "absent.wav", missing, &problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(missing.DataLength, 0);
}

TEST(RememberedFoldersList, PairsAreKeptOnceInOrderWithinTheRoom)
{
    // Room for three pairs. Folders are stored with a trailing slash, so "/lib/Samples" and
    // "/lib/Samples/" are the same pair, and a new pair is refused once the list is full.
    RememberedFolders list(3);
    EXPECT_TRUE(list.remember("/lib/a.nki", "/lib/Samples"));
    EXPECT_FALSE(list.remember("/lib/a.nki", "/lib/Samples/"));  // the same pair
    EXPECT_TRUE(list.remember("/lib/b.nki", "/lib/Samples/"));
    EXPECT_TRUE(list.remember("/lib/a.nki", "/other"));
    EXPECT_FALSE(list.remember("/lib/a.nki", "/full"));
    EXPECT_EQ(list.of_instrument("/lib/a.nki"), (std::vector<std::string>{"/lib/Samples/", "/other/"}));
    ASSERT_EQ(list.all().size(), 3u);
    EXPECT_EQ(list.all()[1].InstrumentPath, "/lib/b.nki");
}

TEST_F(SampleSearchTest, CandidatesResolveWindowsPathsInsideTheLibraryOnly)
{
    put(path("Samples/Piano C3.wav"));
    put(path("Other Instruments/Samples/kick.wav"));
    put(path("exact.wav"));
    put(path("EXACT.wav"));
    put(outside("secret.wav"));
    // The instrument lies in lib/Instruments, so "..\\" leads to the library folder itself.
    SampleSearch s = search("Instruments/grand.nki", silent_);
    struct Case {
        std::string candidate;
        fs::path expect;  // empty: nothing
    };
    const std::string escape = "..\\..\\elsewhere\\secret.wav";
    // Backslashes are turned into separators and letter case is folded when no exact match exists.
    // A path that leaves the library, an absolute path outside it, a drive-letter path, a folder
    // or an empty string finds nothing.
    const std::vector<Case> cases = {
        {"..\\Samples\\Piano C3.wav", path("Samples/Piano C3.wav")},
        {"..\\samples\\PIANO c3.WAV", path("Samples/Piano C3.wav")},
        {"../Other Instruments/Samples/kick.wav", path("Other Instruments/Samples/kick.wav")},
        {path("Samples/Piano C3.wav").string(), path("Samples/Piano C3.wav")},
        {"..\\exact.wav", path("exact.wav")},  // the exact name before the folded one
        {escape, {}},
        {outside("secret.wav").string(), {}},
        {"C:\\lib\\Samples\\Piano C3.wav", {}},
        {"..\\Samples", {}},  // a folder
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.candidate);
        const auto found = s.existing(c.candidate);
        EXPECT_EQ(found.value_or(fs::path()), c.expect);
    }
    // A remembered folder opens its tree to the paths of the file.
    s.remember_folder(dir_ / "elsewhere");
    EXPECT_EQ(s.existing(escape).value_or(fs::path()), outside("secret.wav"));
}

TEST_F(SampleSearchTest, TreeSearchTakesTheFirstCopyBreadthFirstAndRemembersItsFolder)
{
    put(outside("deep/er/a.wav"));
    put(outside("deep/A.WAV"));
    put(outside("deep/b.aiff"));
    put(outside(".hidden/c.wav"));
    put(outside("deep/c.txt"));
    put(outside("deep/\xC3\x84rger.wav"));  // "Ärger.wav" in UTF-8
    put(outside("deep/\xC3\xA4rgerlich.wav"));
    SampleSearch s = search("grand.nki", silent_);
    // Only the file name after the last backslash is matched. deep/A.WAV is found before
    // deep/er/a.wav because shallower folders are searched first. Case folding covers "Ä" too, so
    // both "äRGER.WAV" and "ärger.wav" match "Ärger.wav" and not "ärgerlich.wav". The .hidden
    // folder is not searched, so c.wav stays missing.
    auto list = entries({"x\\a.wav", "x\\B.aiff", "c.wav", "\xC3\xA4RGER.WAV", "\xC3\xA4rger.wav"});
    s.search_folder_tree(dir_ / "elsewhere", list);
    EXPECT_EQ(list[3].Path, outside("deep/\xC3\x84rger.wav"));
    EXPECT_EQ(list[4].Path, outside("deep/\xC3\x84rger.wav"));
    EXPECT_EQ(list[0].Path, outside("deep/A.WAV"));
    EXPECT_EQ(list[1].Path, outside("deep/b.aiff"));
    EXPECT_TRUE(list[0].Found && list[1].Found);
    EXPECT_FALSE(list[2].Found);
    // The folder of the found samples is remembered for the instrument, with a trailing slash.
    EXPECT_EQ(folders_.of_instrument(path("grand.nki").string()),
              std::vector<std::string>{outside("deep").string() + "/"});
}

TEST_F(SampleSearchTest, TreeSearchListsEachFolderOnceAndFollowsNoFolderLinks)
{
    put(outside("a/b/one.wav"));
    fs::create_directory_symlink(dir_ / "elsewhere", outside("a/b/loop"));
    fs::create_directory_symlink(dir_ / "lib", outside("a/to_lib"));
    put(path("Samples/two.wav"));
    SampleSearch s = search("grand.nki", silent_);
    auto list = entries({"missing.wav", "two.wav"});
    s.search_folder_tree(dir_ / "elsewhere", list);
    // Three folders are listed: elsewhere, a and a/b. The two links are not followed, so two.wav,
    // reachable only through to_lib, stays missing.
    EXPECT_EQ(s.folders_listed(), 3);
    EXPECT_FALSE(list[1].Found);  // only behind a link
    s.search_folder_tree(outside("a"), list);
    // Searching from "a" lists nothing new: a SampleSearch lists each folder at most once, however
    // often it is asked.
    EXPECT_EQ(s.folders_listed(), 3);
    EXPECT_TRUE(s.bound_reached().empty());
}

TEST_F(SampleSearchTest, TreeSearchStopsAtItsBoundsAndSaysSo)
{
    for (char c = 'a'; c < 'g'; ++c) put(outside(std::string(1, c) + "/x.txt"));
    put(outside("d1/d2/d3/deep.wav"));
    struct Case {
        const char* name;
        TreeSearchLimits limits;
        bool found, bound;
    };
    // Six shallow folders and d1/d2/d3 hold deep.wav three levels down. A folder limit of 4 or a
    // time limit of 0 stops the search and reports it. Depth 2 misses the file without counting as
    // a stop, and depth 3 finds it.
    const std::vector<Case> cases = {
        {"folders", {24, 4, std::chrono::milliseconds(15000)}, false, true},
        {"depth", {2, 50000, std::chrono::milliseconds(15000)}, false, false},
        {"time", {24, 50000, std::chrono::milliseconds(0)}, false, true},
        {"roomy", {3, 50000, std::chrono::milliseconds(15000)}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleSearch s = search("grand.nki", silent_, c.limits);
        // The outside tree is remembered for this instrument, so resolve searches it after the
        // candidates beside the instrument fail.
        folders_.remember(path("grand.nki").string(), (dir_ / "elsewhere").string());
        auto list = entries({"deep.wav"});
        ImportReport report;
        s.resolve(list, beside(s), report);
        EXPECT_EQ(list[0].Found, c.found);
        EXPECT_EQ(!s.bound_reached().empty(), c.bound);
        const auto lines = report.lines("grand.nki");
        const bool noted = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("search for samples stopped") != l.npos;
        });
        // The report carries the "search for samples stopped" line exactly when a bound was
        // reached.
        EXPECT_EQ(noted, c.bound);
    }
}

TEST_F(SampleSearchTest, KontaktOrderUsesCandidatesThenRememberedFoldersThenTheUsersFolder)
{
    // The library moved: its samples now lie in a sibling tree that only the user knows.
    put(outside("Library/Samples/Piano/p1.wav"));
    put(outside("Library/Samples/Piano/p2.wav"));
    put(path("Instruments/beside.wav"));
    FolderPrompts prompts;
    prompts.Folder = (dir_ / "elsewhere/Library").string();
    SampleSearch first = search("Instruments/grand.nki", prompts);
    // The first entry's old drive path fails every candidate, so the user is asked once for a
    // folder. The tree search under it finds p1 and remembers Library/Samples/Piano, where the
    // third entry is then found by folded case. "beside.wav" is found next to the instrument.
    auto list = entries({"D:\\Old\\Samples\\Piano\\p1.wav", "beside.wav", "Samples\\Piano\\P2.wav"});
    ImportReport report;
    first.resolve(list, beside(first), report);
    EXPECT_EQ(list[0].Path, outside("Library/Samples/Piano/p1.wav"));
    EXPECT_EQ(list[1].Path, path("Instruments/beside.wav"));
    EXPECT_EQ(list[2].Path, outside("Library/Samples/Piano/p2.wav"));
    ASSERT_EQ(prompts.Titles.size(), 1u);
    EXPECT_EQ(prompts.Titles[0], "Please select folder with Kontakt samples for\ngrand.nki");
    // Every sample was found, so nothing is noted.
    EXPECT_TRUE(report.empty());

    // A second instrument of the library finds them through the folder remembered for the first.
    SampleSearch second = search("Instruments/upright.nki", prompts);
    auto more = entries({"D:\\Old\\Samples\\Piano\\p2.wav"});
    second.resolve(more, beside(second), report);
    EXPECT_EQ(more[0].Path, outside("Library/Samples/Piano/p2.wav"));
    EXPECT_EQ(prompts.Titles.size(), 1u);
    // The second instrument finds p2 by looking directly in the folder remembered for the first
    // one: no folder is listed and no prompt is shown.
    EXPECT_EQ(second.folders_listed(), 0);
}

TEST_F(SampleSearchTest, WithoutAWindowTheFolderPromptCancelsAndMissingSamplesAreNoted)
{
    put(path("Samples/here.wav"));
    platform::HeadlessPrompts headless;
    // Both library kinds behave alike: a headless prompt returns no folder, so the missing sample
    // is only noted and no folder is remembered.
    for (LibraryKind kind : {LibraryKind::Kontakt, LibraryKind::Halion}) {
        SampleSearch s = search("Instruments/grand.nki", headless, {}, kind);
        auto list = entries({"..\\Samples\\here.wav", "Samples\\gone.wav"});
        ImportReport report;
        s.resolve(list, beside(s), report);
        EXPECT_TRUE(list[0].Found);
        EXPECT_FALSE(list[1].Found);
        ASSERT_EQ(report.notes().size(), 1u);
        // The note gives the stored path and the file name that was searched for.
        EXPECT_EQ(report.notes()[0].Text, "sample not found: Samples\\gone.wav (searched for \"gone.wav\")");
        EXPECT_TRUE(folders_.empty());
    }
}

TEST_F(SampleSearchTest, HalionOrderSearchesRememberedTreesBeforeAsking)
{
    put(outside("Lib/deep/h.wav"));
    // The remembered folder belongs to an unrelated instrument, yet its tree is searched, and
    // h.wav is found two levels below it.
    folders_.remember("/some/other/program.fxp", (dir_ / "elsewhere").string());
    FolderPrompts prompts;
    SampleSearch s = search("Programs/organ.fxp", prompts, {}, LibraryKind::Halion);
    auto list = entries({"C:\\Lib\\h.wav", "nowhere.wav"});
    ImportReport report;
    s.resolve(list, beside(s), report);
    EXPECT_EQ(list[0].Path, outside("Lib/deep/h.wav"));
    EXPECT_FALSE(list[1].Found);
    // The prompt is still shown once, for "nowhere.wav", which no remembered tree holds.
    ASSERT_EQ(prompts.Titles.size(), 1u);
    EXPECT_EQ(prompts.Titles[0], "Please select folder with Halion samples for\norgan.fxp");
}

}  // namespace
}  // namespace tk::sample_search
