/*
 * Checks load_instrument_file end to end on real files in a scratch folder. The fixture writes a
 * three-preset SoundFont before each test, and load() forwards to the loader with recording
 * prompts, so tests can read both the built Instrument and any message shown. Further files cover
 * loop tails, silent presets, info texts, unreadable paths, a reentrant load with its progress
 * bands, and FIFOs standing in for files. A failed load either leaves the target untouched or
 * empties it, depending on whether the file could be opened.
 */
#include "loading/instrument_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/records.h"
#include "loading/audio/audio_fixture_writer.h"
#include "loading/audio/single_file_instrument.h"
#include "loading/building/instrument_builder.h"
#include "loading/format_detection.h"
#include "loading/sf2/sf2_fixture_writer.h"
#include "support/fifo.h"
#include "support/recording_prompts.h"

namespace tk {
namespace {

using test::sf2w::Font;
using test::sf2w::gen;
using test::sf2w::instrument;
using test::sf2w::keys;
using test::sf2w::sample;

// Three presets over two instruments, the last a drum kit.
Font three_preset_font()
{
    // Two samples split the keyboard at key 60 for the first instrument; presets are given as
    // name, program and bank, and Kit sits on bank 128.
    Font f;
    f.Samples.push_back({.Name = "Low", .Frames = 400});
    f.Samples.push_back({.Name = "High", .Frames = 300});
    f.Instruments.push_back({"Keys", {{keys(0, 59), sample(0)}, {keys(60, 127), sample(1)}}});
    f.Instruments.push_back({"Hit", {{sample(1)}}});
    f.Presets.push_back({"Piano", 0, 0, {{instrument(0)}}});
    f.Presets.push_back({"Organ", 16, 0, {{instrument(0)}}});
    f.Presets.push_back({"Kit", 0, 128, {{instrument(1)}}});
    return f;
}

class InstrumentLoader : public ::testing::Test {
protected:
    // Each test starts from a freshly written three.sf2.
    void SetUp() override { test::write_file(fontPath(), three_preset_font().bytes()); }

    std::string fontPath() const { return (dir_ / "three.sf2").string(); }

    FormatType load(Instrument& target, LoadRequest request, LoadProgress* progress = nullptr)
    {
        return load_instrument_file(target, request, prompts_, progress);
    }

    test::AudioScratchDir dir_{"instrument_loader"};
    test::RecordingPrompts prompts_;
};

std::vector<std::string> preset_names(const Instrument& instrument)
{
    std::vector<std::string> names;
    for (const Preset& p : instrument.Presets) names.emplace_back(p.Name);
    return names;
}

TEST_F(InstrumentLoader, OnePresetOrTheWholeBankWithTheSinglePresetFlag)
{
    struct Case {
        LoadRequest Request;
        std::vector<std::string> Presets;
        int SinglePreset;
    };
    // A single index builds that preset and sets SinglePresetFromBank; AllPresets builds the whole
    // bank and clears the flag. Index 3 is past the last preset, so nothing is built, yet the
    // format is still reported as SoundFont2.
    const Case cases[] = {
        {{.PresetIndex = 1}, {"Organ"}, 1},
        {{.PresetIndex = 0, .AllPresets = true}, {"Piano", "Organ", "Kit"}, 0},
        {{.PresetIndex = 3}, {}, 0},                      // past the last preset: nothing built
        {{.PresetIndex = 3, .AllPresets = true}, {}, 0},  // even for a bank
    };
    for (const Case& c : cases) {
        Instrument target;
        target.FilePath = fontPath();
        // A nonzero WaveRoot shows that the load resets it to 0 while keeping FilePath.
        target.WaveRoot = 7;
        EXPECT_EQ(load(target, c.Request), FormatType::SoundFont2);
        EXPECT_EQ(preset_names(target), c.Presets) << c.Request.PresetIndex;
        EXPECT_EQ(target.SinglePresetFromBank, c.SinglePreset) << c.Request.PresetIndex;
        EXPECT_EQ(target.WaveRoot, 0);
        EXPECT_EQ(target.FilePath, fontPath());
        for (const SampleInfo& s : target.Samples) EXPECT_NE(s.Data, nullptr) << s.Name;
    }
}

TEST_F(InstrumentLoader, WithoutDataTheSamplesAreDescribedButNotRead)
{
    Instrument target;
    target.FilePath = fontPath();
    // With LoadData off, the sample descriptions are built but no frames are read, so every Data
    // pointer stays null.
    load(target, {.PresetIndex = 0, .LoadData = false});
    ASSERT_FALSE(target.Samples.empty());
    for (const SampleInfo& s : target.Samples) EXPECT_EQ(s.Data, nullptr) << s.Name;
}

TEST_F(InstrumentLoader, AMissingFileLeavesTheTargetAsItWasAnUnknownOneEmptiesIt)
{
    Instrument target;
    target.FilePath = fontPath();
    load(target, {.AllPresets = true});
    ASSERT_EQ(target.Presets.size(), 3u);

    target.FilePath = (dir_ / "gone.sf2").string();
    // A file that cannot be opened returns Unknown and keeps the three presets loaded earlier.
    EXPECT_EQ(load(target, {}), FormatType::Unknown);
    EXPECT_EQ(target.Presets.size(), 3u);

    test::write_file(dir_ / "junk.sf2", test::sf2w::Bytes(64, 0x41));
    target.FilePath = (dir_ / "junk.sf2").string();
    // A file that opens but is not recognised also returns Unknown, and this time the target is
    // emptied.
    EXPECT_EQ(load(target, {}), FormatType::Unknown);
    EXPECT_TRUE(target.Presets.empty());
    EXPECT_TRUE(target.Samples.empty());
}

// Playback reads on past the loop end into the copy of the loop head that
// loading puts there: each zone must find its own loop start.
TEST_F(InstrumentLoader, ZonesLoopingOneSampleAtTheirOwnPointsEachReadOnIntoTheirOwnLoopStart)
{
    Font f;
    // Both zones use this one sample; the second adds generators of its own, so the two zones loop
    // at different points.
    f.Samples.push_back({.Name = "Shared", .Frames = 400, .LoopStart = 50, .LoopEnd = 350});
    f.Instruments.push_back(
        {"Loops",
         {{keys(0, 59), gen(54, 1), sample(0)}, {keys(60, 127), gen(54, 1), gen(2, 100), gen(3, -100), sample(0)}}});
    f.Presets.push_back({"Loops", 0, 0, {{instrument(0)}}});
    test::write_file(dir_ / "loops.sf2", f.bytes());
    Instrument target;
    target.FilePath = (dir_ / "loops.sf2").string();
    ASSERT_EQ(load(target, {}), FormatType::SoundFont2);
    ASSERT_EQ(target.Presets.size(), 1u);
    ASSERT_EQ(target.Presets[0].Zones.size(), 2u);
    for (const Zone& z : target.Presets[0].Zones) {
        SCOPED_TRACE(z.LowKey);
        const SampleInfo& s = target.Samples.at(static_cast<std::size_t>(z.SampleIndex));
        ASSERT_NE(s.Data, nullptr);
        // Each zone's sample entry carries that zone's own loop start, so the two zones do not
        // share one loop.
        EXPECT_EQ(s.LoopStart, z.ZoneLoopStart);
        const auto* frames = reinterpret_cast<const std::int16_t*>(s.Data);
        // The eight frames after the zone's loop end must repeat the first eight frames of its
        // loop, the copied loop head that playback reads into.
        for (int k = 0; k < 8; ++k) EXPECT_EQ(frames[z.ZoneLoopEnd + k], frames[z.ZoneLoopStart + k]) << k;
    }
}

TEST_F(InstrumentLoader, PresetsThatPlayNothingLoadSilentWithTheirNamesAndPrograms)
{
    Font f;
    f.Samples.push_back({.Name = "Unused", .Frames = 100});
    // The instrument holds only a key range and no sample, so neither preset plays anything.
    f.Instruments.push_back({"Only a global zone", {{keys(0, 127)}}});
    f.Presets.push_back({"Pad", 5, 0, {{instrument(0)}}});
    f.Presets.push_back({"Kit", 0, 128, {{instrument(0)}}});
    test::write_file(dir_ / "silent.sf2", f.bytes());
    Instrument target;
    target.FilePath = (dir_ / "silent.sf2").string();
    EXPECT_EQ(load(target, {.AllPresets = true}), FormatType::SoundFont2);
    EXPECT_EQ(preset_names(target), (std::vector<std::string>{"Pad", "Kit"}));
    ASSERT_EQ(target.Presets.size(), 2u);
    EXPECT_EQ(target.Presets[0].MidiProgram, 5);
    // The preset on bank 128 is flagged as a drum kit even though it has no zones.
    EXPECT_EQ(target.Presets[1].IsDrumKit, 1);
    for (const Preset& p : target.Presets) EXPECT_TRUE(p.Zones.empty()) << p.Name;
    ASSERT_EQ(prompts_.Messages.size(), 1u);
    // The single message shown explains that no preset plays a sample.
    EXPECT_NE(prompts_.Messages[0].find("none of its presets plays a sample"), std::string::npos);
}

TEST_F(InstrumentLoader, TheFileTextsReachTheInstrumentAndEveryLoadReplacesThem)
{
    Font f = three_preset_font();
    f.Info = {{"INAM", "General kit"}, {"ICMT", "A comment"}, {"ICOP", "(c) someone"},
              {"isng", "EMU8000"},     {"irom", "1MGM"},      {"ISFT", "Writer"}};
    test::write_file(dir_ / "texts.sf2", f.bytes());
    Instrument target;
    target.FilePath = (dir_ / "texts.sf2").string();
    load(target, {});
    EXPECT_EQ(target.Info.Name, "General kit");
    EXPECT_EQ(target.Info.Comment, "A comment");
    EXPECT_EQ(target.Info.Rights, "(c) someone");
    EXPECT_EQ(target.Info.SoundEngine, "EMU8000");
    EXPECT_EQ(target.Info.RomName, "1MGM");
    EXPECT_EQ(target.Info.Software, "Writer");

    // The second file has only a name, and Comment comes back empty: each load replaces all the
    // texts rather than merging them.
    f.Info = {{"INAM", "Other"}};
    test::write_file(dir_ / "other.sf2", f.bytes());
    target.FilePath = (dir_ / "other.sf2").string();
    load(target, {});
    EXPECT_EQ(target.Info.Name, "Other");
    EXPECT_EQ(target.Info.Comment, "");
}

// Files that no importer reads, or that lack the preset asked for, are the
// caller's to report; a caller that takes the report is told why.
TEST_F(InstrumentLoader, ACallerThatTakesTheReportIsToldWhyNothingLoaded)
{
    test::write_file(dir_ / "notes.txt", test::sf2w::Bytes(64, 'x'));
    // Twelve bytes form a RIFF header with a DLS form type, which is recognised but not read.
    test::write_file(dir_ / "bank.dls", test::sf2w::Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'D', 'L', 'S', ' '});
    std::filesystem::create_directories(dir_ / "folder.sf2");
    struct Case {
        std::string Path;
        LoadRequest Request;
        std::string Says;
    };
    const Case cases[] = {
        {(dir_ / "gone.sf2").string(), {}, "it cannot be opened (No such file or directory)"},
        {(dir_ / "folder.sf2").string(), {}, "it cannot be opened (a folder, not a regular file)"},
        {(dir_ / "notes.txt").string(), {}, "it is not an instrument file Tonekeeper can read"},
        {(dir_ / "bank.dls").string(), {}, "its format (code 7) is recognised but not read by Tonekeeper"},
        {fontPath(), {.PresetIndex = 3}, "it has no preset 3 (it has 3)"},
    };
    for (const Case& c : cases) {
        prompts_.Messages.clear();
        Instrument target;
        target.FilePath = c.Path;
        ImportReport report;
        // With a report passed in, the reason goes into its refusal and no prompt is shown.
        load_instrument_file(target, c.Request, prompts_, nullptr, &report);
        EXPECT_TRUE(target.Presets.empty()) << c.Path;
        ASSERT_TRUE(report.refused()) << c.Path;
        EXPECT_EQ(report.refusal().Text, c.Says);
        EXPECT_TRUE(prompts_.Messages.empty()) << prompts_.Messages[0];

        // Without a report, these failures are still not shown; reporting them is left to the
        // caller.
        load_instrument_file(target, c.Request, prompts_);
        EXPECT_TRUE(prompts_.Messages.empty()) << "only the caller reports " << c.Path;
    }
    // The superuser can read the file despite its permissions, so the denial cannot be tested.
    if (::geteuid() == 0) return;  // the superuser reads any file
    std::filesystem::permissions(fontPath(), std::filesystem::perms::none);
    Instrument locked;
    locked.FilePath = fontPath();
    ImportReport report;
    load_instrument_file(locked, {}, prompts_, nullptr, &report);
    EXPECT_EQ(report.refusal().Text, "it cannot be opened (Permission denied)");
    // Permissions are restored so the file stays usable for later steps.
    std::filesystem::permissions(fontPath(), std::filesystem::perms::owner_all);
}

// Pumps window messages during the load and tries a second load from there,
// as an impatient user clicking in the browser would.
class ReentrantPrompts final : public platform::UserPrompts {
public:
    explicit ReentrantPrompts(std::string path) { second_.FilePath = std::move(path); }
    // Any message is answered with Cancel, so a prompt never waits for input.
    platform::PromptAnswer message(const std::string&, const std::string&, platform::MessageKind) override
    {
        return platform::PromptAnswer::Cancel;
    }
    std::string choose_folder(const std::string&, const std::string&) override { return {}; }
    std::string choose_file(const std::string&, const std::string&, const std::string&) override { return {}; }
    void pump_messages(int) override {}
    void progress(int permille) override
    {
        Progress.push_back(permille);
        // Only the first progress call starts the nested load, and that happens while the outer
        // load is still running.
        if (!NestedResult) NestedResult = load_instrument_file(second_, {}, *this);
    }

    std::vector<int> Progress;
    std::optional<FormatType> NestedResult;  // once tried
    Instrument second_;
};

TEST_F(InstrumentLoader, ALoadStartedDuringALoadReturnsAtOnceAndProgressRunsThroughTheBands)
{
    ReentrantPrompts prompts(fontPath());
    LoadProgress progress(&prompts);
    Instrument target;
    target.FilePath = fontPath();
    EXPECT_EQ(load_instrument_file(target, {.AllPresets = true}, prompts, &progress), FormatType::SoundFont2);

    // The nested load returns Unknown at once and leaves its target empty, while the outer load
    // completes all three presets.
    EXPECT_EQ(prompts.NestedResult, FormatType::Unknown);
    EXPECT_TRUE(prompts.second_.Presets.empty());
    EXPECT_EQ(target.Presets.size(), 3u);

    ASSERT_GE(prompts.Progress.size(), 3u);
    // The last report is the start of the ZoneList band; the reports before it rise steadily and
    // end inside the SampleReading band.
    EXPECT_EQ(prompts.Progress.back(), progress.ZoneList.From);
    const std::vector<int> during(prompts.Progress.begin(), prompts.Progress.end() - 1);
    EXPECT_TRUE(std::is_sorted(during.begin(), during.end()));
    EXPECT_LE(during.back(), progress.SampleReading.To);
    EXPECT_GE(during.back(), progress.SampleReading.From);

    // The mark is gone once the first load ended.
    Instrument again;
    again.FilePath = fontPath();
    // A fresh load succeeds, so the guard against nested loads is released when a load ends.
    EXPECT_EQ(load(again, {}), FormatType::SoundFont2);
}

// An instrument, a sample or an #include that is a FIFO: its opener never
// waits for a writer, and what is not a regular file is left out.
TEST_F(InstrumentLoader, AFifoInPlaceOfAFileNeverHoldsUpTheLoad)
{
    test::Fifo fifo(dir_ / "stuck.wav");
    auto sfz = [this](const std::string& name, const std::string& text) {
        test::write_file(dir_ / name, test::Bytes(text.begin(), text.end()));
        return (dir_ / name).string();
    };
    struct Case {
        std::string Path;
        FormatType Format;
    };
    // The FIFO itself loads as Unknown; SFZ files that name it as a sample or an #include still
    // load as Sfz.
    const Case cases[] = {
        {fifo.path().string(), FormatType::Unknown},
        {sfz("sample.sfz", "<region> sample=stuck.wav lokey=60\n"), FormatType::Sfz},
        {sfz("include.sfz", "#include \"stuck.wav\"\n<region> sample=stuck.wav\n"), FormatType::Sfz},
    };
    for (const Case& c : cases) {
        Instrument target;
        target.FilePath = c.Path;
        EXPECT_EQ(load(target, {.PreloadMs = 20, .LoadData = true}), c.Format) << c.Path;
        // No frames are ever held resident from the FIFO.
        for (const SampleInfo& sample : target.Samples) EXPECT_EQ(sample.ResidentFrames, 0) << c.Path;
    }
    Instrument single;
    single.FilePath = fifo.path().string();
    EXPECT_EQ(load_single_file(single, 20, true, prompts_), -1);
    // A single-file load of the FIFO returns -1, and its reader was never stuck waiting for a
    // writer.
    EXPECT_FALSE(fifo.reader_was_stuck());
}

}  // namespace
}  // namespace tk
