#include "platform/files/path_lookup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace tk::platform {
namespace {

namespace fs = std::filesystem;

// A library tree as a Windows user's files land on Linux: mixed case, spaces,
// an accented folder name.
class PathLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("tk_path_lookup_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        for (const char* file :
             {"Library/Samples/Piano/C4 Soft.wav", "Library/Samples/Piano/d4.WAV", "Library/\xC3\x89tudes/Note.wav",
              "Library/Twins/take.wav", "Library/Twins/TAKE.wav", "Library/Twins/Take.WAV"}) {
            fs::create_directories((root_ / file).parent_path());
            std::ofstream(root_ / file) << "x";
        }
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path base() const { return root_ / "Library"; }
    fs::path root_;
};

TEST_F(PathLookup, FindsTheFileWhateverTheCaseAndSeparators)
{
    struct Case {
        const char* stored;
        const char* found;  // relative to the base
    };
    const Case cases[] = {
        {"Samples/Piano/C4 Soft.wav", "Samples/Piano/C4 Soft.wav"},    // as written
        {"Samples\\Piano\\C4 Soft.wav", "Samples/Piano/C4 Soft.wav"},  // Windows separators
        {"samples\\PIANO\\c4 soft.WAV", "Samples/Piano/C4 Soft.wav"},  // every level in another case
        {"Samples/Piano/D4.wav", "Samples/Piano/d4.WAV"},
        {"./Samples/./piano/../Piano/d4.wav", "Samples/Piano/../Piano/d4.WAV"},
        {"\xC3\xA9TUDES/note.WAV", "\xC3\x89tudes/Note.wav"},  // accented letters fold too
        {"Twins/take.wav", "Twins/take.wav"},                  // the exact name wins
        {"twins/tAkE.wav", "Twins/TAKE.wav"},                  // else the smallest of the variants
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const fs::path got = resolve_path(c.stored, base());
        EXPECT_EQ(got, base() / c.found);
        EXPECT_TRUE(fs::exists(got));
    }
}

TEST_F(PathLookup, ReturnsThePathAsWrittenWhenNothingMatches)
{
    struct Case {
        const char* stored;
        const char* written;  // relative to the base, separators turned
    };
    const Case cases[] = {
        {"Samples\\Piano\\E4.wav", "Samples/Piano/E4.wav"},                            // no such file
        {"Samples\\Drums\\kick.wav", "Samples/Drums/kick.wav"},                        // no such folder
        {"Samples/Piano/C4 Soft.wav/more.wav", "Samples/Piano/C4 Soft.wav/more.wav"},  // a file is no folder
        {"Samples/Piano/C4  Soft.wav", "Samples/Piano/C4  Soft.wav"},                  // spaces are not folded away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(resolve_path(c.stored, base()), base() / c.written);
    }
}

TEST_F(PathLookup, SeesAFolderAsItIsNowAfterItChanged)
{
    const fs::path piano = base() / "Samples/Piano";
    // An old time stamp, so that the changes below are sure to show in it.
    fs::last_write_time(piano, fs::last_write_time(piano) - std::chrono::hours(1));
    EXPECT_EQ(resolve_path("samples/piano/D4.wav", base()), piano / "d4.WAV");

    fs::rename(piano / "d4.WAV", piano / "D4 Soft.wav");
    std::ofstream(piano / "d4.Wav") << "x";
    EXPECT_EQ(resolve_path("samples/piano/D4.wav", base()), piano / "d4.Wav");
    EXPECT_EQ(resolve_path("samples/piano/d4 SOFT.wav", base()), piano / "D4 Soft.wav");
}

TEST_F(PathLookup, AnAbsolutePathIgnoresTheBase)
{
    const std::string stored = (root_ / "LIBRARY" / "samples" / "piano" / "d4.wav").string();
    EXPECT_EQ(resolve_path(stored, "/nowhere"), root_ / "Library/Samples/Piano/d4.WAV");
    EXPECT_EQ(resolve_path("/no/such/File.wav", base()), fs::path("/no/such/File.wav"));
}

TEST(PathNames, CompareIgnoringCaseInAsciiAndLatin1)
{
    EXPECT_TRUE(same_name_ignoring_case("Piano C4.WAV", "piano c4.wav"));
    EXPECT_TRUE(same_name_ignoring_case("\xC3\x80\xC3\x9E", "\xC3\xA0\xC3\xBE"));  // À Þ and à þ
    EXPECT_FALSE(same_name_ignoring_case("\xC3\x97", "\xC3\xB7"));                 // × is not ÷
    EXPECT_FALSE(same_name_ignoring_case("a_b", "a-b"));
    EXPECT_FALSE(same_name_ignoring_case("ab", "abc"));
    EXPECT_FALSE(same_name_ignoring_case("[", "{"));  // only letters fold
}

}  // namespace
}  // namespace tk::platform
