/*
 * Exercises the SFZ importer end to end through SfzFixture. A test writes sample files with wav,
 * loads SFZ text with load into the fixture's staging set, then checks several things: the set's
 * presets, layers, regions and samples, the messages gathered in prompts, and, through build and
 * zones, the instrument made from the set. The set and prompts are fixture state that each load
 * adds to, so tests that load twice first reset set and clear the messages. Messages name the
 * loaded file main.sfz, matching the single preset's name "main". a.wav loads with kSfzTestFrames
 * frames though no test writes it.
 */
#include "loading/sfz/sfz_importer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "loading/sfz/sfz_fixture.h"

namespace tk {
namespace {

using test::condition_of;
using test::range_high;
using test::range_low;

// Adds nothing to SfzFixture; the tests share its load, wav, build and path helpers and its set
// and prompts.
class SfzImporter : public test::SfzFixture {};

// Each <group> becomes a layer in file order, even the last one with no region, and the single
// preset lists all three.
TEST_F(SfzImporter, OnePresetNamedAfterTheFileWithALayerPerGroup)
{
    ASSERT_TRUE(
        load("<group> <region> sample=a.wav\n"
             "<group> <region> sample=a.wav <region> sample=a.wav\n"
             "<group>\n"));
    EXPECT_EQ(set.FormatType, FormatType::Sfz);
    ASSERT_EQ(set.preset_count(), 1);
    EXPECT_EQ(set.Presets[1].Name, "main");
    EXPECT_EQ(layer_list_indexes(set.Presets[1].LayerList), (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(set.Layers.size(), 3u);
    // Region indexes per layer: the second group's two regions follow the first group's one, and
    // the empty group keeps an empty list.
    const std::vector<std::vector<long long>> regionsOf = {{0}, {1, 2}, {}};
    for (std::size_t l = 0; l < 3; ++l) {
        const StagingLayer& layer = set.Layers[l];
        EXPECT_EQ(layer.Name, "Group " + std::to_string(l + 1));
        // 127 << 8 is the whole range 0..127 packed with the high end in the upper byte, as no
        // group gives a key or velocity limit.
        EXPECT_EQ(layer.Amounts[kGenKeyRange], 127 << 8);
        EXPECT_EQ(layer.Amounts[kGenVelRange], 127 << 8);
        // Each layer's instrument amount is its own index, 0, 1 and 2 here.
        EXPECT_EQ(layer.Amounts[kGenInstrument], static_cast<int>(l));
        EXPECT_EQ(region_list_indexes(layer.RegionList), regionsOf[l]);
    }
    // Regions naming the same file share one sample.
    ASSERT_EQ(set.Samples.size(), 1u);
    // Name and display name are the file name without its extension.
    EXPECT_EQ(sample(0).Name, "a");
    EXPECT_EQ(sample(0).DisplayName, "a");
    EXPECT_EQ(sample(0).OwnFile, 1);
    EXPECT_EQ(sample(0).Path, path("a.wav").string());
    // A file with nothing to repair leaves no message.
    EXPECT_TRUE(prompts.Messages.empty());
}

TEST_F(SfzImporter, AFileWithoutRegionsGivesAPresetWithoutZones)
{
    // An empty text, one holding only a comment, and one with headers and opcodes but no <region>
    // must each still give one preset.
    for (const char* text : {"", "// nothing\n", "<control> default_path=x/ <group> volume=-3"}) {
        // Each text is loaded into an empty set, so presets from the previous pass do not count.
        set = {};
        ASSERT_TRUE(load(text));
        ASSERT_EQ(set.preset_count(), 1);
        EXPECT_TRUE(set.Regions.empty());
        Instrument instrument = build();
        ASSERT_EQ(instrument.Presets.size(), 1u);
        EXPECT_TRUE(instrument.Presets[0].Zones.empty());
    }
}

// Traced for lokey: global 10, master 20, group 30, so regions 0 and 1 take 30. Region 2 under a
// new group falls back to the master's 20. Region 3, after an empty <master>, keeps only the
// global's 10. The second <global> clears even that, so region 4 has 0.
TEST_F(SfzImporter, RegionsInheritWhatTheyDoNotGiveGlobalThenMasterThenGroup)
{
    wav("b.wav");
    ASSERT_TRUE(
        load("<global> volume=-1 pan=10 lokey=10 tune=1 locc1=0 hicc1=10 sample=a.wav\n"
             "<master> pan=20 lokey=20 tune=2\n"
             "<group> lokey=30 tune=3 hicc1=100 lovel=64\n"
             "<region> tune=4 lovel=10 locc1=5\n"  // 0: its own values win over every level
             "<region>\n"                          // 1: the group's, then the master's, then the global's
             "<group> sample=b.wav\n"
             "<region> hikey=90\n"  // 2: a new group, same master
             "<master>\n"
             "<region>\n"  // 3: outside any group: only the global's
             "<global>\n"
             "<region> sample=a.wav\n"));  // 4: nothing to inherit
    ASSERT_EQ(set.Regions.size(), 5u);
    struct Expect {
        int lowKey, highKey, lowVelocity;
        double tune, pan, volume;  // volume as attenuation; NAN when not given
        int ccLow, ccHigh;         // controller 1 condition; -1 when none
    };
    // The attenuation volume=-1 converts to; the opcode test expects six times this for volume=-6.
    const double attenuation = -1 * -25.974025974025974;
    const double kNone = std::nan("");
    // Pan 10 and 20 become 50 and 100, five units per step. Controller 1 mixes levels: region 0
    // keeps its own locc1=5 but takes hicc1=100 from the group, while regions 2 and 3 fall back to
    // the global's 0..10.
    const Expect expected[] = {
        {30, 127, 10, 4, 100, attenuation, 5, 100}, {30, 127, 64, 3, 100, attenuation, 0, 100},
        {20, 90, 0, 2, 100, attenuation, 0, 10},    {10, 127, 0, 1, 50, attenuation, 0, 10},
        {0, 127, 0, kNone, kNone, kNone, -1, -1},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("region " + std::to_string(i));
        const StagingRegion& r = region(i);
        const Expect& e = expected[i];
        EXPECT_EQ(range_low(r, kGenKeyRange), e.lowKey);
        EXPECT_EQ(range_high(r, kGenKeyRange), e.highKey);
        EXPECT_EQ(range_low(r, kGenVelRange), e.lowVelocity);
        for (auto [generator, value] :
             {std::pair{kGenFineTune, e.tune}, {kGenPan, e.pan}, {kGenInitialAttenuation, e.volume}}) {
            // A generator must be present exactly where the table has a number, so inheritance
            // gives region 4 nothing.
            EXPECT_EQ(r.has(generator), !std::isnan(value)) << generator;
            if (!std::isnan(value)) {
                EXPECT_NEAR(r.value(generator), value, 1e-3) << generator;
            }
        }
        // Controller conditions are looked up by controller number, 1 here.
        const ZoneCondition* cc = condition_of(r, 1);
        EXPECT_EQ(cc != nullptr, e.ccLow >= 0);
        if (cc) {
            EXPECT_EQ(cc->Low, e.ccLow);
            EXPECT_EQ(cc->High, e.ccHigh);
        }
    }
    // The region's sample comes from the nearest level that names one.
    EXPECT_EQ(region(2).SampleIndex, 1);
    EXPECT_EQ(sample(1).Name, "b");
    for (std::size_t i : {0u, 1u, 3u, 4u}) EXPECT_EQ(region(i).SampleIndex, 0);
    // Two groups, and one made for the group-less region after <master>.
    EXPECT_EQ(set.Layers.size(), 4u);
    EXPECT_EQ(region_list_indexes(set.Layers[2].RegionList), (std::vector<long long>{3}));
    // The region after the second <global> gets a fourth layer of its own rather than joining the
    // third.
    EXPECT_EQ(region_list_indexes(set.Layers[3].RegionList), (std::vector<long long>{4}));
}

// Loop and sample ends are written as last frames and stored one past them. The group's
// loop_end=15 and end=80 become 16 and 81, and the region's 16 and 70 become 17 and 71.
TEST_F(SfzImporter, GroupValuesFillOnlyWhatTheRegionLeavesOpen)
{
    // Every field a group can give, once given by the group alone and once by both.
    const std::string group =
        "<group> lokey=40 hikey=50 lovel=64 hivel=100 pitch_keycenter=45 loop_mode=loop_continuous loop_start=5 "
        "loop_end=15 offset=3 end=80 group=2 trigger=release seq_position=2 seq_length=4 xfin_lokey=40 "
        "xfin_hikey=42 xfin_locc1=0 xfin_hicc1=30\n";
    ASSERT_TRUE(load(group + "<region> sample=a.wav\n" +
                     "<region> sample=a.wav lokey=41 hikey=49 lovel=70 hivel=90 pitch_keycenter=46 "
                     "loop_mode=loop_sustain loop_start=6 loop_end=16 offset=4 end=70 group=3 trigger=attack "
                     "seq_position=3 seq_length=5 xfin_lokey=41 xfin_hikey=43 xfin_locc1=10\n"));
    struct Expect {
        int lowKey, highKey, lowVelocity, highVelocity, root, loopMode, loopStart, loopEnd, offset, end, exclusive;
        int triggerLow, robin, robinLength, fadeFrom, fadeTo, ccFadeInStart;
    };
    // trigger=release opens the release condition from 64 and trigger=attack from 0. seq_position
    // is stored one lower, so 2 and 3 become 1 and 2.
    const Expect expected[] = {
        {40, 50, 64, 100, 45, kLoopContinuous, 5, 16, 3, 81, 2, 64, 1, 4, 40, 42, 0},
        {41, 49, 70, 90, 46, kLoopUntilRelease, 6, 17, 4, 71, 3, 0, 2, 5, 41, 43, 10},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("region " + std::to_string(i));
        const StagingRegion& r = region(i);
        const Expect& e = expected[i];
        EXPECT_EQ(range_low(r, kGenKeyRange), e.lowKey);
        EXPECT_EQ(range_high(r, kGenKeyRange), e.highKey);
        EXPECT_EQ(range_low(r, kGenVelRange), e.lowVelocity);
        EXPECT_EQ(range_high(r, kGenVelRange), e.highVelocity);
        EXPECT_EQ(r.value(kGenOverridingRootKey), e.root);
        EXPECT_EQ(r.LoopMode, e.loopMode);
        EXPECT_EQ(r.LoopStart, e.loopStart);
        EXPECT_EQ(r.LoopEnd, e.loopEnd);
        EXPECT_EQ(r.StartOffset, e.offset);
        EXPECT_EQ(r.EndFrame, e.end);
        EXPECT_EQ(r.value(kGenExclusiveClass), e.exclusive);
        const ZoneCondition* trigger = condition_of(r, kCondReleaseTrigger);
        const ZoneCondition* robin = condition_of(r, kCondRoundRobin);
        const ZoneCondition* fade = condition_of(r, 1);
        ASSERT_TRUE(trigger && robin && fade);
        EXPECT_EQ(trigger->Low, e.triggerLow);
        // Reserved1 of the round-robin condition carries the zero-based position.
        EXPECT_EQ(robin->Reserved1, e.robin);
        EXPECT_EQ(r.RoundRobinLength, e.robinLength);
        EXPECT_EQ(r.KeyFadeIn.From, e.fadeFrom);
        EXPECT_EQ(r.KeyFadeIn.To, e.fadeTo);
        EXPECT_EQ(fade->FadeInStart, e.ccFadeInStart);
        EXPECT_EQ(fade->FadeInEnd, 30);  // the end the region leaves open
    }
}

// Sample names keep the text as written, minus folders and extension, while paths resolve to the
// files on disk. Backslashes act as separators, letter case need not match and spaces stay inside
// the value; the spaces and // comment after a value end it.
TEST_F(SfzImporter, SamplePathsWithSpacesBackslashesDefaultPathAndWrongCase)
{
    wav("Samples/Piano C4.wav");
    wav("Samples/My Piano/Soft C4.wav");
    wav("Library/Strings/Violin A4.wav");
    ASSERT_TRUE(
        load("<region> sample=Samples/Piano C4.wav lokey=c4\n"
             "<region> sample=Samples\\My Piano\\Soft C4.wav   hikey=72 // a comment\n"
             "<region> sample=samples\\PIANO c4.WAV\n"  // as a Windows user would write it
             "<region> sample=Samples/Piano C5.wav\n"   // no such file
             "<control> default_path=library\\strings\\\n"
             "<region> sample=violin a4.wav key=a4\n",
             false));
    // Five samples for five regions: region 2 reaches the same file as region 0 yet gets its own
    // sample, so each SampleIndex equals the region's position.
    ASSERT_EQ(set.Samples.size(), 5u);
    struct Expect {
        const char* name;
        std::string path;
        bool found;
    };
    const Expect expected[] = {
        {"Piano C4", path("Samples/Piano C4.wav").string(), true},
        {"Soft C4", path("Samples/My Piano/Soft C4.wav").string(), true},
        {"PIANO c4", path("Samples/Piano C4.wav").string(), true},
        {"Piano C5", path("Samples/Piano C5.wav").string(), false},
        {"violin a4", path("Library/Strings/Violin A4.wav").string(), true},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(sample(i).Name, expected[i].name);
        EXPECT_EQ(sample(i).Path, expected[i].path);
        // A missing file keeps its written path but has no data.
        EXPECT_EQ(sample(i).DataLength > 0, expected[i].found);
        EXPECT_EQ(region(i).SampleIndex, static_cast<int>(i));
    }
    // Note names are read wherever keys are: c4 is 60 and a4 is 69.
    EXPECT_EQ(range_low(region(0), kGenKeyRange), 60);
    EXPECT_EQ(range_high(region(1), kGenKeyRange), 72);
    EXPECT_EQ(range_low(region(4), kGenKeyRange), 69);
    // Only the missing sample is told.
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_NE(prompts.Messages[0].find(":4:10: sample \"" + path("Samples/Piano C5.wav").string() + "\": no such file"),
              std::string::npos)
        << prompts.Messages[0];
}

// default_path changes only the samples named after it. The first region's a.wav still resolves
// beside the SFZ file, and the two x.wav files stay apart.
TEST_F(SfzImporter, DefaultPathAppliesToTheSamplesAfterIt)
{
    wav("one/x.wav");
    wav("two/x.wav");
    ASSERT_TRUE(
        load("<region> sample=a.wav\n"
             "<control> default_path=one/\n<region> sample=x.wav\n"
             "<control> default_path=two/\n<region> sample=x.wav\n"));
    ASSERT_EQ(set.Samples.size(), 3u);
    EXPECT_EQ(sample(0).Path, path("a.wav").string());
    EXPECT_EQ(sample(1).Path, path("one/x.wav").string());
    EXPECT_EQ(sample(2).Path, path("two/x.wav").string());
}

// A named sample that is missing still takes a sample slot with no data and zero frames. A region
// with no sample at all is marked Skip and makes no zone, so three regions give two zones.
TEST_F(SfzImporter, AMissingSampleLeavesItsZonesSilent)
{
    ASSERT_TRUE(load("<region> sample=gone.wav key=60\n<region> sample=a.wav key=62\n<region> key=64\n"));
    ASSERT_EQ(set.Samples.size(), 2u);
    EXPECT_EQ(sample(0).DataLength, 0);
    EXPECT_EQ(region(2).Skip, 1);  // no sample at all: nothing to play
    Instrument instrument = build();
    ASSERT_EQ(instrument.Presets[0].Zones.size(), 2u);
    EXPECT_EQ(instrument.Samples[0].FrameCount, 0);
    EXPECT_EQ(instrument.Samples[1].FrameCount, test::kSfzTestFrames);
    EXPECT_EQ(prompts.Messages.size(), 1u);
    // Said once, where the sample is named, though two regions play it.
    prompts.Messages.clear();
    set = {};
    ASSERT_TRUE(load("<group> sample=gone.wav\n<region> key=60 <region> key=61\n"));
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0], "Tonekeeper: " + path("main.sfz").string() + ":1:9: sample \"" +
                                       path("gone.wav").string() + "\": no such file; its regions stay silent");
}

// What the importer cannot use is skipped and told with its place, never read as
// something else: "abc" is no note name, though it starts like one.
TEST_F(SfzImporter, ValuesThatAreNoNumberAndUnknownHeadersAreRepairNotes)
{
    // abc and 12x are rejected whole rather than read up to the first bad character, so lokey
    // keeps its default 0; hikey=c5 gives 72 and Bb5 gives 82.
    ASSERT_TRUE(
        load("<region> sample=a.wav lokey=abc hikey=c5\n"
             "<curve> v000=0\n"
             "<region> sample=a.wav lokey=12x hikey=Bb5 volume=-3dB pan=1.0 pitch_keycenter=sample\n"));
    EXPECT_EQ(range_low(region(0), kGenKeyRange), 0);
    EXPECT_EQ(range_high(region(0), kGenKeyRange), 72);
    EXPECT_EQ(range_low(region(1), kGenKeyRange), 0);
    EXPECT_EQ(range_high(region(1), kGenKeyRange), 82);
    // volume=-3dB is dropped, so no attenuation is set, while pan=1.0 reads as a plain number and
    // becomes 5.
    EXPECT_FALSE(region(1).has(kGenInitialAttenuation));
    EXPECT_EQ(region(1).value(kGenPan), 5);
    // All notes arrive in one message; pitch_keycenter=sample and pan=1.0 add none.
    ASSERT_EQ(prompts.Messages.size(), 1u);
    const std::string& text = prompts.Messages[0];
    const std::string file = path("main.sfz").string();
    for (const std::string& line : {file + ":1:23: lokey=abc has no value this opcode takes; it was ignored",
                                    file + ":2:1: header <curve> is not one this importer reads; its opcodes were skipped",
                                    file + ":3:23: lokey=12x has no value", file + ":3:43: volume=-3dB has no value"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // Exactly four newline characters, one ending each expected note.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
}

// A sample keeps the loop written in its file, stored one past the last frame, unless every region
// playing it gives the same loop. Regions that disagree, as on disputed.wav (10 versus 11), leave
// the file's loop in place.
TEST_F(SfzImporter, SampleLoopsComeFromTheFileUnlessTheRegionsAgreeOnAnother)
{
    wav("looped.wav", {.LoopStart = 20, .LoopLast = 79});
    wav("agreed.wav", {.LoopStart = 20, .LoopLast = 79});
    wav("disputed.wav", {.LoopStart = 20, .LoopLast = 79});
    ASSERT_TRUE(
        load("<region> sample=looped.wav\n"  // the file's loop, looping
             "<region> sample=looped.wav loop_mode=one_shot\n"
             "<region> sample=agreed.wav loop_mode=loop_continuous loop_start=10 loop_end=49\n"
             "<region> sample=agreed.wav loop_mode=loop_continuous loop_start=10 loop_end=49\n"
             "<region> sample=disputed.wav loop_mode=loop_continuous loop_start=10 loop_end=49\n"
             "<region> sample=disputed.wav loop_mode=loop_continuous loop_start=11 loop_end=49\n"
             "<region> sample=a.wav loop_mode=loop_sustain loop_start=30 loop_end=500\n"));
    struct Expect {
        int loopFlag, loopStart, loopEnd;
    };
    // Samples are numbered by first use: looped, agreed, disputed, then a.wav, whose loop_end=500
    // past the data is cut to the sample's length.
    const Expect samples[] = {{1, 20, 80}, {1, 10, 50}, {1, 20, 80}, {1, 30, test::kSfzTestFrames}};
    for (std::size_t i = 0; i < std::size(samples); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        EXPECT_EQ(sample(i).LoopFlag, samples[i].loopFlag);
        EXPECT_EQ(sample(i).LoopStart, samples[i].loopStart);
        EXPECT_EQ(sample(i).LoopEnd, samples[i].loopEnd);
    }
    // Without loop_mode, a region on a looped file loops continuously over the file's loop.
    EXPECT_EQ(region(0).LoopMode, kLoopContinuous);
    EXPECT_EQ(region(0).LoopStart, 20);
    EXPECT_EQ(region(0).LoopEnd, 80);
    EXPECT_EQ(region(1).LoopMode, kLoopOneShot);

    const std::vector<Zone> z = zones();
    ASSERT_EQ(z.size(), 7u);
    // The one-shot region stays one-shot in its zone even though its sample loops, and
    // loop_sustain becomes loop until release.
    const short modes[] = {kLoopContinuous, kLoopOneShot,    kLoopContinuous,  kLoopContinuous,
                           kLoopContinuous, kLoopContinuous, kLoopUntilRelease};
    for (std::size_t i = 0; i < z.size(); ++i) EXPECT_EQ(z[i].LoopMode, modes[i]) << i;
}

// key= sets the root as pitch_keycenter does, so on a.wav the second region's c5 (72) overwrites
// the first's 40 in the sample.
TEST_F(SfzImporter, ARegionGivingTheRootKeyWritesItIntoItsSample)
{
    wav("unity.wav", {.UnityNote = 50});
    ASSERT_TRUE(
        load("<region> sample=a.wav pitch_keycenter=40\n<region> sample=a.wav key=c5\n"
             "<region> sample=unity.wav pitch_keycenter=sample\n<region> sample=unity.wav\n"));
    EXPECT_EQ(sample(0).RootKey, 72);  // the last region giving one
    // unity.wav's own unity note 50 stays, and pitch_keycenter=sample copies it into region 2,
    // while region 3, giving nothing, gets the default 60.
    EXPECT_EQ(sample(1).RootKey, 50);
    EXPECT_EQ(region(2).value(kGenOverridingRootKey), 50);
    EXPECT_EQ(region(3).value(kGenOverridingRootKey), 60);
}

// hikey= with nothing after it stops the rest of its region: hikey keeps 127 and lovel=50 is never
// read, yet the next region is read normally.
TEST_F(SfzImporter, AnOpcodeWithoutValueEndsItsSection)
{
    ASSERT_TRUE(
        load("<region> sample=a.wav lokey=40 hikey= lovel=50\n"
             "<region> sample=a.wav hikey=70\n"));
    EXPECT_EQ(range_low(region(0), kGenKeyRange), 40);
    EXPECT_EQ(range_high(region(0), kGenKeyRange), 127);
    EXPECT_EQ(range_low(region(0), kGenVelRange), 0);
    EXPECT_EQ(range_high(region(1), kGenKeyRange), 70);
}

// Traced through build: the first group's velocities 1..63 and ampeg_release=0.5 reach both of its
// zones as 0.5 of release. The second group gives neither, so its zone spans 64..127 with release
// 0. Group numbers count groups from 1.
TEST_F(SfzImporter, BuiltZonesPlayRangesLoopsAndConditions)
{
    wav("loop.wav", {.LoopStart = 10, .LoopLast = 89});
    ASSERT_TRUE(
        load("<group> lovel=1 hivel=63 ampeg_release=0.5\n"
             "<region> sample=loop.wav lokey=c3 hikey=b3 pitch_keycenter=c3 volume=-6\n"
             "<region> sample=a.wav lokey=c4 hikey=b4 pitch_keycenter=c4 trigger=release\n"
             "<group> lovel=64 sw_last=24\n"
             "<region> sample=a.wav key=e4 group=5 loop_mode=one_shot\n"));
    Instrument instrument = build();
    ASSERT_EQ(instrument.Presets.size(), 1u);
    const Preset& preset = instrument.Presets[0];
    EXPECT_EQ(preset.Name, "main");
    EXPECT_EQ(preset.HasReleaseZones, 1);
    EXPECT_EQ(preset.HasKeyswitches, 1);
    ASSERT_EQ(preset.Zones.size(), 3u);
    struct Expect {
        short lowKey, highKey, lowVelocity, highVelocity, root, loopMode, exclusive, group;
        float release;
    };
    // Zone 1 plays a.wav, which has no loop, and gives no loop_mode, so its loop mode is 0; zone
    // 2's group=5 becomes exclusive group 5.
    const Expect expected[] = {
        {48, 59, 1, 63, 48, kLoopContinuous, 0, 1, 0.5f},
        {60, 71, 1, 63, 60, 0, 0, 1, 0.5f},
        {64, 64, 64, 127, 64, kLoopOneShot, 5, 2, 0.0f},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("zone " + std::to_string(i));
        const Zone& z = preset.Zones[i];
        const Expect& e = expected[i];
        EXPECT_EQ(z.LowKey, e.lowKey);
        EXPECT_EQ(z.HighKey, e.highKey);
        EXPECT_EQ(z.LowVelocity, e.lowVelocity);
        EXPECT_EQ(z.HighVelocity, e.highVelocity);
        EXPECT_EQ(z.RootKey, e.root);
        EXPECT_EQ(z.LoopMode, e.loopMode);
        EXPECT_EQ(z.ExclusiveGroup, e.exclusive);
        EXPECT_EQ(z.GroupNumber, e.group);
        EXPECT_NEAR(z.Release, e.release, 1e-4);
    }
    EXPECT_NEAR(preset.Zones[0].Volume, 0.5, 0.01);  // -6 dB
    // trigger=release becomes the zone's only condition, opening at 64.
    ASSERT_EQ(preset.Zones[1].ConditionCount, 1);
    EXPECT_EQ(preset.Zones[1].Conditions[0].Kind, kCondReleaseTrigger);
    EXPECT_EQ(preset.Zones[1].Conditions[0].Low, 64);
    // sw_last=24 becomes a keyswitch range of that one key.
    EXPECT_EQ(preset.Zones[2].KeyswitchLow, 24);
    EXPECT_EQ(preset.Zones[2].KeyswitchHigh, 24);

    // The file's loop reaches the sample the first zone plays.
    const SampleInfo& looped = instrument.Samples[static_cast<std::size_t>(preset.Zones[0].SampleIndex)];
    EXPECT_EQ(looped.HasLoop, 1);
    EXPECT_EQ(looped.LoopStart, 10);
    // The file's last loop frame 89 arrives as end 90.
    EXPECT_EQ(looped.LoopEnd, 90);
    EXPECT_EQ(looped.FrameCount, test::kSfzTestFrames);
    EXPECT_EQ(looped.External, 1);
    EXPECT_EQ(looped.Path, path("loop.wav").string());
}

// Group opcodes reach the zones: key=60 from the first group covers its three regions, whose
// seq_position 1..3 become positions 0..2 of a length-3 sequence.
TEST_F(SfzImporter, RoundRobinsKeyswitchesAndCrossfadesReachTheZones)
{
    ASSERT_TRUE(
        load("<group> seq_length=3 key=60\n"
             "<region> sample=a.wav seq_position=1\n"
             "<region> sample=a.wav seq_position=2\n"
             "<region> sample=a.wav seq_position=3\n"
             "<group> lokey=70 hikey=80\n"
             "<region> sample=a.wav sw_last=c1 xfin_lokey=70 xfin_hikey=74\n"
             "<region> sample=a.wav sw_last=d1 xfin_locc1=0 xfin_hicc1=127\n"
             "<region> sample=a.wav robin=0 key=90\n<region> sample=a.wav robin=1 key=90\n"));
    Instrument instrument = build();
    const Preset& preset = instrument.Presets[0];
    ASSERT_EQ(preset.Zones.size(), 7u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(preset.Zones[static_cast<std::size_t>(i)].RoundRobinPosition, i);
        EXPECT_EQ(preset.Zones[static_cast<std::size_t>(i)].RoundRobinLength, 3);
    }
    // A sequence without seq_length takes its length from its positions.
    EXPECT_EQ(preset.Zones[5].RoundRobinPosition, 0);
    EXPECT_EQ(preset.Zones[6].RoundRobinPosition, 1);
    // robin=0 and robin=1 give positions 0 and 1, so the length is the highest position plus one,
    // 2.
    EXPECT_EQ(preset.Zones[5].RoundRobinLength, 2);

    EXPECT_EQ(preset.HasKeyswitches, 1);
    // sw_last=c1 and d1 read as keys 24 and 26.
    EXPECT_EQ(preset.Zones[3].KeyswitchLow, 24);
    EXPECT_EQ(preset.Zones[4].KeyswitchLow, 26);
    EXPECT_EQ(preset.Zones[3].KeyFadeIn, 4);  // 70..74
    // Controller 1 is flagged on the preset as used for a crossfade.
    EXPECT_EQ(preset.CrossfadeControllers[1], 1);
    const ZoneCondition* fade = nullptr;
    for (int c = 0; c < preset.Zones[4].ConditionCount; ++c)
        if (preset.Zones[4].Conditions[c].Kind == 1) fade = &preset.Zones[4].Conditions[c];
    ASSERT_TRUE(fade);
    // xfin_hicc1=127 ends the fade-in at the top, and a fade-out starting at 127 leaves nothing
    // below it faded out.
    EXPECT_EQ(fade->FadeInEnd, 127);
    EXPECT_EQ(fade->FadeOutStart, 127);
}

// A file that cannot be read at all, for the case where nothing may change.
class HugeSource final : public platform::ByteSource {
public:
    std::int64_t size() const override { return sfz_limits::kMaxFileBytes + 1; }
    std::size_t read_at(std::int64_t, void*, std::size_t) const override { return 0; }
};

TEST_F(SfzImporter, AFileTooLargeToReadLeavesTheSetAsItWas)
{
    // A format set beforehand shows whether the failed import touched the set.
    set.FormatType = FormatType::SoundFont2;
    HugeSource huge;
    ImportReport report;
    EXPECT_FALSE(import_sfz(huge, path("huge.sfz").string(), set, report));
    // show_report turns the failed report into the one message checked below, naming the file and
    // the reason.
    show_report(report, path("huge.sfz").string(), prompts);
    EXPECT_EQ(set.preset_count(), 0);
    EXPECT_EQ(set.FormatType, FormatType::SoundFont2);
    EXPECT_TRUE(set.Layers.empty() && set.Regions.empty() && set.Samples.empty());
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_NE(prompts.Messages[0].find("Tonekeeper: "), std::string::npos);
    EXPECT_NE(prompts.Messages[0].find("huge.sfz"), std::string::npos);
    EXPECT_NE(prompts.Messages[0].find("too large"), std::string::npos);
}

}  // namespace
}  // namespace tk
