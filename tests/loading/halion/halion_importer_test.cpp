/*
 * Exercises the Halion importer end to end on files built by the fixture writer inside a scratch
 * library folder. HalionLibrary writes silent WAV samples and preset files under that folder and
 * loads them through load_instrument_file with every preset requested, expecting the Halion
 * format; each test then inspects presets, group labels, zones and samples. The tests cover zone
 * parameters, bank numbering, key and velocity fades, conditions and alternation, older record
 * layouts, voice groups, sample lookup after a library moves, samples not found and files that are
 * cut short, filled with NaN or refused.
 */
#include "loading/halion/halion_importer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/records.h"
#include "loading/halion/halion_fixture_writer.h"
#include "loading/instrument_loader.h"
#include "platform/files/byte_source.h"
#include "support/recording_prompts.h"

namespace tk {
namespace {

namespace fs = std::filesystem;
namespace w = test::halw;

// A library folder with its programs and samples, as a user keeps it.
class HalionLibrary : public ::testing::Test {
protected:
    // A mono 16-bit 44100 Hz WAV of frames silent frames, two data bytes per frame, at relative
    // under the scratch folder; returns the full path.
    fs::path wav(const std::string& relative, int frames = 100)
    {
        const fs::path path = dir_ / relative;
        fs::create_directories(path.parent_path());
        test::write_file(path, test::AudioFileBytes::wav()
                                   .chunk("fmt ", test::wav_fmt(1, 1, 44100, 16))
                                   .chunk("data", test::Bytes(static_cast<std::size_t>(frames) * 2, 0))
                                   .finish());
        return path;
    }

    std::string write(const std::string& relative, const test::Bytes& bytes)
    {
        const fs::path path = dir_ / relative;
        fs::create_directories(path.parent_path());
        test::write_file(path, bytes);
        return path.string();
    }

    // Notes go to report when given, else to a local report dropped on return; the EXPECT_EQ fails
    // the test if the file is not taken as Halion, but the instrument is still returned.
    Instrument load(const std::string& path, ImportReport* report = nullptr)
    {
        Instrument instrument;
        instrument.FilePath = path;
        LoadRequest request;
        request.AllPresets = true;
        ImportReport local;
        EXPECT_EQ(load_instrument_file(instrument, request, prompts_, nullptr, report ? report : &local),
                  FormatType::Halion);
        return instrument;
    }

    static w::Sample sample(const std::string& path, int keyLow = 0, int keyHigh = 127)
    {
        w::Sample s;
        s.Path = path;
        // The name is the text after the last backslash or colon, extension included; the path is
        // kept as given.
        const std::size_t cut = path.find_last_of("\\:");
        s.Name = cut == std::string::npos ? path : path.substr(cut + 1);
        s.KeyLow = keyLow;
        s.KeyHigh = keyHigh;
        return s;
    }

    test::AudioScratchDir dir_{"halion"};
    test::RecordingPrompts prompts_;
};

// Returns the first zone whose key range covers key. With none it records a failure but still
// returns a default Zone held in a static, so the caller's later checks read a valid reference.
const Zone& zone_on(const Preset& preset, int key)
{
    for (const Zone& z : preset.Zones)
        if (z.LowKey <= key && key <= z.HighKey) return z;
    static const Zone none;
    ADD_FAILURE() << "no zone on key " << key;
    return none;
}

TEST_F(HalionLibrary, AProgramWithNestedLayersLoadsWithTheZoneFactsItStores)
{
    wav("Lib/Samples/Violin C4.wav");
    wav("Lib/Samples/Viola C3.wav", 50);
    // The stored path points to another drive; the sample is still expected to load from
    // Lib/Samples with its 100 frames.
    w::Sample violin = sample("C:\\Old\\Lib\\Samples\\Violin C4.wav", 0, 64);
    violin.Octave = 6;
    violin.Semitones = -2;
    violin.FineTune = 0.75f;
    violin.Pan = 0.25;
    violin.MainLevel = 0.5;
    violin.LoopMode = 1;
    violin.LoopStart = 10;
    violin.LoopEnd = 90;
    violin.Start = 5;
    violin.End = 80;
    violin.ExclusiveGroup = 2;
    violin.Cutoff = 0.524f;
    violin.Resonance = 0.5f;
    w::Sample viola = sample("C:\\Old\\Lib\\Samples\\Viola C3.wav", 60, 127);
    viola.VelocityLow = 10;
    viola.VelocityHigh = 100;
    viola.RootKey = 48;
    viola.LoopMode = 3;
    viola.KeyTrackingOff = true;
    w::Program strings{"Strings"};
    strings.add(w::Program{"Violin"}.add(violin)).add(w::Program{"Viola"}.add(viola));
    const std::string path = write("Lib/Programs/Strings.fxp", w::fxp(strings.chunk()));

    ImportReport report;
    const Instrument ins = load(path, &report);
    EXPECT_TRUE(report.empty()) << report.lines(path)[0];
    ASSERT_EQ(ins.Presets.size(), 1u);
    const Preset& p = ins.Presets[0];
    EXPECT_EQ(p.Name, "Strings");
    // The program's own layer holds no samples and is left out.
    ASSERT_EQ(p.GroupLabels.size(), 2u);
    EXPECT_EQ(p.GroupLabels[0].Text, "Violin");
    EXPECT_EQ(p.GroupLabels[1].Text, "Viola");
    ASSERT_EQ(p.Zones.size(), 2u);
    ASSERT_EQ(ins.Samples.size(), 2u);

    const Zone& a = zone_on(p, 0);
    EXPECT_EQ(a.HighKey, 64);
    EXPECT_EQ(a.GroupNumber, 1);
    EXPECT_EQ(a.RootKey, 60);
    // Octave 6 against the default 5 with -2 semitones: 12 - 2 = 10.
    EXPECT_EQ(a.CoarseTune, 10);
    // Fine tune 0.75 against the neutral 0.5 gives 50, and pan 0.25 gives -250 where the viola's
    // 0.5 gives 0.
    EXPECT_NEAR(a.FineTune, 50, 1e-3);
    EXPECT_EQ(a.Pan, -250);
    EXPECT_NEAR(a.Volume, 0.5, 1e-4);
    EXPECT_EQ(a.LoopMode, kLoopContinuous);
    // Stored groups are offset by one: 2 becomes 3, and the viola's 0 becomes 1.
    EXPECT_EQ(a.ExclusiveGroup, 3);
    // 0.524 is the point cutoff_hz maps to 500 in the envelope test; the viola's default cutoff of
    // 1 expects 20000.
    EXPECT_NEAR(a.Cutoff, 500, 0.5);
    EXPECT_NEAR(a.Resonance, 6, 1e-4);
    EXPECT_EQ(a.SampleOffset, 5);
    EXPECT_EQ(a.SampleEndFrame, 80);
    EXPECT_EQ(a.KeyTrack, 100);
    // The writer's envelope: full level after 10 ms, held 0.5 s, then released.
    EXPECT_EQ(a.Attack, 0);
    EXPECT_EQ(a.Hold, 0);
    EXPECT_NEAR(a.Decay, 0.01, 1e-5);
    EXPECT_EQ(a.Sustain, 1.0f);
    EXPECT_NEAR(a.Release, 0.5, 1e-5);
    // SampleIndex selects from ins.Samples; the expected name drops the folder and the .wav
    // extension.
    const SampleInfo& violinSample = ins.Samples[static_cast<std::size_t>(a.SampleIndex)];
    EXPECT_EQ(violinSample.Name, "Violin C4");
    EXPECT_EQ(violinSample.FrameCount, 100);
    EXPECT_EQ(violinSample.HasLoop, 1);
    EXPECT_EQ(violinSample.LoopStart, 10);
    EXPECT_EQ(violinSample.LoopEnd, 90);

    const Zone& b = zone_on(p, 127);
    EXPECT_EQ(b.LowKey, 60);
    EXPECT_EQ(b.LowVelocity, 10);
    EXPECT_EQ(b.HighVelocity, 100);
    EXPECT_EQ(b.GroupNumber, 2);
    EXPECT_EQ(b.RootKey, 48);
    EXPECT_EQ(b.LoopMode, kLoopOneShot);
    // Key tracking reads 100 by default and 0 for the viola, whose KeyTrackingOff is set.
    EXPECT_EQ(b.KeyTrack, 0);
    EXPECT_EQ(b.CoarseTune, 0);
    EXPECT_EQ(b.FineTune, 0);
    EXPECT_EQ(b.Pan, 0);
    EXPECT_EQ(b.ExclusiveGroup, 1);
    EXPECT_NEAR(b.Cutoff, 20000, 0.5);
    EXPECT_EQ(ins.Samples[static_cast<std::size_t>(b.SampleIndex)].FrameCount, 50);
}

TEST_F(HalionLibrary, TheFirstProgramHoldingAllSamplesIsOnePresetOfOneLayer)
{
    wav("Piano/Samples/C4.wav");
    wav("Piano/Samples/C5.wav");
    w::Program piano{"Grand"};
    // Both relative paths are expected to resolve under Piano, each sample loading with frames.
    piano.add(sample("Samples\\C4.wav", 0, 66)).add(sample("Samples\\C5.wav", 67, 127));
    const Instrument ins = load(write("Piano/Grand.fxp", w::fxp(piano.chunk())));
    ASSERT_EQ(ins.Presets.size(), 1u);
    const Preset& p = ins.Presets[0];
    EXPECT_EQ(p.Name, "Grand");
    ASSERT_EQ(p.GroupLabels.size(), 1u);
    EXPECT_EQ(p.GroupLabels[0].Text, "Grand");
    ASSERT_EQ(p.Zones.size(), 2u);
    for (const Zone& z : p.Zones) {
        EXPECT_EQ(z.GroupNumber, 1);
        EXPECT_GT(ins.Samples[static_cast<std::size_t>(z.SampleIndex)].FrameCount, 0);
    }
}

// Counting every program in file order, nested ones included, gives Pads 0, Leads 1, Saw 2, Square
// 3; Leads is expected to take 3, the number of its last layer, and its labels join program and
// layer names with a comma.
TEST_F(HalionLibrary, ABankGivesAPresetPerTopLevelProgramNumberedAfterItsLastLayer)
{
    wav("Bank/Samples/a.wav");
    wav("Bank/Samples/b.wav");
    wav("Bank/Samples/c.wav");
    w::Program first{"Pads"};
    first.add(sample("Samples\\a.wav"));
    w::Program second{"Leads"};
    second.add(w::Program{"Saw"}.add(sample("Samples\\b.wav", 0, 59))).add(
        w::Program{"Square"}.add(sample("Samples\\c.wav", 60, 127)));
    const std::string path = write("Bank/Synths.fxb", w::fxb(w::join({first.chunk(), second.chunk()})));
    const Instrument ins = load(path);
    ASSERT_EQ(ins.Presets.size(), 2u);
    EXPECT_EQ(ins.Presets[0].Name, "Pads");
    EXPECT_EQ(ins.Presets[0].MidiProgram, 0);
    EXPECT_EQ(ins.Presets[0].Zones.size(), 1u);
    EXPECT_EQ(ins.Presets[1].Name, "Leads");
    EXPECT_EQ(ins.Presets[1].MidiProgram, 3);
    ASSERT_EQ(ins.Presets[1].Zones.size(), 2u);
    ASSERT_EQ(ins.Presets[1].GroupLabels.size(), 2u);
    EXPECT_EQ(ins.Presets[1].GroupLabels[0].Text, "Leads, Saw");

    // Two programs holding their samples directly: the second is program 1.
    const Instrument two =
        load(write("Bank/Two.fxb", w::fxb(w::join({first.chunk(), w::Program{"Keys"}.add(sample("Samples\\b.wav")).chunk()}))));
    // With no nested layers the count runs Pads 0, Keys 1.
    ASSERT_EQ(two.Presets.size(), 2u);
    EXPECT_EQ(two.Presets[1].Name, "Keys");
    EXPECT_EQ(two.Presets[1].MidiProgram, 1);
}

// Both zones are expected to fade over the overlap of their ranges, keys 60 to 64 and velocities
// 60 to 80, while the stored KeyFade and VelocityFade bytes differ from those widths.
TEST_F(HalionLibrary, OverlappingZonesFadeAcrossTheirCommonKeys)
{
    wav("X/s.wav");
    w::Sample low = sample("s.wav", 0, 64);
    low.KeyFade = {0, 1};
    low.VelocityHigh = 80;
    w::Sample high = sample("s.wav", 60, 127);
    high.VelocityLow = 60;
    high.VelocityFade = {3, 4};
    w::Program p{"Fades"};
    p.add(low).add(high);
    const Instrument ins = load(write("X/fades.fxp", w::fxp(p.chunk())));
    ASSERT_EQ(ins.Presets.size(), 1u);
    ASSERT_EQ(ins.Presets[0].Zones.size(), 2u);
    const Zone& a = zone_on(ins.Presets[0], 0);
    const Zone& b = zone_on(ins.Presets[0], 127);
    EXPECT_EQ(a.KeyFadeOut, 4);  // 60..64
    EXPECT_EQ(a.KeyFadeIn, 0);
    EXPECT_EQ(b.KeyFadeIn, 4);
    EXPECT_EQ(b.KeyFadeOut, 0);
    EXPECT_EQ(a.VelocityFadeOut, 20);  // 60..80
    EXPECT_EQ(a.VelocityFadeIn, 0);
    EXPECT_EQ(b.VelocityFadeIn, 20);
    EXPECT_EQ(b.VelocityFadeOut, 0);
}

TEST_F(HalionLibrary, TheTrailerTurnsKeyswitchesIntoAlternation)
{
    wav("RR/s.wav");
    struct Case {
        int Mode;
        int Kind;
        int Low1, High1, Position1;
    };
    // For each trailer mode the second zone is expected to carry one condition with the listed
    // kind, range and position: modes 0 and 2 put it at 64 to 127 in position 1, mode 1 at 0 to 63
    // in position 0.
    for (const Case c : {Case{0, 134, 64, 127, 1}, Case{1, 134, 0, 63, 0}, Case{2, 135, 64, 127, 1}}) {
        SCOPED_TRACE(c.Mode);
        w::Program p{"RR", 4114};
        for (int key : {36, 37}) {
            w::Sample s = sample("s.wav", 60, 60);
            s.Version = 4114;
            s.ConditionModes[0] = 5;
            // Controller 122 with low and high both key/127 keeps a key number as a fraction, the
            // same keys 36 and 37 the trailer entries name.
            s.Controllers[0] = {static_cast<float>(key) / 127.0f, static_cast<float>(key) / 127.0f, 122};
            p.add(s);
        }
        p.add(w::trailer(c.Mode, {{"first", 36}, {"second", 37}}));
        const Instrument ins = load(write("RR/rr.fxp", w::fxp(p.chunk())));
        ASSERT_EQ(ins.Presets.size(), 1u);
        ASSERT_EQ(ins.Presets[0].Zones.size(), 2u);
        const Zone& second = ins.Presets[0].Zones[1];
        ASSERT_EQ(second.ConditionCount, 1);
        EXPECT_EQ(second.Conditions[0].Kind, c.Kind);
        EXPECT_EQ(second.Conditions[0].Low, c.Low1);
        EXPECT_EQ(second.Conditions[0].High, c.High1);
        EXPECT_EQ(second.Conditions[0].Reserved1, c.Position1);
        // Once turned into alternation, these keyswitches no longer flag the preset as having
        // keyswitches.
        EXPECT_EQ(ins.Presets[0].HasKeyswitches, 0);
    }
}

TEST_F(HalionLibrary, TriggerModesAndConditionsBecomeZoneConditions)
{
    wav("C/s.wav");
    w::Sample s = sample("s.wav");
    s.TriggerMode = 2;
    s.ConditionModes = {7, 4, 9};  // controller definition 3, pedal up, nothing
    s.Combinations = {1, 2, 3};
    s.Controllers[2] = {0.0f, 0.5f, 11};
    w::Sample k = sample("s.wav");
    k.TriggerMode = 3;
    k.ConditionModes = {6, 5, 8};
    k.Controllers[0] = {0.0f, 1.0f, 121};  // neither a controller nor a keyswitch
    k.Controllers[1] = {24.0f / 127, 25.0f / 127, 122};
    w::Program p{"Conditions"};
    p.add(s).add(k);
    const Instrument ins = load(write("C/c.fxp", w::fxp(p.chunk())));
    ASSERT_EQ(ins.Presets.size(), 1u);
    ASSERT_EQ(ins.Presets[0].Zones.size(), 2u);
    // Flattens a condition into its five fields so a whole condition compares in one check.
    auto bytes = [](const ZoneCondition& c) {
        return std::vector<int>{c.Kind, c.Low, c.High, c.Reserved1, c.Reserved2};
    };
    const Zone& a = ins.Presets[0].Zones[0];
    ASSERT_EQ(a.ConditionCount, 3);
    // Controller 11 over 0 to 0.5 is expected as 0 to 64, the upper bound from 0.5 × 127 = 63.5.
    EXPECT_EQ(bytes(a.Conditions[0]), (std::vector<int>{132, 64, 127, 1, 0}));
    EXPECT_EQ(bytes(a.Conditions[1]), (std::vector<int>{11, 0, 64, 0, 1}));
    EXPECT_EQ(bytes(a.Conditions[2]), (std::vector<int>{64, 0, 0, 0, 2}));
    const Zone& b = ins.Presets[0].Zones[1];
    ASSERT_EQ(b.ConditionCount, 2);
    EXPECT_EQ(bytes(b.Conditions[0]), (std::vector<int>{64, 1, 127, 1, 0}));
    // The 122 controller over 24/127 to 25/127 gives keys 24 to 25, and the preset is expected to
    // be flagged as having both release zones and keyswitches.
    EXPECT_EQ(bytes(b.Conditions[1]), (std::vector<int>{133, 24, 25, 0, 0}));
    EXPECT_EQ(ins.Presets[0].HasReleaseZones, 1);
    EXPECT_EQ(ins.Presets[0].HasKeyswitches, 1);
}

// Version 4110 records use the fixed layout; the flag at its last byte, 811, is expected to make
// the stored pan 0.25 and level 0.5 read as centre pan and full volume.
TEST_F(HalionLibrary, OlderRecordsCanIgnoreTheirPanAndLevel)
{
    wav("O/s.wav");
    w::Program p{"Old", 4110};
    for (bool ignored : {false, true}) {
        w::Sample s = sample("s.wav", ignored ? 64 : 0, ignored ? 127 : 63);
        s.Version = 4110;
        s.Pan = 0.25;
        s.MainLevel = 0.5;
        s.PanLevelIgnored = ignored;
        p.add(s);
    }
    const Instrument ins = load(write("O/old.fxp", w::fxp(p.chunk())));
    ASSERT_EQ(ins.Presets.size(), 1u);
    EXPECT_EQ(zone_on(ins.Presets[0], 0).Pan, -250);
    EXPECT_NEAR(zone_on(ins.Presets[0], 0).Volume, 0.5, 1e-4);
    EXPECT_EQ(zone_on(ins.Presets[0], 127).Pan, 0);
    EXPECT_EQ(zone_on(ins.Presets[0], 127).Volume, 1.0f);
}

// Voice group entries 1 and 2 are set: exclusive group 1 is expected as 2, group 2 with a voice
// group of 2 as no group, and group 20, whose entry is 0, as 21.
TEST_F(HalionLibrary, ExclusiveGroupsGiveWayToVoiceGroupsOfTwoOrMore)
{
    wav("E/s.wav");
    w::Program p{"Groups"};
    p.VoiceGroups[1] = 1;
    p.VoiceGroups[2] = 2;
    for (int group : {1, 2, 20}) {
        w::Sample s = sample("s.wav", group, group);
        s.ExclusiveGroup = group;
        p.add(s);
    }
    const Instrument ins = load(write("E/e.fxp", w::fxp(p.chunk())));
    ASSERT_EQ(ins.Presets.size(), 1u);
    EXPECT_EQ(zone_on(ins.Presets[0], 1).ExclusiveGroup, 2);
    EXPECT_EQ(zone_on(ins.Presets[0], 2).ExclusiveGroup, 0);
    EXPECT_EQ(zone_on(ins.Presets[0], 20).ExclusiveGroup, 21);
}

// The library moved from C:\Lib to NewLib, its programs two folders down and
// its samples at the top: only the saved path tells how far up they lie.
TEST_F(HalionLibrary, ARelocatedLibraryIsFoundThroughTheSavedPath)
{
    // The saved path lies two folders below the sample's old folder, so from Programs/Plucked the
    // sample is expected two folders up, in NewLib.
    wav("NewLib/Harp C3.wav");
    w::Program p{"Harp"};
    p.add(sample("C:\\Lib\\Harp C3.wav"));
    const test::Bytes tree = p.chunk();
    const std::string with = write("NewLib/Programs/Plucked/with.fxp",
                                   w::fxp(w::join({tree, w::saved_path("C:\\Lib\\Programs\\Plucked\\Harp.fxp")})));
    const std::string without = write("NewLib/Programs/Plucked/without.fxp", w::fxp(tree));

    const Instrument found = load(with);
    ASSERT_EQ(found.Samples.size(), 1u);
    EXPECT_EQ(found.Samples[0].Name, "Harp C3");
    EXPECT_EQ(found.Samples[0].FrameCount, 100);
    EXPECT_EQ(fs::path(found.Samples[0].Path), dir_ / "NewLib/Harp C3.wav");

    const Instrument missing = load(without);
    ASSERT_EQ(missing.Samples.size(), 1u);
    // A sample not found keeps its zone and takes NOT FOUND followed by its stored path in
    // brackets as its name.
    EXPECT_EQ(missing.Samples[0].Name, "NOT FOUND [C:\\Lib\\Harp C3.wav]");
}

TEST_F(HalionLibrary, SamplesNotFoundOrOutsideTheLibraryKeepTheirZonesWithoutData)
{
    // Four cases: found in the library, gone, an absolute path outside the library, and a relative
    // path climbing out of it; all but the first are expected to load without frames.
    const fs::path outside = wav("Elsewhere/secret.wav");
    wav("Lib/Samples/here.wav");
    w::Program p{"Mixed"};
    p.add(sample("C:\\Old\\Samples\\here.wav", 0, 9))
        .add(sample("C:\\Gone\\lost.wav", 10, 19))
        .add(sample(outside.string(), 20, 29))
        .add(sample("..\\..\\Elsewhere\\secret.wav", 30, 39));
    ImportReport report;
    const Instrument ins = load(write("Lib/Programs/mixed.fxp", w::fxp(p.chunk())), &report);
    ASSERT_EQ(ins.Presets.size(), 1u);
    ASSERT_EQ(ins.Presets[0].Zones.size(), 4u);
    // The absolute path depends on the scratch folder, so that name is only checked for the NOT
    // FOUND prefix.
    const char* names[] = {"here", "NOT FOUND [C:\\Gone\\lost.wav]", nullptr, "NOT FOUND [..\\..\\Elsewhere\\secret.wav]"};
    for (int key : {0, 10, 20, 30}) {
        const SampleInfo& s = ins.Samples[static_cast<std::size_t>(zone_on(ins.Presets[0], key).SampleIndex)];
        SCOPED_TRACE(key);
        if (key == 0) {
            EXPECT_EQ(s.FrameCount, 100);
        } else {
            EXPECT_EQ(s.FrameCount, 0);
            EXPECT_EQ(s.Name.rfind("NOT FOUND [", 0), 0u) << s.Name;
        }
        if (const char* name = names[key / 10]) {
            EXPECT_EQ(s.Name, name);
        }
    }
    // One note per sample left unloaded; the first names the lost path.
    EXPECT_EQ(report.note_count(), 3);
    EXPECT_NE(report.notes()[0].Text.find("C:\\Gone\\lost.wav"), std::string::npos);
}

TEST_F(HalionLibrary, DamagedFilesAreRefusedWithOneLineOrLoadWhatIsWhole)
{
    wav("D/s.wav");
    w::Program p{"Whole"};
    p.add(sample("s.wav", 0, 63)).add(sample("s.wav", 64, 127));
    const test::Bytes good = w::fxp(p.chunk());

    ImportReport cut;
    // Cutting 300 bytes from the end removes the program's eight padding bytes and 292 bytes of
    // the second sample's record, leaving the first whole, so one zone loads with a note and no
    // refusal.
    const Instrument truncated = load(write("D/cut.fxp", test::Bytes(good.begin(), good.end() - 300)), &cut);
    ASSERT_EQ(truncated.Presets.size(), 1u);
    EXPECT_EQ(truncated.Presets[0].Zones.size(), 1u);
    EXPECT_FALSE(cut.refused());
    EXPECT_GE(cut.note_count(), 1);

    // NaN in every float and double of the parameters: all values stay finite.
    w::Sample nan = sample("s.wav");
    test::Bytes chunk = nan.chunk();
    // The texts start 16 bytes into the chunk, followed by two copies of s.wav with terminators,
    // six bytes each; filling from there leaves version, path and name readable.
    const std::size_t block = 16 + 6 + 6;  // after the path "s.wav" and the name "s.wav"
    // Overwrites the whole parameter block, counts included, with bytes chosen by index parity.
    for (std::size_t i = block; i < chunk.size(); ++i) chunk[i] = (i % 2) ? 0x7F : 0xFF;
    ImportReport nanReport;
    const Instrument n = load(write("D/nan.fxp", w::fxp(w::Program{"NaN"}.add(chunk).chunk())), &nanReport);
    ASSERT_EQ(n.Presets.size(), 1u);
    for (const Zone& z : n.Presets[0].Zones)
        for (float v : {z.Volume, z.Attack, z.Hold, z.Decay, z.Release, z.Sustain, z.FineTune, z.Cutoff, z.Resonance,
                        z.FilterAttack, z.FilterDecay, z.FilterSustain, z.PanExact})
            EXPECT_TRUE(std::isfinite(v));

    test::Bytes noMagic = good;
    w::set_at(noMagic, 8, {'F', 'P', 'C', 'x'});
    // An empty tree, a wrong magic at offset 8 and a file cut to 11 bytes are each expected to be
    // refused with no preset and a single report line, through import_halion directly on an
    // in-memory source.
    for (const test::Bytes& file : {w::fxp({}), noMagic, test::Bytes(good.begin(), good.begin() + 11)}) {
        const platform::MemorySource source(file);
        StagingSet set;
        ImportReport report;
        EXPECT_FALSE(import_halion(source, "x.fxp", set, report, prompts_));
        EXPECT_EQ(set.preset_count(), 0);
        EXPECT_TRUE(report.refused());
        EXPECT_EQ(report.lines("x.fxp").size(), 1u);
    }
}

}  // namespace
}  // namespace tk
