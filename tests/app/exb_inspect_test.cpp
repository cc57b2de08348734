// The JSON dump of one small Emulator X bank, kept as a golden file: any change
// in what the importer and the builder make of it shows up as a diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "command_run.h"
#include "loading/audio/audio_fixture_writer.h"
#include "loading/exb/exb_fixture_writer.h"

namespace tk {
namespace {

using namespace test::exbw;

// TK_SOURCE_DIR points into the source tree, so the golden file is read from there and updated
// there, not in the build folder.
const std::string kGolden = std::string(TK_SOURCE_DIR) + "/tests/app/golden/exb_bank_inspect.json";

Bank golden_bank()
{
    Preset pad{.Name = "Glass Pad", .Bank = 1, .Program = 4, .Transpose = -12, .Volume = -3};
    // Only the first of the sixteen controllers is set to 64; the braces zero the other fifteen.
    pad.Controllers = std::array<std::uint8_t, 16>{64};
    Envelope amp{{0.08279f, 0.04532f, 0.13908f, 0.18536f, 0.23309f, 0.04532f}, {100, 80, 60, 50, 20, 0}};
    pad.Voices.push_back({.Zones = {{.RootKey = 48, .Windows = {{.Low = 0, .High = 59}, {}}},
                                    {.SampleId = 2, .FineTune = 12, .Pan = 20, .Windows = {{.Low = 60, .High = 127}, {}}}},
                          .Windows = {{.Low = 24, .LowFade = 6, .HighFade = 12, .High = 108}, {.Low = 1, .High = 127}},
                          .ControllerWindows = {{17, {.Low = 0, .LowFade = 20, .High = 127}}},
                          .CoarseTune = 1,
                          .FineTune = -5,
                          .Volume = -2,
                          .Filter = std::array<float, 3>{1, 0.6f, 0.25f},
                          .Envelopes = {amp},
                          .Cords = {{20, 56, 40}},
                          .Lfos = {{0.3f, 5}}});
    pad.Voices.push_back({.Zones = {{.Volume = -6}}, .Mode = 9});
    Preset lead{.Name = "Lead"};
    lead.Voices.push_back({.Zones = {{.RootKey = 72}}, .Mode = 1});
    lead.Voices.push_back({.Zones = {{}}, .Windows = {{.Low = 36, .High = 48}, {}}, .Linked = true, .LinkedPreset = 0});
    // The second values 1 and 1000 appear in the names of the two .ebl files the test writes into
    // SamplePool.
    return {{pad, lead}, {{1, 1}, {2, 1000}}};
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // Searching resumes just past the inserted text, so a `to` that contains `from` is not
    // replaced again and the loop ends.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(ExbInspect, TheDumpOfASmallBankMatchesItsGolden)
{
    test::AudioScratchDir dir("exb_inspect");
    // The .ebl sample files go in a SamplePool folder next to Bank.exb.
    std::filesystem::create_directories(dir / "SamplePool");
    test::write_file(dir / "Bank.exb", golden_bank().bytes());
    test::write_file(dir / "SamplePool" / "BankSL001.ebl", Ebl{.Name = "Glass C3", .Loops = true}.bytes());
    test::write_file(dir / "SamplePool" / "BankSL1000.ebl",
                     Ebl{.Name = "Glass C5", .Rate = 48000, .Width = 3, .Stereo = true}.bytes());

    // --all asks for the full dump rather than a single preset.
    const test::CommandRun run = test::tonekeeper({"inspect", "--all", (dir / "Bank.exb").string()});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The scratch folder's path differs between runs, so every mention of it becomes "DIR" to keep
    // the dump comparable.
    const std::string dump = replaced(run.Out, dir.path().string(), "DIR");
    // Any value of TK_UPDATE_GOLDEN rewrites the golden file before the comparison, which then
    // reads that same text back and passes.
    if (std::getenv("TK_UPDATE_GOLDEN")) std::ofstream(kGolden, std::ios::binary) << dump;
    std::stringstream golden;
    // A golden file that cannot be opened yields empty text, so the comparison fails instead of
    // throwing.
    golden << std::ifstream(kGolden, std::ios::binary).rdbuf();
    EXPECT_EQ(dump, golden.str()) << "(TK_UPDATE_GOLDEN=1 makes this dump the golden file)";
}

}  // namespace
}  // namespace tk
