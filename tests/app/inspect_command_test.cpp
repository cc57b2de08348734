/*
 * Tests `inspect` through run_inspect on small SoundFont, WAV and SFZ files written into a scratch
 * folder. It covers the JSON printed, the preset listing and the --preset choice, repairs reported
 * on both streams, and exit statuses 0, 1 and 2 with their one-line messages. JsonSyntax, a small
 * recursive-descent checker, confirms that the output is a single well-formed JSON value, and
 * count tallies occurrences of field names. The Inspect fixture writes a two-preset font, which
 * most tests reuse.
 */
#include "app/inspect_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command_run.h"
#include "loading/audio/audio_fixture_writer.h"
#include "loading/sf2/sf2_fixture_writer.h"

namespace tk {
namespace {

using test::sf2w::Font;
using test::sf2w::instrument;
using test::sf2w::keys;
using test::sf2w::sample;

// Just enough of a JSON reader to say whether a text is one well-formed value.
class JsonSyntax {
public:
    explicit JsonSyntax(const std::string& text) : s_(text) {}
    // The whole text must be one value followed only by whitespace; the comma operator skips that
    // whitespace before at_ is compared with the size.
    bool valid() { return value() && (space(), at_ == s_.size()); }

private:
    void space()
    {
        while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_]))) ++at_;
    }
    bool eat(char c)
    {
        space();
        // eat skips whitespace first, so any token may be preceded by spaces or newlines.
        if (at_ < s_.size() && s_[at_] == c) return ++at_, true;
        return false;
    }
    bool string()
    {
        if (!eat('"')) return false;
        while (at_ < s_.size() && s_[at_] != '"') {
            // Raw characters below 0x20 make a string invalid, which checks that a name containing
            // byte 0x01 is printed escaped.
            if (static_cast<unsigned char>(s_[at_]) < 0x20) return false;
            // A backslash steps over itself and the next character, so \" does not end the string;
            // the escape itself is not checked further.
            at_ += s_[at_] == '\\' ? 2 : 1;
        }
        return eat('"');
    }
    bool number()
    {
        // Any run of sign, dot, exponent and digit characters counts as a number; true, false and
        // null are not recognised, so output containing them would be judged invalid.
        const std::size_t from = at_;
        while (at_ < s_.size() && std::string_view("+-.eE0123456789").find(s_[at_]) != std::string_view::npos) ++at_;
        return at_ > from;
    }
    template <typename Item>
    bool list(char close, Item item)
    {
        // An empty container closes at once; otherwise items separated by commas must be followed
        // by the closing character, so a trailing comma fails when the next item is parsed.
        if (eat(close)) return true;
        do {
            if (!item()) return false;
        } while (eat(','));
        return eat(close);
    }
    bool value()
    {
        space();
        // Object members are a string, a colon and a value.
        if (eat('{')) return list('}', [&] { return string() && eat(':') && value(); });
        if (eat('[')) return list(']', [&] { return value(); });
        if (at_ < s_.size() && s_[at_] == '"') return string();
        return number();
    }

    // Only a reference is held: the text must outlive the checker, which each use here satisfies
    // by checking a field of a live Outcome.
    const std::string& s_;
    std::size_t at_ = 0;
};

using Outcome = test::CommandRun;

Outcome inspect(const std::vector<std::string>& args) { return test::run_capturing(&run_inspect, args); }

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    // The search resumes one character past each match, so overlapping matches are counted too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class Inspect : public ::testing::Test {
protected:
    void SetUp() override
    {
        Font f;
        f.Samples.push_back({.Name = "Low", .Frames = 400, .Rate = 22050});
        f.Samples.push_back({.Name = "High", .Frames = 300});
        f.Instruments.push_back({"Keys", {{keys(0, 59), sample(0)}, {keys(60, 127), sample(1)}}});
        // Fields are name, program and bank: this preset is program 4 of bank 0, and its name
        // mixes a quote, a backslash and byte 0x01 to exercise JSON escaping. Kit is bank 128, the
        // drum-kit bank.
        f.Presets.push_back({"Say \"hi\" \\ \x01", 4, 0, {{instrument(0)}}});
        f.Presets.push_back({"Kit", 0, 128, {{instrument(0)}}});
        test::write_file(font_, f.bytes());
    }

    test::AudioScratchDir dir_{"inspect"};
    std::string font_ = (dir_ / "two.sf2").string();
};

TEST_F(Inspect, PrintsEveryPresetWithItsZonesAndEverySampleAsJson)
{
    const Outcome all = inspect({font_, "--all"});
    ASSERT_EQ(all.Status, 0) << all.Err;
    EXPECT_TRUE(JsonSyntax(all.Out).valid()) << all.Out;
    EXPECT_NE(all.Out.find("\"FormatType\": 0"), std::string::npos);
    EXPECT_NE(all.Out.find(R"("Name": "Say \"hi\" \\ \u0001")"), std::string::npos);
    EXPECT_NE(all.Out.find("\"MidiProgram\": 4"), std::string::npos);
    EXPECT_NE(all.Out.find("\"MidiBank\": 128"), std::string::npos);
    EXPECT_EQ(count(all.Out, "\"IsDrumKit\": 1"), 1);
    // Both presets use the two-zone instrument, giving 4 zones, and the font holds 2 samples.
    EXPECT_EQ(count(all.Out, "\"SampleIndex\""), 4);
    EXPECT_EQ(count(all.Out, "\"FrameCount\""), 2);
    EXPECT_NE(all.Out.find("\"SampleRate\": 22050"), std::string::npos);
    EXPECT_NE(all.Out.find("\"Conditions\": []"), std::string::npos);

    // A plain number picks by zero-based file order: 1 is Kit, the second preset.
    const Outcome kit = inspect({"--preset", "1", font_});
    ASSERT_EQ(kit.Status, 0) << kit.Err;
    EXPECT_EQ(count(kit.Out, "\"MidiBank\""), 1);
    EXPECT_EQ(count(kit.Out, "\"IsDrumKit\": 1"), 1);
}

TEST_F(Inspect, ASingleAudioFileIsOnePresetOfOneZone)
{
    const std::string wav = (dir_ / "Piano C4.wav").string();
    // 64 frames × 2 channels × 3 bytes = 384 bytes.
    const test::Bytes frames(64 * 2 * 3, 0);  // 64 stereo frames of 24 bits
    test::write_file(
        wav, test::AudioFileBytes::wav().chunk("fmt ", test::wav_fmt(1, 2, 48000, 24)).chunk("data", frames).finish());
    const Outcome r = inspect({wav, "--preload-ms", "50"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(JsonSyntax(r.Out).valid()) << r.Out;
    EXPECT_NE(r.Out.find("\"FormatType\": -2"), std::string::npos);
    EXPECT_EQ(count(r.Out, "\"SampleIndex\""), 1);
    EXPECT_NE(r.Out.find("\"Channels\": 2"), std::string::npos);
    EXPECT_NE(r.Out.find("\"Bits\": 24"), std::string::npos);
    EXPECT_NE(r.Out.find("\"SampleRate\": 48000"), std::string::npos);
}

TEST_F(Inspect, ShowsTheFileTextsAndTheRepairsEachOnOneLine)
{
    Font f;
    f.Samples.push_back({.Name = "S", .Frames = 100});
    f.Instruments.push_back({"I", {{sample(0)}}});
    f.Presets.push_back({"P", 0, 0, {{instrument(0)}}});
    f.Info = {{"INAM", "Texts"}, {"ICMT", "Line one"}, {"ICOP", "(c) us"}};
    test::sf2w::Chunks chunks = f.chunks();
    // With one preset the pbag chunk held two 4-byte records (8 bytes); 2 more bytes make the 10
    // that the repair message names.
    chunks.pbag.resize(chunks.pbag.size() + 2);  // stray bytes after the last record
    const std::string path = (dir_ / "repaired.sf2").string();
    test::write_file(path, test::sf2w::assemble(chunks));

    const Outcome r = inspect({path});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(JsonSyntax(r.Out).valid()) << r.Out;
    EXPECT_NE(r.Out.find("\"FileInformation\": {"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("\"Comment\": \"Line one\""), std::string::npos);
    EXPECT_NE(r.Out.find("\"Rights\": \"(c) us\""), std::string::npos);
    const std::string repair = path + ": byte ";
    const std::string says =
        "pbag\\\" chunk holds 10 bytes, not a whole number of 4-byte records";  // as JSON writes it
    const std::size_t inJson = r.Out.find("\"Repairs\": [");
    ASSERT_NE(inJson, std::string::npos) << r.Out;
    // The first quote after the "Repairs": [ text must be followed directly by the path and ":
    // byte ", so the repair is the array's first string.
    EXPECT_EQ(r.Out.find(repair, inJson), r.Out.find("\"", inJson + 13) + 1) << r.Out;
    EXPECT_NE(r.Out.find(says), std::string::npos) << r.Out;
    EXPECT_EQ(r.Err.rfind("tonekeeper inspect: " + repair, 0), 0u) << r.Err;
    EXPECT_NE(r.Err.find("pbag\" chunk holds 10 bytes"), std::string::npos) << r.Err;
    // Each repair is one line on standard error, prefixed with the command name.
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;

    // The fixture font loads without repairs: an empty array and a silent standard error.
    const Outcome clean = inspect({font_});
    EXPECT_NE(clean.Out.find("\"Repairs\": []"), std::string::npos) << clean.Out;
    EXPECT_TRUE(clean.Err.empty()) << clean.Err;
}

// Presets listed as the browser shows them, whatever order the file keeps them in,
// and chosen by that same text.
TEST_F(Inspect, PresetsByBankAndProgramListedAndChosen)
{
    Font f = test::sf2w::one_zone_font();  // "Lead", program 5
    // File order becomes Kit, Lead, Piano; the listing sorts by bank and then program and shows
    // programs counting from 1, so program 0 prints as 001 and program 5 as 006.
    f.Presets.insert(f.Presets.begin(), {"Kit", 0, 128, {{instrument(0)}}});
    f.Presets.push_back({"Piano", 0, 0, {{instrument(0)}}});
    const std::string font = (dir_ / "unsorted.sf2").string(), bank = (dir_ / "unsorted.bank").string();
    test::write_file(font, f.bytes());
    // The converted .bank must list its presets the same way as its source font.
    ASSERT_EQ(test::tonekeeper({"convert", font, bank}).Status, 0);
    const std::string sfz = (dir_ / "one.sfz").string();
    std::ofstream(sfz) << "<region> key=60\n";
    // An SFZ is one preset named after its file, at 000:001.
    for (const auto& [file, listed] : {std::pair{font, "000:001  Piano\n000:006  Lead\n128:001  Kit\n"},
                                       std::pair{bank, "000:001  Piano\n000:006  Lead\n128:001  Kit\n"},
                                       std::pair{sfz, "000:001  one\n"}}) {
        const Outcome r = inspect({file, "--presets"});
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Out, listed) << file;
    }
    struct Case {
        std::string Choice;
        int Status;
        std::string Says;
    };
    // "bank:program" uses the listing's 1-based program: "0:6" is Lead, and "0:0" is malformed
    // (status 2). "0:9" is well formed but absent (status 1). A plain "2" is the zero-based file
    // index, which here is Piano.
    for (const Case& c : {Case{"0:6", 0, "\"Name\": \"Lead\""}, Case{"128:1", 0, "\"Name\": \"Kit\""},
                          Case{"2", 0, "\"Name\": \"Piano\""}, Case{"0:9", 1, "has no preset 000:009"},
                          Case{"0:0", 2, "--preset needs"}, Case{"x:1", 2, "--preset needs"}}) {
        const Outcome r = inspect({font, "--preset", c.Choice});
        EXPECT_EQ(r.Status, c.Status) << c.Choice;
        EXPECT_NE((c.Status == 0 ? r.Out : r.Err).find(c.Says), std::string::npos) << c.Choice << r.Out << r.Err;
    }
    // --presets and --all together are an argument mistake.
    EXPECT_EQ(inspect({font, "--presets", "--all"}).Status, 2);
    const Outcome missing = inspect({(dir_ / "gone.sf2").string(), "--presets"});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_NE(missing.Err.find("gone.sf2: it cannot be opened (No such file or directory)"), std::string::npos)
        << missing.Err;
}

// An SFZ that loads with repairs says each with its line and column.
TEST_F(Inspect, SfzRepairsNameTheirPlace)
{
    const std::string sfz = (dir_ / "repaired.sfz").string();
    std::ofstream(sfz) << "<region> sample=gone.wav lokey=abc\n";
    const Outcome r = inspect({sfz});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // Each repair names its line and column, and the sample path is resolved against the SFZ's
    // folder; lokey at column 26 is reported before the sample at column 10.
    EXPECT_EQ(r.Err, "tonekeeper inspect: " + sfz + ":1:26: lokey=abc has no value this opcode takes; it was ignored\n" +
                         "tonekeeper inspect: " + sfz + ":1:10: sample \"" + (dir_ / "gone.wav").string() +
                         "\": no such file; its regions stay silent\n");
    // Both repairs also appear in the JSON output with their places.
    EXPECT_EQ(count(r.Out, sfz + ":1:"), 2) << r.Out;
}

TEST_F(Inspect, MistakesInTheArgumentsExitWithTwoAndTheUsage)
{
    // No file, an unknown option, --preset with no value or a non-numeric one, a negative preload,
    // and two files.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {font_, "--bogus"},
        {font_, "--preset"},
        {font_, "--preset", "x"},
        {font_, "--preload-ms", "-5"},
        {font_, font_},
    };
    for (const auto& args : cases) {
        const Outcome r = inspect(args);
        const std::string shown = args.empty() ? "(none)" : args.back();
        EXPECT_EQ(r.Status, 2) << shown;
        EXPECT_TRUE(r.Out.empty()) << shown;
        EXPECT_EQ(r.Err.rfind("tonekeeper inspect: ", 0), 0u) << shown << ": " << r.Err;
        // The error is a single line, and the usage starts right after its newline.
        EXPECT_EQ(r.Err.find('\n') + 1, r.Err.find("usage: tonekeeper inspect")) << shown << ": " << r.Err;
    }
}

TEST_F(Inspect, NothingToShowExitsWithOneAndSaysWhyInOneLine)
{
    // 100 bytes of 0x55 match no format the reader knows.
    test::write_file(dir_ / "junk.sf2", test::sf2w::Bytes(100, 0x55));
    test::sf2w::Bytes cut = test::sf2w::one_zone_font().bytes();
    // Half a valid font fails with a message naming a byte offset.
    cut.resize(cut.size() / 2);
    test::write_file(dir_ / "cut.sf2", cut);
    struct Case {
        std::vector<std::string> Args;
        std::string Says;
    };
    const std::string junk = (dir_ / "junk.sf2").string(), cutFont = (dir_ / "cut.sf2").string();
    const Case cases[] = {
        {{(dir_ / "missing.sf2").string()}, "missing.sf2: it cannot be opened"},
        {{junk}, junk + ": it is not an instrument file Tonekeeper can read"},
        {{cutFont}, cutFont + ": byte "},
        {{font_, "--preset", "2"}, font_ + ": it has no preset 2 (it has 2)"},
    };
    for (const Case& c : cases) {
        const Outcome r = inspect(c.Args);
        EXPECT_EQ(r.Status, 1) << c.Says;
        EXPECT_TRUE(r.Out.empty()) << c.Says;
        EXPECT_EQ(r.Err.rfind("tonekeeper inspect: ", 0), 0u) << r.Err;
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
        // One line on standard error and nothing on standard output.
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    }
}

TEST_F(Inspect, HelpGoesToStandardOutput)
{
    for (const char* help : {"--help", "-h"}) {
        const Outcome r = inspect({help});
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Out.rfind("usage: tonekeeper inspect", 0), 0u) << r.Out;
        EXPECT_TRUE(r.Err.empty()) << r.Err;
    }
}

}  // namespace
}  // namespace tk
