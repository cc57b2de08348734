// Instruments converted to native banks and loaded back: `inspect` shows the
// same records and `render` plays the same audio as from the source file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/inspect_command.h"
#include "app/instrument_file.h"
#include "command_run.h"
#include "engine/records.h"
#include "loading/audio/audio_fixture_writer.h"
#include "loading/native/native_bank_writer.h"
#include "loading/sf2/sf2_fixture_writer.h"
#include "loading/sfz/sfz_fixture.h"
#include "platform/prompts/user_prompts.h"
#include "render_test_song.h"
#include "support/test_names.h"
#include "wav_test_reader.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

using test::CommandRun;
using test::tonekeeper;

// `inspect --all` without what names files or formats: the paths, the offsets
// into them, whether a sample has a file of its own, the format code, and the
// file's texts, compared on their own.
std::string records_of(const std::string& path)
{
    // Runs the command-line program as a child and captures its output and status.
    CommandRun run = tonekeeper({"inspect", "--all", path});
    EXPECT_EQ(run.Status, 0) << run.Err;
    std::string json = run.Out;
    // Everything before the "Presets" key goes; if the key is missing, find gives npos and the
    // whole text is erased.
    json.erase(0, json.find("\"Presets\""));
    // Line by line: the lines of the fields that name files go.
    std::istringstream lines(json);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        // A blank line has no non-space character; taking the minimum with the size keeps `substr`
        // in range.
        std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
        std::string_view key = std::string_view(line).substr(indent);
        bool names_file = false;
        for (std::string_view field : {"\"Path\":", "\"FileOffset\":", "\"FileOffset2\":", "\"External\":"})
            names_file = names_file || key.starts_with(field);
        if (!names_file) kept += line + "\n";
    }
    return kept;
}

// Every key of a one-second song on channel 1 and 10, each key struck four
// times so that round-robin sequences come round.
std::string every_key_song()
{
    std::vector<test::SongEvent> events;
    // Keys 21, 24, …, 108: 30 keys, each struck four times two ticks apart, eight ticks between
    // keys, so the last note-on is at tick 87 × 8 + 6 = 702.
    for (int key = 21; key <= 108; key += 3)
        for (int strike = 0; strike < 4; ++strike) {
            const int tick = (key - 21) * 8 + strike * 2;
            // Velocities spread across the range, e.g. key 21 gives 1 + 777 % 127 = 16; only the
            // channel-1 note gets a note-off one tick later.
            events.push_back(
                {tick, {0x90, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(1 + key * 37 % 127)}});
            events.push_back({tick, {0x99, static_cast<std::uint8_t>(key), 100}});
            events.push_back({tick + 1, {0x80, static_cast<std::uint8_t>(key), 0}});
        }
    return test::song_bytes(events);
}

class NativeRoundTrip : public ::testing::Test {
protected:
    void SetUp() override { test::write_bytes(song_, every_key_song()); }

    // The source and its converted bank give the same records and the same audio.
    void expect_same_instrument(const std::string& source, const std::string& bank)
    {
        // Records are compared first, so a difference is reported by field before the audio
        // comparison.
        EXPECT_EQ(records_of(source), records_of(bank));
        const std::vector<std::uint8_t> audio = render(source, "source.wav");
        // The source render must hold a nonzero byte, or two silent renders would compare equal.
        EXPECT_TRUE(std::any_of(audio.begin(), audio.end(), [](std::uint8_t b) { return b != 0; }));
        EXPECT_EQ(audio, render(bank, "bank.wav"));
    }
    std::vector<std::uint8_t> render(const std::string& instrument, const std::string& output)
    {
        const std::string wav = (dir_ / output).string();
        CommandRun run = tonekeeper({"render", "--instrument", instrument, "--tail", "0.5", "-o", wav, song_.string()});
        EXPECT_EQ(run.Status, 0) << run.Err;
        return test::read_wav_file(wav).Data;
    }
    std::string convert(const std::string& source)
    {
        // The bank takes the source's stem and goes into the scratch folder, e.g. set.sfz becomes
        // set.bank.
        const std::string bank = (dir_ / (fs::path(source).stem().string() + ".bank")).string();
        CommandRun run = tonekeeper({"convert", source, bank});
        EXPECT_EQ(run.Status, 0) << run.Err;
        // A successful convert prints a line that starts with the bank path and ": ".
        EXPECT_NE(run.Out.find(bank + ": "), std::string::npos) << run.Out;
        return bank;
    }

    // Declared before `song_`, which is built from it; members are initialized in declaration
    // order.
    test::AudioScratchDir dir_{"native_round_trip"};
    fs::path song_ = dir_ / "song.mid";
};

class GeneralMidiFont : public NativeRoundTrip, public ::testing::WithParamInterface<const char*> {};

TEST_P(GeneralMidiFont, ConvertedBankMatchesTheFont)
{
    // The fonts come from system paths, so a missing one skips the test rather than failing it.
    if (!fs::exists(GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
    expect_same_instrument(GetParam(), convert(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Installed, GeneralMidiFont,
                         ::testing::Values("/usr/share/sounds/sf2/TimGM6mb.sf2",
                                           "/usr/share/sounds/sf2/FluidR3_GM.sf2"),
                         [](const auto& param) { return test::test_name(fs::path(param.param).stem().string()); });

// Loops of both kinds, a round-robin sequence of three, a keyswitch, filter
// and envelope values, a stereo sample.
void write_sfz_set(const fs::path& dir)
{
    test::write_file(dir / "loop.wav", test::sfz_wav_bytes({.Frames = 3000, .LoopStart = 500, .LoopLast = 2499}));
    test::write_file(dir / "stereo.wav", test::sfz_wav_bytes({.Frames = 2000, .Channels = 2, .UnityNote = 72}));
    for (const char* name : {"rr1.wav", "rr2.wav", "rr3.wav"})
        test::write_file(dir / name, test::sfz_wav_bytes({.Frames = 1500 + 100 * name[2]}));
    test::write_bytes(dir / "set.sfz",
                      "<group> lokey=21 hikey=59 ampeg_attack=0.01 ampeg_release=0.3 cutoff=3000 resonance=6\n"
                      "<region> sample=loop.wav loop_mode=loop_continuous lovel=0 hivel=63\n"
                      "<region> sample=loop.wav loop_mode=loop_sustain lovel=64 hivel=127 pan=-40 tune=-12\n"
                      "<group> lokey=60 hikey=84 seq_length=3 ampeg_decay=0.2 ampeg_sustain=50\n"
                      "<region> sample=rr1.wav seq_position=1\n"
                      "<region> sample=rr2.wav seq_position=2 volume=-6\n"
                      "<region> sample=rr3.wav seq_position=3 transpose=2\n"
                      "<group> lokey=85 hikey=108 sw_lokey=12 sw_hikey=13 sw_default=12\n"
                      "<region> sample=stereo.wav sw_last=12 pitch_keycenter=90 fil_type=lpf_2p cutoff=800\n"
                      "<region> sample=stereo.wav sw_last=13 off_by=1 group=2\n");
}

TEST_F(NativeRoundTrip, SfzSetWithLoopsAndRoundRobin)
{
    write_sfz_set(dir_.path());
    const std::string source = (dir_ / "set.sfz").string();
    const std::string records = records_of(source);
    // These values must show up in the records before the round trip is compared, so that the
    // features are really present in the set.
    for (const char* used : {"\"RoundRobinLength\": 3", "\"LoopMode\": 3", "\"LoopMode\": 4", "\"KeyswitchLow\": 12"})
        EXPECT_NE(records.find(used), std::string::npos) << used;
    expect_same_instrument(source, convert(source));
}

// A limit far below the bank's size puts every sample after the first in a
// continuation file; the bank still loads and plays as the source.
TEST_F(NativeRoundTrip, BankSpreadOverContinuationFiles)
{
    write_sfz_set(dir_.path());
    const std::string source = (dir_ / "set.sfz").string();
    Instrument instrument;
    instrument.FilePath = source;
    platform::SilentPrompts quiet;
    ImportReport report;
    // Loading with AllPresets gives five samples: loop, stereo and the three round-robin files.
    load_any_instrument_file(instrument, LoadRequest{.AllPresets = true}, quiet, report);
    ASSERT_EQ(instrument.Samples.size(), 5u);
    NativeWriteOptions options;
    options.SampleFileLimit = 4096;
    const NativeWriteResult written = write_native_bank(instrument, (dir_ / "spread.bank").string(), &quiet, options);
    ASSERT_TRUE(written.Written) << written.Problem;
    // One file per sample: spread.smpl, then spread01 to spread04; the first, the second and the
    // last are checked.
    EXPECT_EQ(written.SampleFiles, 5);
    for (const char* name : {"spread.smpl", "spread01.smpl", "spread04.smpl"})
        EXPECT_TRUE(fs::exists(dir_ / name)) << name;
    expect_same_instrument(source, written.DescriptorPath);
}

TEST_F(NativeRoundTrip, GigaLibraryWrittenByLibgig)
{
#ifndef TK_GIGA_LIBRARY_WRITER
    GTEST_SKIP() << "built without libgig";
#else
    const std::string source = (dir_ / "library.gig").string();
    // An external writer builds the library file; the path is single-quoted for the shell.
    const std::string command = std::string(TK_GIGA_LIBRARY_WRITER) + " '" + source + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    expect_same_instrument(source, convert(source));
#endif
}

// The font's texts survive the conversion, and a bank converted again keeps them too.
TEST_F(NativeRoundTrip, ConvertKeepsTheFileTexts)
{
    test::sf2w::Font font = test::sf2w::one_zone_font();
    // Four info texts, expected back under Name, Software, Rights and Comment.
    font.Info = {{"INAM", "Concert Set"}, {"ISFT", "FontMaker 2.1"}, {"ICOP", "(c) 2026 the players"},
                 {"ICMT", "odd"}};
    const std::string source = (dir_ / "texts.sf2").string();
    test::write_file(source, font.bytes());
    const std::string bank = convert(source);
    const std::string again = (dir_ / "again.bank").string();
    // Converting the bank a second time checks that the texts also survive a bank-to-bank
    // conversion.
    ASSERT_EQ(tonekeeper({"convert", bank, again}).Status, 0);
    for (const std::string& file : {bank, again}) {
        const CommandRun run = tonekeeper({"inspect", file});
        for (const char* text : {"\"Name\": \"Concert Set\"", "\"Software\": \"FontMaker 2.1\"",
                                 "\"Rights\": \"(c) 2026 the players\"", "\"Comment\": \"odd\""})
            EXPECT_NE(run.Out.find(text), std::string::npos) << file << ": " << text << "\n" << run.Out;
        // Nothing may go to standard error for either bank.
        EXPECT_TRUE(run.Err.empty()) << run.Err;
    }
}

TEST_F(NativeRoundTrip, ConvertFailuresAreOneLineAndExitOne)
{
    write_sfz_set(dir_.path());
    const std::string source = (dir_ / "set.sfz").string();
    struct Case {
        std::vector<std::string> Args;
        std::string Expected;
    };
    // A missing source, a MIDI song that is no instrument, an output folder that does not exist,
    // and an output that is a device.
    const std::vector<Case> cases = {
        {{"convert", (dir_ / "missing.sf2").string(), (dir_ / "x.bank").string()}, "missing.sf2"},
        {{"convert", (dir_ / "song.mid").string(), (dir_ / "x.bank").string()}, "song.mid"},
        {{"convert", source, (dir_ / "no" / "such" / "x.bank").string()},
         (dir_ / "no" / "such").string() + " is not a folder"},
        {{"convert", source, "/dev/null"}, "/dev/null is not a regular file"},
    };
    for (const Case& c : cases) {
        CommandRun run = tonekeeper(c.Args);
        EXPECT_EQ(run.Status, kExitFailed) << c.Expected;
        EXPECT_TRUE(run.Out.empty()) << run.Out;
        // Each failure is exactly one line on standard error and nothing on standard output.
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        EXPECT_NE(run.Err.find(c.Expected), std::string::npos) << run.Err;
    }
    // No case may leave a partial bank behind.
    EXPECT_FALSE(fs::exists(dir_ / "x.bank"));
    // Convert without an output path is a usage error, with its own exit code.
    EXPECT_EQ(tonekeeper({"convert", source}).Status, kExitUsage);
}

// Parts whose file is missing are told one by one; the archive holds the rest and the
// status says it is not whole. With nothing to archive there is no archive.
TEST_F(NativeRoundTrip, ArchiveTellsThePartsItCouldNotArchive)
{
    write_sfz_set(dir_.path());
    auto part = [this](int n, const char* file) {
        // Each part is a *PART block with CRLF line ends naming its instrument file.
        return "*PART" + std::to_string(n) + " {\r\n*FilePath " + (dir_ / file).string() + "\r\n}\r\n";
    };
    test::write_bytes(dir_ / "partly.spf", part(1, "set.sfz") + part(2, "missing.sf2"));
    test::write_bytes(dir_ / "none.spf", part(1, "missing.sf2"));

    CommandRun partly = tonekeeper({"archive", (dir_ / "partly.spf").string(), (dir_ / "A").string()});
    // One part archived and one missing still count as a failure, with the missing part named by
    // number.
    EXPECT_EQ(partly.Status, kExitFailed);
    EXPECT_NE(partly.Out.find("1 instrument archived"), std::string::npos) << partly.Out;
    EXPECT_NE(partly.Err.find("tonekeeper archive: part 2: "), std::string::npos) << partly.Err;
    EXPECT_NE(partly.Err.find("missing.sf2"), std::string::npos) << partly.Err;
    EXPECT_NE(partly.Err.find("1 part not archived"), std::string::npos) << partly.Err;
    EXPECT_TRUE(fs::exists(dir_ / "A" / "set.bank"));

    CommandRun none = tonekeeper({"archive", (dir_ / "none.spf").string(), (dir_ / "B").string()});
    EXPECT_EQ(none.Status, kExitFailed);
    EXPECT_TRUE(none.Out.empty()) << none.Out;
    EXPECT_NE(none.Err.find("nothing archived"), std::string::npos) << none.Err;
    // When nothing could be archived, the output folder is not even created.
    EXPECT_FALSE(fs::exists(dir_ / "B"));
}

}  // namespace
}  // namespace tk
