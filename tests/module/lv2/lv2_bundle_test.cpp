/*
 * Checks the LV2 bundle from outside the plug-in: after a CMake install into a scratch prefix,
 * lilv's command-line tools must list both plug-ins with their name, class, port counts and
 * features, and lv2_validate must report no errors and no warnings. It also checks which symbols
 * the built module exports, and that the state's path mapping rewrites only the file of each
 * FilePath line. The install test skips when either tool is not on the search path.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "../host_process.h"
#include "loading/audio/audio_fixture_writer.h"
#include "lv2_test_host.h"
#include "module/lv2/state_paths.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

// How often `part` occurs in `text`.
int occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    // Each search resumes after the end of the last match, so matches never overlap: "aaaa" holds
    // "aa" twice, not three times.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

bool installed(const char* program)
{
    return std::system(("command -v " + std::string(program) + " >/dev/null").c_str()) == 0;
}

// The README's install, then lilv's tools read the bundle from the prefix, with the LV2
// core descriptions of the system beside it.
TEST(Lv2Bundle, InstalledWhereHostsLookListedWithItsPortsAndValid)
{
    if (!installed("lv2info") || !installed("lv2_validate"))
        GTEST_SKIP()
            << "lv2info or lv2_validate is missing (Debian lilv-utils, lv2-dev, sordi; scripts/install-deps.sh)";
    test::AudioScratchDir prefix("lv2_install");
    // Every path goes through the shell by std::system, so each is shell-quoted.
    const std::string install = test::shell_quoted(TK_CMAKE_COMMAND) + " --install " +
                                test::shell_quoted(TK_BUILD_DIR) + " --prefix " + test::shell_quoted(prefix.path());
    ASSERT_EQ(std::system((install + " >/dev/null").c_str()), 0);
    const fs::path bundle = prefix / "lib/lv2/tonekeeper.lv2";
    for (const char* file : {"manifest.ttl", "tonekeeper.ttl", "tonekeeper.so"})
        EXPECT_TRUE(fs::is_regular_file(bundle / file)) << file;

    // Set as a prefix on each command rather than with setenv, so the test process's own
    // environment is left alone.
    const std::string lilv = "LV2_PATH=" + test::shell_quoted(prefix / "lib/lv2") + ":/usr/lib/lv2 ";
    const std::string listed = test::output_of(lilv + "lv2ls");
    struct Case {
        const char* Uri;
        const char* Name;
        int AudioOutputs;
    };
    // The stereo plug-in has 2 audio outputs and the multi one 32; each has exactly one atom port.
    for (const Case& c : {Case{test::kStereoUri, "Tonekeeper Stereo", 2}, Case{test::kMultiUri, "Tonekeeper", 32}}) {
        EXPECT_NE(listed.find(c.Uri), std::string::npos) << listed;
        const std::string info = test::output_of(lilv + "lv2info " + c.Uri);
        EXPECT_NE(info.find("Name:              " + std::string(c.Name) + "\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Class:             Instrument Plugin"), std::string::npos) << info;
        // Counts are taken on lv2info's text: with 2 audio outputs the stereo plug-in must show
        // AudioPort twice and OutputPort twice, so no port besides the audio ones is an output.
        EXPECT_EQ(occurrences(info, "lv2core#AudioPort"), c.AudioOutputs) << info;
        EXPECT_EQ(occurrences(info, "lv2core#OutputPort"), c.AudioOutputs);
        EXPECT_EQ(occurrences(info, "atom#AtomPort"), 1);
        EXPECT_NE(info.find("ui#X11UI"), std::string::npos);
        EXPECT_NE(info.find("state#interface"), std::string::npos);
    }
    const std::string validation = test::output_of("lv2_validate " + test::shell_quoted(bundle / "manifest.ttl") + " " +
                                                   test::shell_quoted(bundle / "tonekeeper.ttl"));
    // The summary line must report zero errors, and the word "warning" anywhere in the output
    // fails the test.
    EXPECT_NE(validation.find("Found 0 errors"), std::string::npos) << validation;
    EXPECT_EQ(validation.find("warning"), std::string::npos) << validation;
}

TEST(Lv2Bundle, TheBinaryShowsOnlyTheDescriptorEntries)
{
    const fs::path binary = test::built_bundle() / "tonekeeper.so";
    // The set comparison fails on any other exported symbol as well as on a missing descriptor.
    EXPECT_EQ(test::exported_names(binary), (std::set<std::string>{"lv2_descriptor", "lv2ui_descriptor"}));
    test::expect_only_desktop_libraries(binary);
}

TEST(Lv2StatePaths, OnlyTheFileOfEveryFileLineIsMapped)
{
    // Angle brackets mark exactly the span handed to the mapper, so each expected string shows
    // which characters counted as the file.
    const auto mark = [](const std::string& path) { return "<" + path + ">"; };
    struct Case {
        const char* Multi;
        const char* Mapped;
    };
    // The first case is a multi as saved, with CRLF line ends and a tab before the key; the line
    // end stays outside the brackets.
    const Case cases[] = {
        {"*PART1 {\r\n\t*FilePath /a/b.sf2\r\n}\r\n", "*PART1 {\r\n\t*FilePath </a/b.sf2>\r\n}\r\n"},
        {"*filepath x y.wav\n*FilePathX z\n", "*filepath <x y.wav>\n*FilePathX z\n"},  // spaces kept, case ignored
        {"\t*FilePath \r\n*FilePath\n\r\n\r\n*Volume 3", "\t*FilePath \r\n*FilePath\n\r\n\r\n*Volume 3"},  // no file
        {"  *FilePath C:\\Samples\\piano.sf2", "  *FilePath <C:\\Samples\\piano.sf2>"},  // last line, no end
        {"", ""},
    };
    // The input is printed on failure because its control characters make a difference hard to see
    // otherwise.
    for (const Case& c : cases) EXPECT_EQ(lv2::map_file_paths(c.Multi, mark), c.Mapped) << c.Multi;
}

}  // namespace
}  // namespace tk
