/*
 * Runs the render command end to end by calling run_render through run_capturing with argument
 * lists, then checks the exit status, the captured standard output and error, and the WAV left on
 * disk. RenderCommand tests need the font at kTimGM and skip without it. Before each test they
 * write the one-second song into a scratch folder, and render_song adds the options those renders
 * share. RenderRefusals builds its own small inputs and expects status 1, one prefixed error line,
 * empty standard output and no file. RenderArguments expects status 0 for help and status 2 for
 * usage mistakes.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/render_command.h"
#include "command_run.h"
#include "loading/audio/audio_fixture_writer.h"
#include "loading/sf2/sf2_fixture_writer.h"
#include "render_test_song.h"
#include "wav_test_reader.h"

namespace tk {
namespace {

// Fixed system path of the font the RenderCommand tests render with; when the file is absent,
// their SetUp skips them.
const char* const kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

using RenderRun = test::CommandRun;

// run_capturing runs run_render on the arguments and hands back its status with what it wrote to
// standard output and error.
RenderRun render(const std::vector<std::string>& args) { return test::run_capturing(&run_render, args); }

// Root mean square over every interleaved sample; the tests use a level above 0.01 as proof that a
// render is not silent.
double rms(const std::vector<float>& samples)
{
    double sum = 0;
    for (float v : samples) sum += static_cast<double>(v) * static_cast<double>(v);
    // An empty vector gives 0 rather than dividing zero by zero, so a render with no samples fails
    // the level checks instead of producing NaN.
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

class RenderCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping inside SetUp keeps the test body from running, so no test of this fixture
        // touches the font path when it is missing.
        if (!std::filesystem::exists(kTimGM)) GTEST_SKIP() << "needs the timgm6mb-soundfont package";
        test::write_bytes(song, test::short_general_midi_song());
    }

    // Renders the fixture's song with the font at kTimGM and half a second of tail into the
    // scratch folder; extra options follow the shared ones, and the song path always comes last.
    RenderRun render_song(const std::string& output, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"--instrument", kTimGM, "--tail", "0.5", "-o", (dir / output).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(song.string());
        return render(args);
    }

    test::AudioScratchDir dir{"render_command"};
    std::filesystem::path song = dir / "song.mid";
};

TEST_F(RenderCommand, GeneralMidiSongHasItsLengthSoundsAndRepeats)
{
    // The summary line names the file, the audio length (1.50 s: one second of song plus the 0.5 s
    // tail), the speed against realtime, and the peak resident memory in MB.
    RenderRun first = render_song("a.wav");
    ASSERT_EQ(first.Status, 0) << first.Err;
    EXPECT_NE(first.Out.find("a.wav: 1.50 s of audio in "), std::string::npos) << first.Out;
    EXPECT_NE(first.Out.find("x realtime, peak "), std::string::npos) << first.Out;
    EXPECT_NE(first.Out.find(" MB resident\n"), std::string::npos) << first.Out;

    test::WavFile a = test::read_wav_file(dir / "a.wav");
    EXPECT_EQ(a.frames(), 66150);  // one second of song and half a second of tail at 44100 Hz
    EXPECT_EQ(a.Channels, 2);
    EXPECT_EQ(a.Tag, 3);
    EXPECT_GT(rms(a.floats()), 0.01);

    // A second render of the same song must give byte-identical sample data, so the output is
    // deterministic from run to run.
    ASSERT_EQ(render_song("b.wav").Status, 0);
    EXPECT_EQ(test::read_wav_file(dir / "b.wav").Data, a.Data);
}

TEST_F(RenderCommand, TwoWorkersAgreeWithOneThreadWithinRounding)
{
    ASSERT_EQ(render_song("zero.wav", {"--threads", "0"}).Status, 0);
    ASSERT_EQ(render_song("two.wav", {"--threads", "2"}).Status, 0);
    std::vector<float> zero = test::read_wav_file(dir / "zero.wav").floats();
    std::vector<float> two = test::read_wav_file(dir / "two.wav").floats();
    ASSERT_EQ(zero.size(), two.size());
    double largest = 0;
    for (std::size_t i = 0; i < zero.size(); ++i)
        largest = std::max(largest, static_cast<double>(std::fabs(zero[i] - two[i])));
    // The largest absolute sample difference is measured instead of comparing bytes, since the two
    // paths only have to agree within rounding; 1e-5 sits far below the 0.01 level of the signal.
    EXPECT_LT(largest, 1e-5);
    EXPECT_GT(rms(two), 0.01);
}

TEST_F(RenderCommand, EveryOutputPairOrIntegerSamples)
{
    // A block of 1001 frames doesn't divide 66150 (66 full blocks leave 84 frames), so this also
    // checks that the last, partial block is rendered and the length stays exact.
    ASSERT_EQ(render_song("all.wav", {"--outputs", "all", "--block", "1001"}).Status, 0);
    test::WavFile all = test::read_wav_file(dir / "all.wav");
    // With every output written, the file holds 32 channels, that is 16 pairs, against 2 for the
    // default.
    EXPECT_EQ(all.Channels, 32);
    EXPECT_EQ(all.frames(), 66150);

    // Halving the rate halves the frame count: 1.5 s at 22050 Hz is 33075 frames.
    ASSERT_EQ(render_song("s16.wav", {"--format", "s16", "--rate", "22050"}).Status, 0);
    test::WavFile s16 = test::read_wav_file(dir / "s16.wav");
    EXPECT_EQ(s16.Bits, 16);
    EXPECT_EQ(s16.Rate, 22050);
    EXPECT_EQ(s16.frames(), 33075);
}

TEST_F(RenderCommand, MultiFileNamesTheInstrument)
{
    // A minimal multi in the CRLF-and-tab layout: a global block that turns program changes on,
    // and one part that points at the font in bank mode.
    test::write_bytes(dir / "gm.spf",
                      std::string("*GLOBAL {\r\n\t*ReceiveProgramChanges 1\r\n}\r\n*PART1 {\r\n\t*FilePath ") + kTimGM +
                          "\r\n\t*BankMode\r\n}\r\n");
    // With --tail 0 the file holds only the song: 960 ticks at 480 per quarter note and 120 beats
    // per minute make one second, so 44100 frames.
    RenderRun run = render({"--multi", (dir / "gm.spf").string(), "--quality", "1", "-o", (dir / "m.wav").string(),
                            "--tail", "0", song.string()});
    ASSERT_EQ(run.Status, 0) << run.Err;
    test::WavFile m = test::read_wav_file(dir / "m.wav");
    EXPECT_EQ(m.frames(), 44100);
    EXPECT_GT(rms(m.floats()), 0.01);
}

TEST_F(RenderCommand, MalformedSongIsRefusedWithAReason)
{
    struct Case {
        const char* Name;
        std::string Bytes;
    };
    // Dropping the last 10 bytes leaves a track header that claims more bytes than the file holds.
    std::string truncated = test::short_general_midi_song();
    truncated.resize(truncated.size() - 10);
    for (const Case& c :
         {Case{"text.mid", "this is not a MIDI file"}, Case{"truncated.mid", truncated}, Case{"empty.mid", ""}}) {
        test::write_bytes(dir / c.Name, c.Bytes);
        RenderRun run = render({"--instrument", kTimGM, "-o", (dir / "bad.wav").string(), (dir / c.Name).string()});
        EXPECT_EQ(run.Status, 1) << c.Name;
        // rfind from position 0 is a starts-with test: the error line must begin with the
        // command's prefix and then the song's path.
        EXPECT_EQ(run.Err.rfind("tonekeeper render: " + (dir / c.Name).string() + ": ", 0), 0u) << run.Err;
        // Exactly one newline means exactly one line of error, with no usage text after it.
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        // Every case shares the bad.wav path, so each refusal is checked on its own to leave no
        // file behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "bad.wav")) << c.Name;
    }
}

// Refused before anything is rendered: one line on stderr, status 1, no file.
class RenderRefusals : public ::testing::Test {
protected:
    void SetUp() override { test::write_bytes(song, test::short_general_midi_song()); }

    // `says` is a fragment the single error line must contain, and out.wav, the path these calls
    // are given, must not exist afterwards.
    void expect_refused(const std::vector<std::string>& args, const std::string& says)
    {
        RenderRun run = render(args);
        EXPECT_EQ(run.Status, 1) << says;
        EXPECT_EQ(run.Err.rfind("tonekeeper render: ", 0), 0u) << run.Err;
        EXPECT_NE(run.Err.find(says), std::string::npos) << run.Err;
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        EXPECT_TRUE(run.Out.empty()) << run.Out;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.wav")) << says;
    }

    test::AudioScratchDir dir{"render_refusals"};
    std::filesystem::path song = dir / "song.mid";
    std::string out = (dir / "out.wav").string();
};

TEST_F(RenderRefusals, AnInstrumentThatLoadsNothing)
{
    // Two fonts that load nothing: a text file, and a real SF2 cut to half its bytes.
    const std::string text = (dir / "notes.txt").string(), cut = (dir / "cut.sf2").string();
    test::write_bytes(text, "not an instrument\n");
    test::sf2w::Bytes font = test::sf2w::one_zone_font().bytes();
    font.resize(font.size() / 2);
    test::write_file(cut, font);
    expect_refused({"--instrument", text, "-o", out, song.string()},
                   text + ": it is not an instrument file Tonekeeper can read");
    // For the cut font, the reason after the path starts with "byte ", unlike the text file's
    // generic reason.
    expect_refused({"--instrument", cut, "-o", out, song.string()}, cut + ": byte ");
}

// Each part of a multi whose file gives nothing is told; with no part left to play, the
// render is refused rather than written as silence.
TEST_F(RenderRefusals, MultiPartsThatLoadNothing)
{
    test::write_bytes(dir / "empty.sf2", "");
    // A named pipe is neither missing nor empty, which gives a third way for a part's file to
    // fail; ASSERT stops the test if the pipe can't be made.
    ASSERT_EQ(::mkfifo((dir / "pipe.sf2").c_str(), 0600), 0);
    // The one file here that can load: a small WAV with 200 data bytes, which only partly.spf
    // uses.
    test::write_file(dir / "tone.wav", test::AudioFileBytes::wav()
                                           .chunk("fmt ", test::wav_fmt(1, 1, 44100, 16))
                                           .chunk("data", test::Bytes(200, 1))
                                           .finish());
    // Builds one CRLF-terminated part block that names a file in the scratch folder.
    auto part = [this](int n, const char* file) {
        return "*PART" + std::to_string(n) + " {\r\n*FilePath " + (dir / file).string() + "\r\n}\r\n";
    };
    // Each part of broken.spf fails in its own way: a file that doesn't exist, an empty file, and
    // a pipe.
    const std::string broken = part(1, "missing.sf2") + part(2, "empty.sf2") + part(3, "pipe.sf2");
    test::write_bytes(dir / "broken.spf", broken);
    test::write_bytes(dir / "partly.spf", broken + part(4, "tone.wav"));

    // Four lines are expected, one for each failed part and then the final refusal, and no file.
    RenderRun none = render({"--multi", (dir / "broken.spf").string(), "-o", out, song.string()});
    EXPECT_EQ(none.Status, 1);
    for (const char* line : {"tonekeeper render: part 1: ", "tonekeeper render: part 2: ", "tonekeeper render: part 3: ",
                             "tonekeeper render: no part of the multi could load\n"})
        EXPECT_NE(none.Err.find(line), std::string::npos) << line << "\n" << none.Err;
    EXPECT_NE(none.Err.find("missing.sf2"), std::string::npos) << none.Err;
    EXPECT_EQ(std::count(none.Err.begin(), none.Err.end(), '\n'), 4) << none.Err;
    EXPECT_FALSE(std::filesystem::exists(out));

    // With the WAV part loading, the three failed parts still get one line each, but the render
    // goes ahead with status 0 and writes the file.
    RenderRun some = render({"--multi", (dir / "partly.spf").string(), "-o", out, "--tail", "0", song.string()});
    EXPECT_EQ(some.Status, 0) << some.Err;
    EXPECT_EQ(std::count(some.Err.begin(), some.Err.end(), '\n'), 3) << some.Err;
    EXPECT_TRUE(std::filesystem::exists(out));
}

// An archive copied to another folder renders from there; once its banks are gone too,
// each missing bank is one line and nothing is written.
TEST_F(RenderRefusals, MovedArchiveRendersAndItsMissingBanksAreNamed)
{
    test::sf2w::Font font = test::sf2w::one_zone_font();
    font.Presets.push_back({"Pad", 6, 0, {{test::sf2w::instrument(0)}}});
    test::write_file(dir / "font.sf2", font.bytes());
    const std::string source = (dir / "font.sf2").string();
    test::write_bytes(dir / "song.spf", "*PART1 {\r\n*FilePath " + source + "\r\n*PresetNr 0\r\n*PresetName Lead\r\n}\r\n" +
                                            "*PART2 {\r\n*FilePath " + source + "\r\n*PresetNr 1\r\n*PresetName Pad\r\n}\r\n");
    // The archive command runs through the full program, not through run_render, and builds a Song
    // folder that holds Song.spf and one bank per part, named after its preset.
    test::CommandRun archived = test::tonekeeper({"archive", (dir / "song.spf").string(), (dir / "Song").string()});
    ASSERT_EQ(archived.Status, 0) << archived.Err;
    std::filesystem::create_directories(dir / "moved");
    // Moving the whole folder changes every path the archive was written with, and the archive
    // must still render from its new place.
    std::filesystem::rename(dir / "Song", dir / "moved" / "Song");
    const std::string moved = (dir / "moved" / "Song" / "Song.spf").string();

    RenderRun run = render({"--multi", moved, "-o", out, "--tail", "0", song.string()});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(run.Err.empty()) << run.Err;
    EXPECT_TRUE(std::filesystem::exists(out));
    std::filesystem::remove(out);

    // With both banks deleted, each part fails: its line carries the bank's open error, and the
    // final refusal follows, so three lines in all.
    for (const char* bank : {"Lead.bank", "Pad.bank"}) std::filesystem::remove(dir / "moved" / "Song" / bank);
    RenderRun gone = render({"--multi", moved, "-o", out, song.string()});
    EXPECT_EQ(gone.Status, 1);
    for (const char* line : {"tonekeeper render: part 1: " , "Lead.bank: it cannot be opened (No such file or directory)\n",
                             "tonekeeper render: part 2: ", "Pad.bank: it cannot be opened (No such file or directory)\n"})
        EXPECT_NE(gone.Err.find(line), std::string::npos) << line << "\n" << gone.Err;
    EXPECT_EQ(std::count(gone.Err.begin(), gone.Err.end(), '\n'), 3) << gone.Err;
    EXPECT_FALSE(std::filesystem::exists(out));

    // A preset the font lacks would play another one in its place.
    test::write_bytes(dir / "renamed.spf", "*PART1 {\r\n*FilePath " + source + "\r\n*PresetName Grand Piano\r\n}\r\n");
    RenderRun renamed = render({"--multi", (dir / "renamed.spf").string(), "-o", out, song.string()});
    EXPECT_EQ(renamed.Status, 1);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_NE(renamed.Err.find("part 1: " + source + " holds no preset \"Grand Piano\"\n"), std::string::npos)
        << renamed.Err;
}

// --preset takes the bank and program the browser shows, or the position in the file.
TEST_F(RenderRefusals, PresetByBankAndProgramOrPosition)
{
    test::sf2w::Font font = test::sf2w::one_zone_font();
    // Inserting Pad at the front makes it position 0, with bank 0 and program 6, and moves the
    // font's other preset to position 1.
    font.Presets.insert(font.Presets.begin(), {"Pad", 6, 0, {{test::sf2w::instrument(0)}}});
    const std::string path = (dir / "font.sf2").string();
    test::write_file(path, font.bytes());
    // "0:6" picks Pad by bank and program, and "1" picks the other preset by position; both must
    // render.
    for (const char* choice : {"0:6", "1"}) {
        RenderRun run = render({"--instrument", path, "--preset", choice, "-o", out, "--tail", "0", song.string()});
        EXPECT_EQ(run.Status, 0) << choice << run.Err;
        EXPECT_TRUE(std::filesystem::exists(out)) << choice;
        std::filesystem::remove(out);
    }
    // No preset has bank 0 and program 5, and the message prints the pair as three-digit fields.
    expect_refused({"--instrument", path, "--preset", "0:5", "-o", out, song.string()},
                   path + " has no preset 000:005");
}

// An hour of such a song would already be 1.2 GB; this one lasts 10^13 seconds.
TEST_F(RenderRefusals, ASongLongerThanAWavFileHolds)
{
    // 6000 steps of about 4.5e9 s each come to roughly 2.7e13 s.
    test::write_bytes(dir / "endless.mid", test::endless_song(6000));
    test::write_file(dir / "tone.wav", test::AudioFileBytes::wav()
                                           .chunk("fmt ", test::wav_fmt(1, 1, 44100, 16))
                                           .chunk("data", test::Bytes(200, 0))
                                           .finish());
    // The refusal is expected for the float format and for the 16-bit integer format alike, before
    // any output file exists.
    for (const char* format : {"f32", "s16"})
        expect_refused({"--instrument", (dir / "tone.wav").string(), "--format", format, "-o", out,
                        (dir / "endless.mid").string()},
                       "s a WAV file of this format holds");
}

TEST(RenderArguments, HelpGoesToStandardOutput)
{
    // -h takes effect even between otherwise valid arguments; help goes to standard output with
    // status 0 and nothing on standard error.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--instrument", "x.sf2", "-h", "song.mid"}}) {
        RenderRun run = render(args);
        EXPECT_EQ(run.Status, 0);
        EXPECT_EQ(run.Out.rfind("usage: tonekeeper render", 0), 0u) << run.Out;
        EXPECT_TRUE(run.Err.empty()) << run.Err;
    }
}

TEST(RenderArguments, MistakesGiveAMessageTheUsageAndStatusTwo)
{
    struct Case {
        std::vector<std::string> Args;
        const char* Message;
    };
    // Each case is a mistake in the arguments themselves: a missing song, clashing options, values
    // outside their allowed sets, a last option with no value, an unknown option and a second
    // song.
    for (const Case& c : {Case{{}, "no MIDI file given"}, Case{{"song.mid"}, "give either --multi or --instrument"},
                          Case{{"--multi", "a.spf", "--instrument", "b.sf2", "song.mid"}, "either --multi or"},
                          Case{{"--multi", "a.spf", "--preset", "2", "song.mid"}, "--preset goes with --instrument"},
                          Case{{"--instrument", "b.sf2", "--threads", "3", "song.mid"}, "--threads needs 0, 2, 4 or 8"},
                          Case{{"--instrument", "b.sf2", "--quality", "3", "song.mid"}, "--quality needs 0, 1 or 2"},
                          Case{{"--instrument", "b.sf2", "--format", "u8", "song.mid"}, "--format needs"},
                          Case{{"--instrument", "b.sf2", "--outputs", "some", "song.mid"}, "--outputs needs"},
                          Case{{"--instrument", "b.sf2", "--block", "0", "song.mid"}, "--block needs"},
                          Case{{"--instrument", "b.sf2", "--tail", "-1", "song.mid"}, "--tail needs"},
                          Case{{"--instrument", "b.sf2", "--rate"}, "--rate needs a value"},
                          Case{{"--instrument", "b.sf2", "--loud", "song.mid"}, "unknown option --loud"},
                          Case{{"--instrument", "b.sf2", "one.mid", "two.mid"}, "more than one MIDI file"}}) {
        RenderRun run = render(c.Args);
        EXPECT_EQ(run.Status, 2);
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        // One line naming the problem, then the usage.
        EXPECT_EQ(run.Err.rfind("tonekeeper render: ", 0), 0u) << run.Err;
        // The usage text starts right after the first newline, so the problem is told in exactly
        // one line before it.
        EXPECT_EQ(run.Err.find('\n') + 1, run.Err.find("usage: tonekeeper render")) << run.Err;
    }
}

TEST_F(RenderCommand, MissingInstrumentOrPresetIsRefused)
{
    // A font that doesn't exist, a preset position the font lacks and a multi that doesn't exist
    // give status 1, not 2, because the arguments are well formed.
    RenderRun missing = render({"--instrument", (dir / "none.sf2").string(), song.string()});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_NE(missing.Err.find("cannot open"), std::string::npos) << missing.Err;

    RenderRun preset = render({"--instrument", kTimGM, "--preset", "9999", song.string()});
    EXPECT_EQ(preset.Status, 1);
    EXPECT_NE(preset.Err.find("has no preset 9999"), std::string::npos) << preset.Err;

    RenderRun multi = render({"--multi", (dir / "none.spf").string(), song.string()});
    EXPECT_EQ(multi.Status, 1);
    EXPECT_NE(multi.Err.find("cannot read"), std::string::npos) << multi.Err;
}

}  // namespace
}  // namespace tk
