/*
 * Builds a small instrument of the Kontakt 2 kind on disk, runs `inspect` on it and compares the
 * printed JSON with a stored golden file. Audio fixture helpers write the one sample that exists.
 * Kontakt fixture helpers build the groups, zones and program text and pack them into the
 * instrument file. `replaced` swaps the scratch folder for a fixed token before comparing, so the
 * golden text does not depend on where the folder was made.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/inspect_command.h"
#include "command_run.h"
#include "loading/audio/audio_fixture_writer.h"
#include "loading/kontakt/kontakt_fixture_writer.h"

namespace tk {
namespace {

std::string replaced(std::string text, const std::string& what, const std::string& with)
{
    // Each search resumes just past the inserted text, so text inside `with` is not searched
    // again; "/tmp/x/a /tmp/x/b" with "/tmp/x" → "$DIR" gives "$DIR/a $DIR/b".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// A Kontakt 2 instrument of two groups (one filtered, with an envelope; one
// round robin), a looped zone and a zone whose sample is missing, as
// `inspect` prints it. The scratch folder reads "$DIR".
TEST(KontaktInspect, GoldenDumpOfASmallInstrument)
{
    // The instrument sits in Instruments and the sample in Samples, so zone paths must reach
    // across the two folders.
    test::AudioScratchDir dir("kontakt_inspect");
    std::filesystem::create_directories(dir / "Instruments");
    std::filesystem::create_directories(dir / "Samples");
    // A 400-frame mono 16-bit file whose values climb from 0 to 39/50 = 0.78 and restart every 40
    // frames; the loop of 100 + 200 frames stays inside it.
    test::write_file(dir / "Samples/Piano C3.wav",
                     test::AudioFileBytes::wav()
                         .chunk("fmt ", test::wav_fmt(1, 1, 44100, 16))
                         .chunk("data", test::pcm16_le(400, 1, [](int f, int) { return (f % 40) / 50.0; }))
                         .finish());
    const test::KontaktDialect d{true};
    // The first group's name carries an XML-escaped ampersand; the second group has only a pan
    // value and round-robin criteria.
    const std::string groups =
        test::kontakt_group(
            d, "Soft &amp; Warm", 0, {{"volume", "0.5"}, {"tune", "2.0"}},
            test::kontakt_envelope(d, "volume",
                                   {{"attack", "20"}, {"decay", "300"}, {"sustain", "0.5"}, {"release", "400"}}) +
                test::kontakt_filter({{"type", "lp2pole"}, {"cutoff", "0.5"}, {"resonance", "0.25"}})) +
        test::kontakt_group(d, "Again", 1, {{"pan", "-0.25"}},
                            test::kontakt_criteria({{"mode", "cycle_round_robin"}, {"cycleClass", "1"}}));
    // The zones split the keyboard at 63/64, and the second refers to Piano C5.wav, which is never
    // written, so the missing-sample path runs.
    const std::string zones = test::kontakt_zone(d, 0,
                                                 {{"lowKey", "0"},
                                                  {"highKey", "63"},
                                                  {"lowVelocity", "1"},
                                                  {"highVelocity", "127"},
                                                  {"rootKey", "48"},
                                                  {"loopStart", "100"},
                                                  {"loopLength", "200"},
                                                  {"file_ex2", "@bd007Samplesfx015yyPiano C3.wav"}}) +
                              test::kontakt_zone(d, 1,
                                                 {{"lowKey", "64"},
                                                  {"highKey", "127"},
                                                  {"lowVelocity", "1"},
                                                  {"highVelocity", "127"},
                                                  {"rootKey", "72"},
                                                  {"file", "..\\Samples\\Piano C5.wav"}});
    const std::string path = (dir / "Instruments/Grand.nki").string();
    test::write_file(path, test::kontakt_packed(test::kontakt_text(d, test::kontakt_program(d, "Piano", groups, zones)),
                                                170, "Kon2"));

    // Status, standard output and standard error are captured apart; a missing sample is only a
    // warning, so the status must still be 0.
    const test::CommandRun r = test::run_capturing(&run_inspect, {path});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string got = replaced(r.Out, dir.path().string(), "$DIR");
    const std::string goldenPath = std::string(TK_SOURCE_DIR) + "/tests/app/golden/kontakt_inspect.json";
    std::stringstream golden;
    golden << std::ifstream(goldenPath).rdbuf();
    // On a mismatch the current output is printed in full, ready to replace the golden file.
    EXPECT_EQ(got, golden.str()) << "now:\n" << got;
    // The warning quotes the stored path and the bare file name that was searched for.
    EXPECT_NE(r.Err.find("sample not found: ..\\Samples\\Piano C5.wav (searched for \"Piano C5.wav\")"),
              std::string::npos)
        << r.Err;
}

}  // namespace
}  // namespace tk
