/*
 * Checks `inspect`'s JSON dump of a HALion program built by the test against a golden file,
 * together with the standard-error note for a sample that cannot be found. One sample exists on
 * disk in a scratch library folder; the program names it and a missing sample by Windows paths and
 * is packed as an .fxp. The test calls run_inspect directly rather than going through the
 * top-level command line, and replaces the scratch path in the output with "$DIR" before
 * comparing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/inspect_command.h"
#include "command_run.h"
#include "loading/halion/halion_fixture_writer.h"

namespace tk {
namespace {

namespace w = test::halw;

std::string replaced(std::string text, const std::string& what, const std::string& with)
{
    // Searching resumes just past the inserted text, so a `with` that contains `what` is not
    // replaced again.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// A program with two layers, a missing sample, a loop, a crossfade, a release
// zone and a keyswitch, as `inspect` prints it. With TK_UPDATE_GOLDEN=1 the
// golden dump is rewritten.
TEST(HalionInspect, DumpsAProgramAsTheGoldenFileHoldsIt)
{
    test::AudioScratchDir dir("halion_inspect");
    std::filesystem::create_directories(dir / "Lib/Samples");
    std::filesystem::create_directories(dir / "Lib/Programs");
    // 400 zero bytes of 16-bit mono are 200 frames, so the loop from 20 to 180 set below lies
    // inside the data.
    test::write_file(dir / "Lib/Samples/Pluck C4.wav", test::AudioFileBytes::wav()
                                                           .chunk("fmt ", test::wav_fmt(1, 1, 22050, 16))
                                                           .chunk("data", test::Bytes(400, 0))
                                                           .finish());
    w::Sample pluck;
    pluck.Path = "C:\\Lib\\Samples\\Pluck C4.wav";
    pluck.Name = "Pluck C4.wav";
    pluck.KeyHigh = 64;
    pluck.KeyFade = {0, 1};
    pluck.LoopMode = 2;
    pluck.LoopStart = 20;
    pluck.LoopEnd = 180;
    pluck.Cutoff = 0.7632f;
    pluck.Resonance = 0.25f;
    pluck.Filter = {{0.05, 1}, {0.2, 0.5}, {0.3, 0}};
    pluck.FilterSustain = 1;
    // The release zone starts as a copy of the pluck, then takes its own trigger mode and the key
    // range 60..127.
    w::Sample release = pluck;
    release.TriggerMode = 2;
    release.KeyLow = 60;
    release.KeyHigh = 127;
    release.KeyFade = {0, 0};
    w::Sample missing;
    // Only Pluck C4.wav is written to disk, so this path stays unresolved and produces the note
    // checked at the end.
    missing.Path = "C:\\Lib\\Samples\\Gone.wav";
    missing.Name = "Gone.wav";
    missing.RootKey = 72;
    missing.ConditionModes[0] = 5;
    missing.Controllers[0] = {24.0f / 127, 24.0f / 127, 122};
    w::Program harp("Harp");
    // Harp holds two sub-programs: Body with the pluck and release zones, and Noise with the
    // missing sample.
    harp.add(w::Program("Body").add(pluck).add(release)).add(w::Program("Noise").add(missing));
    const std::string program = (dir / "Lib/Programs/Harp.fxp").string();
    test::write_file(program, w::fxp(harp.chunk()));

    const test::CommandRun run = test::run_capturing(&run_inspect, {program});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string dump = replaced(run.Out, dir.path().string(), "$DIR");
    const std::string golden = std::string(TK_SOURCE_DIR) + "/tests/app/golden/halion_program.json";
    // Unlike the value-free check used elsewhere, only the exact value "1" rewrites the golden
    // file.
    if (const char* update = std::getenv("TK_UPDATE_GOLDEN"); update && std::string(update) == "1")
        std::ofstream(golden, std::ios::binary) << dump;
    std::ifstream in(golden, std::ios::binary);
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(dump, expected.str());
    // The missing sample does not fail the run (status 0) but is reported on standard error by its
    // stored path.
    EXPECT_NE(run.Err.find("sample not found: C:\\Lib\\Samples\\Gone.wav"), std::string::npos) << run.Err;
}

}  // namespace
}  // namespace tk
