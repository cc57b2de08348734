/*
 * Tests the Kontakt importer end to end. Each test builds Kontakt texts with the fixture writer
 * and wraps them either as plain text or behind a header with a zlib stream. It writes them under
 * a scratch library, imports them into a StagingSet, and checks the resulting presets, layers,
 * regions and samples. The KontaktImport fixture owns the scratch directory, the prompts, the
 * staging set and the report. Because import() resets the set and report before every call, one
 * test may import many times in a loop. The last test goes through load_instrument_file instead of
 * calling the importer directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/records.h"
#include "loading/audio/audio_fixture_writer.h"
#include "loading/building/staging.h"
#include "loading/instrument_loader.h"
#include "loading/kontakt/kontakt_fixture_writer.h"
#include "loading/kontakt/kontakt_importer.h"
#include "platform/files/byte_source.h"
#include "support/recording_prompts.h"
#include "support/test_names.h"

namespace tk {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::KontaktDialect;
using test::KontaktParams;

// True selects the K2_ tags and the K2_Container wrapper in kontakt_text; false selects the NiSS_
// tags and a bare Programs element.
constexpr KontaktDialect kK2{true};
constexpr KontaktDialect kK1{false};

// 16-bit PCM at 44100 Hz whose samples repeat a ten-step ramp from 0 to 0.45, so a mono file takes
// two bytes per frame.
Bytes wav_bytes(int frames, int channels = 1)
{
    return test::AudioFileBytes::wav()
        .chunk("fmt ", test::wav_fmt(1, channels, 44100, 16))
        .chunk("data", test::pcm16_le(frames, channels, [](int f, int) { return (f % 10) / 20.0; }))
        .finish();
}

// Spans keys 36..72 and velocities 10..120 with root 60; the file entry comes last so callers can
// replace it through back().
KontaktParams zone_keys(const std::string& file = "..\\Samples\\a.wav")
{
    return {{"lowKey", "36"},        {"highKey", "72"}, {"lowVelocity", "10"},
            {"highVelocity", "120"}, {"rootKey", "60"}, {"file", file}};
}

// One program of one group and one zone playing ..\Samples\a.wav.
std::string one_zone(const KontaktDialect& d, const KontaktParams& group = {}, const KontaktParams& zone = {},
                     const std::string& inside = {})
{
    // Extra zone values are appended after the keys and the file, so they add to zone_keys rather
    // than replace its entries.
    KontaktParams z = zone_keys();
    z.insert(z.end(), zone.begin(), zone.end());
    return test::kontakt_text(d, test::kontakt_program(d, "Piano", test::kontakt_group(d, "Main", 0, group, inside),
                                                       test::kontakt_zone(d, 0, z)));
}

// A library: lib/Instruments holds the instruments, lib/Samples the samples.
class KontaktImport : public ::testing::Test {
protected:
    // Every library path hangs from the per-test scratch directory, so tests never see each
    // other's files.
    fs::path lib(const std::string& name) const { return dir_.path() / "lib" / name; }
    void put(const fs::path& path, const Bytes& bytes)
    {
        fs::create_directories(path.parent_path());
        test::write_file(path, bytes);
    }
    // The bytes are written at the library path before importing because the importer resolves
    // sample files from that path, for example a sample found beside the instrument.
    bool import(const Bytes& bytes, const std::string& name = "Instruments/Grand.nki")
    {
        put(lib(name), bytes);
        set_ = StagingSet{};
        report_ = ImportReport{};
        platform::MemorySource source(bytes);
        return import_kontakt(source, lib(name).string(), set_, report_, prompts_);
    }
    // A Kontakt 2 text, as version 2 files hold it.
    bool import_text(const std::string& text, const std::string& name = "Instruments/Grand.nki")
    {
        // 170 header bytes carrying the Kon2 tag at byte 20, followed by the zlib stream of the
        // text.
        return import(test::kontakt_packed(text, 170, "Kon2"), name);
    }
    // Each test starts with a 100-frame mono a.wav, which the default file of zone_keys reaches
    // from lib/Instruments through ..\Samples.
    void SetUp() override { put(lib("Samples/a.wav"), wav_bytes(100)); }

    const StagingRegion& region(std::size_t i = 0) const { return set_.Regions.at(i); }
    // Joins the report's lines, each prefixed by the name "x", for use in failure messages.
    std::string lines() const
    {
        std::string out;
        for (const std::string& l : report_.lines("x")) out += l + "\n";
        return out;
    }

    // Named after the running test, so each test gets its own directory.
    test::AudioScratchDir dir_{"kontakt_" +
                               test::test_name(::testing::UnitTest::GetInstance()->current_test_info()->name())};
    test::RecordingPrompts prompts_;
    StagingSet set_;
    ImportReport report_;
};

TEST_F(KontaktImport, EachContainerFormLoadsItsDialect)
{
    // A zone pan of -0.25 in a group of pan 0: the Kontakt 2 dialect stores
    // both from 0.5, the Kontakt 1 dialect as written.
    const KontaktParams group = {{"pan", "0"}};
    const KontaktParams zone = {{"zonePan", "-0.25"}};
    const std::string k1 = one_zone(kK1, group, zone);
    const std::string k2 = one_zone(kK2, group, zone);
    // Overwrites characters 20..23 of the XML declaration with a version-3 tag, at the offset
    // where kontakt_packed puts its tag; the text must still load with the Kontakt 2 reading of
    // the pan.
    std::string k2Tagged = k2;
    k2Tagged.replace(20, 4, "3noK");
    struct Case {
        const char* name;
        Bytes bytes;
        float pan;
    };
    // Every Kontakt 1 form expects pan -1250 and every Kontakt 2 form -250, the two dialects'
    // readings of the same zone pan.
    const std::vector<Case> cases = {
        {"plain Kontakt 1", test::kontakt_plain(k1), -1250},
        {"plain text tagged as version 3", test::kontakt_plain(k2Tagged), -250},
        {"stream at 36", test::kontakt_packed(k1, 36, ""), -1250},
        {"stream at 170, Kon2", test::kontakt_packed(k2, 170, "Kon2"), -250},
        {"stream at 170, 2noK", test::kontakt_packed(k2, 170, "2noK"), -250},
        {"stream at 170, Kon3", test::kontakt_packed(k2, 170, "Kon3"), -250},
        {"stream at 170, 3noK", test::kontakt_packed(k2, 170, "3noK"), -250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(import(c.bytes)) << lines();
        EXPECT_TRUE(report_.empty()) << lines();
        ASSERT_EQ(set_.preset_count(), 1);
        EXPECT_EQ(set_.Presets[1].Name, "Grand");
        ASSERT_EQ(set_.Layers.size(), 1u);
        EXPECT_EQ(set_.Layers[0].Name, "Main");
        ASSERT_EQ(set_.Regions.size(), 1u);
        // Ranges pack the high bound into the upper byte: 72 * 256 + 36 = 18468.
        EXPECT_EQ(region().value(kGenKeyRange), 72 * 256 + 36);
        EXPECT_EQ(region().value(kGenVelRange), 120 * 256 + 10);
        EXPECT_EQ(region().value(kGenOverridingRootKey), 60);
        EXPECT_FLOAT_EQ(region().Values[kGenPan], c.pan);
        ASSERT_EQ(set_.Samples.size(), 1u);
        EXPECT_EQ(set_.Samples[0].Name, "a");
        // Twice the 100 frames of the mono 16-bit a.wav.
        EXPECT_EQ(set_.Samples[0].DataLength, 200);
        EXPECT_EQ(set_.Samples[0].RootKey, 60);
    }
    // A tag of no known version puts the stream at 36, where it is not.
    EXPECT_FALSE(import(test::kontakt_packed(k2, 170, "Kon4")));
    EXPECT_EQ(report_.refusal().Text, "Unknown Kontakt File: ERROR -3");
    EXPECT_EQ(set_.preset_count(), 0);
}

TEST_F(KontaktImport, ZoneGroupAndProgramValuesCombineIntoGenerators)
{
    const KontaktDialect d = kK2;
    const std::string groups =
        test::kontakt_group(d, "Loud", 0, {{"volume", "2.0"}, {"tune", "2.0"}, {"keyTracking", "no"}}) +
        test::kontakt_group(d, "Plain", 1, {});
    // The trailing numbers below are the region indices the zones become; the zone of group 7
    // names no group and yields no region, leaving six.
    auto zone = [&](int group, KontaktParams extra) {
        KontaktParams p = zone_keys();
        p.insert(p.end(), extra.begin(), extra.end());
        return test::kontakt_zone(d, group, p);
    };
    const std::string zones =
        zone(0, {}) +                                                                                         // 0
        zone(1, {{"zoneVolume", "0.5"}, {"loopStart", "10"}, {"loopLength", "50"}}) +                         // 1
        zone(1, {{"mode", "oneshot"}, {"loopStart", "10"}, {"loopLength", "50"}}) +                           // 2
        zone(1, {{"mode", "until_release"}, {"zoneTune", "0.5"}}) +                                           // 3
        zone(1, {{"sampleStart", "5"}, {"sampleEnd", "80"}, {"fadeLowVelo", "10"}, {"fadeHighKey", "12"}}) +  // 4
        zone(1, {{"sampleStart", "500"}, {"sampleEnd", "1000"}}) +                                            // 5
        zone(7, {});  // no group
    ASSERT_TRUE(import_text(test::kontakt_text(d, test::kontakt_program(d, "Piano", groups, zones))));
    ASSERT_EQ(set_.Regions.size(), 6u);
    // Region lists hold 8-digit indices, each followed by a space; the Plain group receives
    // regions 1..5.
    EXPECT_EQ(set_.Layers[0].RegionList, "00000000 ");
    EXPECT_EQ(set_.Layers[1].RegionList, "00000001 00000002 00000003 00000004 00000005 ");

    // Group volume 2.0 gives a negative attenuation of six times the factor, and zoneVolume 0.5
    // below gives the same size with the opposite sign.
    EXPECT_FLOAT_EQ(region(0).Values[kGenInitialAttenuation], static_cast<float>(6 * -25.974026));
    // Tune 2.0, a frequency ratio of two, is one octave: 12 semitones and no fine tune.
    // keyTracking no adds the scale-tuning generator.
    EXPECT_EQ(region(0).value(kGenCoarseTune), 12);
    EXPECT_EQ(region(0).value(kGenFineTune), 0);
    EXPECT_TRUE(region(0).has(kGenScaleTuning));
    EXPECT_FALSE(region(1).has(kGenCoarseTune));  // ratio 1
    EXPECT_FALSE(region(1).has(kGenScaleTuning));

    EXPECT_FLOAT_EQ(region(1).Values[kGenInitialAttenuation], static_cast<float>(-6 * -25.974026));
    EXPECT_EQ(region(1).value(kGenSampleModes), 1);
    EXPECT_EQ(region(1).LoopStart, 10);
    // The loop end is loopStart plus loopLength: 10 + 50 = 60.
    EXPECT_EQ(region(1).LoopEnd, 60);
    // Oneshot sets LoopMode instead of the sample-modes generator and leaves no loop end, even
    // though loop values are given.
    EXPECT_FALSE(region(2).has(kGenSampleModes));
    EXPECT_EQ(region(2).LoopMode, kLoopOneShot);
    EXPECT_EQ(region(2).LoopEnd, 0);
    EXPECT_EQ(region(3).value(kGenSampleModes), 3);
    EXPECT_EQ(region(3).LoopMode, kLoopUntilRelease);
    // zoneTune 0.5 halves the frequency, which is down 12 semitones.
    EXPECT_EQ(region(3).value(kGenCoarseTune), -12);

    EXPECT_EQ(region(4).StartOffset, 5);
    EXPECT_TRUE(region(4).HasStartOffset);
    EXPECT_EQ(region(4).EndFrame, 80);
    EXPECT_TRUE(region(4).HasEndFrame);
    // Fades run inward from the zone edges: velocity fade-in goes from lowVelocity 10 to 10 + 10 =
    // 20, and key fade-out from highKey 72 - 12 = 60 up to 72.
    EXPECT_EQ(region(4).VelocityFadeIn.From, 10);
    EXPECT_EQ(region(4).VelocityFadeIn.To, 20);
    EXPECT_EQ(region(4).KeyFadeOut.From, 60);
    EXPECT_EQ(region(4).KeyFadeOut.To, 72);
    EXPECT_FALSE(region(4).VelocityFadeOut.counts());
    // Positions beyond the sample's 100 frames are not taken.
    EXPECT_EQ(region(5).StartOffset, 0);
    EXPECT_EQ(region(5).EndFrame, 100);
    EXPECT_FALSE(region(5).HasEndFrame);
    // The shared sample takes the loop of the last zone that gave one, and the oneshot's end to it.
    EXPECT_EQ(set_.Samples[0].LoopStart, 10);
    EXPECT_EQ(set_.Samples[0].LoopFlag, 0);
}

TEST_F(KontaktImport, EnvelopesAndFiltersOfAGroupReachEveryRegion)
{
    const KontaktDialect d = kK2;
    // Times are in milliseconds: attack 10 becomes 0.01 s, and release 250000 is expected to be
    // held at 100 s.
    const KontaktParams times = {
        {"attack", "10"}, {"hold", "0"}, {"decay", "500"}, {"release", "250000"}, {"sustain", "0.5"}};
    struct Case {
        const char* name;
        std::string inside;
        std::vector<std::pair<int, float>> set;  // generator, value
        std::vector<int> unset;
    };
    // Cutoff 0.5 is expected at 1200 Hz and cutoff 0 at 43.6 Hz, both through the same 1200 *
    // log2(Hz) - 3638 conversion.
    const float cutoffHalf = static_cast<float>(1200 * std::log2(1200.0) - 3638);
    // Hold 0 sets no generator, and volume sustain 0.5 at intensity 0.5 expects -200 *
    // log10(0.25). A filter envelope takes the modulation envelope, so a pitch envelope after it
    // leaves ModEnvToPitch unset. Intensity 0.5 to the filter expects 600 and 0.25 to pitch
    // expects 300. Resonance 5 stops at Q 960, and a bypassed filter keeps Q 0 but sets no cutoff.
    const std::vector<Case> cases = {
        {"amplitude",
         test::kontakt_envelope(d, "volume", times, "0.5"),
         {{kGenAttackVolEnv, static_cast<float>(1200 * std::log2(0.01))},
          {kGenDecayVolEnv, static_cast<float>(1200 * std::log2(0.5))},
          {kGenReleaseVolEnv, static_cast<float>(1200 * std::log2(100.0))},
          {kGenSustainVolEnv, static_cast<float>(-200 * std::log10(0.25))}},
         {kGenHoldVolEnv, kGenAttackModEnv}},
        {"amplitude bypassed",
         test::kontakt_envelope(d, "volume", times, "1", "yes"),
         {},
         {kGenAttackVolEnv, kGenSustainVolEnv}},
        {"filter envelope",
         test::kontakt_envelope(d, "filterCutoff", times, "0.5") + test::kontakt_envelope(d, "pitch", times, "0.25"),
         {{kGenAttackModEnv, static_cast<float>(1200 * std::log2(0.01))},
          {kGenSustainModEnv, 500},
          {kGenModEnvToFilterFc, 600}},
         {kGenModEnvToPitch, kGenAttackVolEnv}},
        {"pitch envelope",
         test::kontakt_envelope(d, "pitch", times, "0.25"),
         {{kGenModEnvToPitch, 300}, {kGenSustainModEnv, 500}},
         {kGenModEnvToFilterFc}},
        {"not ahdsr",
         "<IntModulators><K2_IntMod>" + test::kontakt_v("target", "volume") + "<Envelope type=\"lfo\">" +
             test::kontakt_v("attack", "10") + "</Envelope></K2_IntMod></IntModulators>",
         {},
         {kGenAttackVolEnv}},
        {"low-pass",
         test::kontakt_filter({{"type", "lp4pole"}, {"cutoff", "0.5"}, {"resonance", "0.5"}}),
         {{kGenInitialFilterFc, cutoffHalf}, {kGenInitialFilterQ, 120}},
         {}},
        {"resonance capped",
         test::kontakt_filter({{"type", "lp6pole"}, {"cutoff", "0"}, {"resonance", "5"}}),
         {{kGenInitialFilterFc, static_cast<float>(1200 * std::log2(43.6) - 3638)}, {kGenInitialFilterQ, 960}},
         {}},
        {"bypassed filter",
         test::kontakt_filter({{"type", "hp2pole"}, {"bypass", "yes"}}),
         {{kGenInitialFilterQ, 0}},
         {kGenInitialFilterFc}},
        {"unknown filter type",
         test::kontakt_filter({{"type", "bp2pole"}, {"cutoff", "0.5"}}),
         {},
         {kGenInitialFilterFc, kGenInitialFilterQ}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case puts its modulators or filter inside the only group, and the single region
        // must carry them.
        ASSERT_TRUE(import_text(one_zone(d, {}, {}, c.inside))) << lines();
        ASSERT_EQ(set_.Regions.size(), 1u);
        for (const auto& [generator, value] : c.set) {
            EXPECT_TRUE(region().has(generator)) << generator;
            // The 0.01 tolerance absorbs the float rounding of the log expressions.
            EXPECT_NEAR(region().value(generator), value, 0.01) << generator;
        }
        for (int generator : c.unset) EXPECT_FALSE(region().has(generator)) << generator;
    }
}

TEST_F(KontaktImport, StartCriteriaAndVoiceGroupsBecomeConditionsAndExclusiveClasses)
{
    const KontaktDialect d = kK2;
    auto criteria = [](KontaktParams p) { return test::kontakt_criteria(p); };
    // Two round-robin groups of different cycle classes, three random groups, and one switched
    // group whose three criteria are chained by and and or.
    const std::string groups =
        test::kontakt_group(d, "RR0", 0, {{"voiceGroup", "0"}},
                            criteria({{"mode", "cycle_round_robin"}, {"cycleClass", "0"}})) +
        test::kontakt_group(d, "RR1", 1, {{"voiceGroup", "1"}},
                            criteria({{"mode", "cycle_round_robin"}, {"cycleClass", "1"}})) +
        test::kontakt_group(d, "Rand0", 2, {}, criteria({{"mode", "cycle_random"}})) +
        test::kontakt_group(d, "Rand1", 3, {}, criteria({{"mode", "cycle_random"}})) +
        test::kontakt_group(d, "Rand2", 4, {}, criteria({{"mode", "cycle_random"}})) +
        test::kontakt_group(
            d, "Switched", 5, {{"releaseTrigger", "yes"}},
            criteria({{"mode", "on_key"}, {"key_min", "30"}, {"key_max", "24"}, {"nextCriteria", "and"}}) +
                criteria({{"mode", "on_controller"},
                          {"controller", "64"},
                          {"cc_min", "64"},
                          {"cc_max", "127"},
                          {"nextCriteria", "or"}}) +
                criteria({{"mode", "on_controller"}, {"controller", "200"}}));
    std::string zones;
    // One zone per group, so region i belongs to group i.
    for (int g = 0; g < 6; ++g) zones += test::kontakt_zone(d, g, zone_keys());
    // Voice group 0 has exclusion group 3, and voice group 1 has -1.
    const std::string polyphony = "<Polyphony>\n<VoiceGroup index=\"0\">" + test::kontakt_v("name", "hats") +
                                  test::kontakt_v("exclusiongroup", "3") + "</VoiceGroup>\n<VoiceGroup index=\"1\">" +
                                  test::kontakt_v("exclusiongroup", "-1") + "</VoiceGroup>\n</Polyphony>\n";
    ASSERT_TRUE(import_text(test::kontakt_text(d, test::kontakt_program(d, "Kit", groups, zones, polyphony))));
    ASSERT_EQ(set_.Regions.size(), 6u);
    struct Expect {
        int kind, low, high, byte3, byte4;
    };
    // The three random groups are expected to split 0..127 into 0..41, 42..84 and 85..127, with
    // the fourth field counting 0, 1, 2. key_min 30 and key_max 24 arrive ordered as 24..30.
    const std::vector<std::vector<Expect>> expected = {
        {{134, 0, 0, 0, 0}},
        {{134, 1, 1, 1, 0}},
        {{135, 0, 41, 0, 0}},
        {{135, 42, 84, 1, 0}},
        {{135, 85, 127, 2, 0}},
        {{132, 64, 127, 1, 0}, {133, 24, 30, 0, 0}, {64, 64, 127, 0, 1}},  // controller 200 is none
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(region(i).ConditionCount, static_cast<int>(expected[i].size()));
        for (std::size_t c = 0; c < expected[i].size(); ++c) {
            const ZoneCondition& got = region(i).Conditions[c];
            const Expect& e = expected[i][c];
            // Compared as vectors, so a mismatch prints all five fields together.
            EXPECT_EQ(std::vector<int>({got.Kind, got.Low, got.High, got.Reserved1, got.Reserved2}),
                      std::vector<int>({e.kind, e.low, e.high, e.byte3, e.byte4}));
        }
    }
    EXPECT_EQ(region(0).value(kGenExclusiveClass), 0);  // its voice group excludes
    EXPECT_FALSE(region(1).has(kGenExclusiveClass));    // its voice group has no exclusion group
}

TEST_F(KontaktImport, ProgramsBecomePresetsNamedByTheFileOrThemselves)
{
    const KontaktDialect d = kK2;
    // Names carry XML entities, which must come out decoded.
    const std::string groups = test::kontakt_group(d, "Rock &amp; Roll", 0, {});
    const std::string zones = test::kontakt_zone(d, 0, zone_keys());
    const std::string two = test::kontakt_program(d, "First &quot;one&quot;", groups, zones) +
                            test::kontakt_program(d, "Second", groups + test::kontakt_group(d, "Spare", 1, {}), zones);
    // A file of two programs: each preset takes its program's name rather than the file's.
    ASSERT_TRUE(import_text(test::kontakt_text(d, two), "Multis/Band.nkm"));
    ASSERT_EQ(set_.preset_count(), 2);
    EXPECT_EQ(set_.Presets[1].Name, "First \"one\"");
    EXPECT_EQ(set_.Presets[2].Name, "Second");
    // Layer lists hold 4-digit layer indices with a trailing space; the second program's two
    // groups become layers 1 and 2.
    EXPECT_EQ(set_.Presets[1].LayerList, "0000 ");
    EXPECT_EQ(set_.Presets[2].LayerList, "0001 0002 ");
    EXPECT_EQ(set_.Layers[0].Name, "Rock & Roll");
    EXPECT_EQ(set_.Layers[2].RegionList, "");  // a group without zones stays, empty
    ASSERT_EQ(set_.Regions.size(), 2u);
    EXPECT_EQ(set_.Samples.size(), 1u);  // one file, shared
    // The layer points at instrument 1, and its key range of 127 * 256 spans keys 0..127.
    EXPECT_EQ(set_.Layers[1].Amounts[kGenInstrument], 1);
    EXPECT_EQ(set_.Layers[1].Amounts[kGenKeyRange], 127 * 256);
}

TEST_F(KontaktImport, SamplesAreFoundThroughTheirPathsOrStayAsNotFound)
{
    // One sample sits beside the instrument, one in a subfolder with different letter case and two
    // channels, and one above lib, outside the library.
    put(lib("Instruments/beside.wav"), wav_bytes(30));
    put(lib("Samples/Sub/Deep.WAV"), wav_bytes(40, 2));
    put(dir_.path() / "secret.wav", wav_bytes(50));
    const KontaktDialect d = kK2;
    auto zone = [&](const std::string& name, const std::string& value) {
        KontaktParams p = zone_keys();
        // Replaces the file entry at the end of zone_keys, so the other keys file_ex and file_ex2
        // can be tried.
        p.back() = {name, value};
        return test::kontakt_zone(d, 0, p);
    };
    const std::string zones = zone("file", "C:\\Old Place\\beside.wav") +                // beside the instrument
                              zone("file", "..\\samples\\sub\\deep.wav") +               // letter case differs
                              zone("file_ex2", "@bd007Samplesd003Subfx008yyDeep.wav") +  // encoded
                              zone("file_ex", "..\\..\\secret.wav") +                    // outside the library
                              zone("file", "..\\Samples\\gone.wav") +                    // missing
                              zone("file", "..\\Samples\\gone.wav");                     // the same again
    ASSERT_TRUE(
        import_text(test::kontakt_text(d, test::kontakt_program(d, "P", test::kontakt_group(d, "G", 0, {}), zones))));
    // Six zones give five samples: the repeated missing path shares one entry, while the two zones
    // that reach Deep.WAV by different keys get separate entries.
    ASSERT_EQ(set_.Samples.size(), 5u);
    EXPECT_EQ(set_.Samples[0].Path, lib("Instruments/beside.wav").string());
    // Twice the 30 mono 16-bit frames.
    EXPECT_EQ(set_.Samples[0].DataLength, 60);
    EXPECT_EQ(set_.Samples[1].Path, lib("Samples/Sub/Deep.WAV").string());
    EXPECT_EQ(set_.Samples[1].Channels, 2);
    EXPECT_EQ(set_.Samples[1].Name, "Deep");
    EXPECT_EQ(set_.Samples[2].Path, lib("Samples/Sub/Deep.WAV").string());
    // The file exists, but a path leaving the library is not followed and stands as not found.
    EXPECT_EQ(set_.Samples[3].Name, "NOT FOUND [..\\..\\secret.wav]");
    EXPECT_EQ(set_.Samples[3].DataLength, 0);
    EXPECT_EQ(set_.Samples[4].Name, "NOT FOUND [..\\Samples\\gone.wav]");
    EXPECT_EQ(set_.Samples[4].DisplayName, "gone");
    ASSERT_EQ(set_.Regions.size(), 6u);  // the zones of missing samples stay
    // The last zone reuses sample 4, the entry of the same missing path.
    EXPECT_EQ(region(5).SampleIndex, 4);
    const std::string said = lines();
    EXPECT_NE(said.find("sample not found: ..\\Samples\\gone.wav (searched for \"gone.wav\")"), std::string::npos)
        << said;
    EXPECT_NE(said.find("sample not found: ..\\..\\secret.wav"), std::string::npos) << said;
    // Two notes, one each for secret.wav and gone.wav: the repeated missing path is reported once.
    EXPECT_EQ(report_.note_count(), 2);
}

TEST_F(KontaktImport, HostileTextsAreRefusedInOneLineOrLoadWhatIsWhole)
{
    const KontaktDialect d = kK2;
    const std::string good = one_zone(d);
    // Text after the instrument that does not compress, so that a stream cut
    // in it has decoded the whole instrument.
    std::string tail = "<!-- ";
    // A linear congruential run of letters compresses poorly and makes the tail about 8000 bytes,
    // so cutting 2000 compressed bytes off the end lands inside it.
    for (unsigned x = 1; tail.size() < 8000;) tail += static_cast<char>('a' + (x = x * 1103515245u + 12345u) % 26);
    const Bytes packed = test::kontakt_packed(good + tail, 170, "Kon2");
    const Bytes truncated(packed.begin(), packed.end() - 2000);
    // 40 MiB of spaces compresses to very little but would decompress past the 16 MB limit.
    Bytes bomb = test::kontakt_packed(std::string(40u << 20, ' '), 170, "Kon2");
    const Bytes noStream = test::kontakt_packed("", 170, "Kon2");
    Bytes garbage(400, 0x5A);
    // NaN, overflowing and negative values must still load, with no non-finite generator.
    std::string absurd = one_zone(d, {{"volume", "NaN"}, {"tune", "1e308"}, {"pan", "99999999999999999999"}},
                                  {{"zoneVolume", "1e308"},
                                   {"zoneTune", "1e308"},
                                   {"loopStart", "-99999999999999999999"},
                                   {"loopLength", "99999999999999999999"},
                                   {"sampleStart", "-7"}});
    std::string manyGroups;
    std::string manyZones;
    // Group indices repeat every 100, and one zone goes to each index 0..99; the expected 5000
    // regions match each zone reaching the 50 groups that share its index.
    for (int g = 0; g < 5000; ++g) {
        manyGroups += test::kontakt_group(d, test::joined("G", std::to_string(g)), g % 100, {});
        if (g < 100) manyZones += test::kontakt_zone(d, g, zone_keys());
    }
    struct Case {
        const char* name;
        Bytes bytes;
        bool loads;
        std::string says;  // the refusal, or the first note
        std::size_t regions;
    };
    // The cut-inside-a-tag case keeps value="72 without its closing quote, inside the highKey
    // value, and still loads one region.
    const std::vector<Case> cases = {
        {"truncated stream", truncated, true, "Incomplete Kontakt File: ERROR -5", 1},
        {"decompression bomb", bomb, false,
         "its compressed text grows beyond 16 MB, far more than any instrument holds", 0},
        {"stream of nothing", noStream, false, "Unknown Kontakt File: ERROR 0", 0},
        {"no stream at all", garbage, false, "Unknown Kontakt File: ERROR -3", 0},
        {"empty file", Bytes{}, false, "Unknown Kontakt File: ERROR 0", 0},
        {"cut inside a tag", test::kontakt_packed(good.substr(0, good.find("value=\"72\"") + 9), 170, "Kon2"), true, "",
         1},
        {"absurd numbers", test::kontakt_packed(absurd, 170, "Kon2"), true, "", 1},
        {"thousands of groups",
         test::kontakt_packed(test::kontakt_text(d, test::kontakt_program(d, "P", manyGroups, manyZones)), 170, "Kon2"),
         true, "", 5000},
        {"no program", test::kontakt_plain(test::kontakt_text(d, "")), false, "it holds no Kontakt program", 0},
        {"Kontakt 1 tags in a Kontakt 2 text", test::kontakt_packed(one_zone(kK1), 170, "Kon2"), false,
         "it holds no Kontakt program", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // import rewrites Grand.nki on each call, so the cases do not depend on one another.
        EXPECT_EQ(import(c.bytes), c.loads) << lines();
        if (!c.loads) {
            EXPECT_TRUE(report_.refused());
            // A refusal is the report's only line.
            EXPECT_EQ(report_.lines("x"), std::vector<std::string>{"x: " + c.says});
            EXPECT_EQ(set_.preset_count(), 0);
            continue;
        }
        if (!c.says.empty()) {
            ASSERT_FALSE(report_.notes().empty());
            EXPECT_EQ(report_.notes()[0].Text, c.says);
        }
        EXPECT_EQ(set_.Regions.size(), c.regions);
        // Every generator value of a loaded case must be finite.
        for (const StagingRegion& r : set_.Regions)
            for (float v : r.Values) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST_F(KontaktImport, TheDispatcherLoadsInstrumentsAndMultisWithTheirFrames)
{
    const KontaktDialect d = kK2;
    const std::string zones = test::kontakt_zone(d, 0, zone_keys());
    const std::string group = test::kontakt_group(d, "G", 0, {});
    // Written to disk as a multi tagged Kon3, because the dispatcher reads the file by its path
    // rather than through import().
    put(lib("Multis/Band.nkm"),
        test::kontakt_packed(test::kontakt_text(d, test::kontakt_program(d, "One", group, zones) +
                                                       test::kontakt_program(d, "Two", group, zones)),
                             170, "Kon3"));
    Instrument instrument;
    instrument.FilePath = lib("Multis/Band.nkm").string();
    ImportReport report;
    LoadRequest request;
    request.AllPresets = true;
    // The dispatcher must report the Kontakt format for this file.
    EXPECT_EQ(load_instrument_file(instrument, request, prompts_, nullptr, &report), FormatType::Kontakt);
    EXPECT_FALSE(report.refused()) << report.refusal().Text;
    ASSERT_EQ(instrument.Presets.size(), 2u);
    // Index 1 holds the second program, so both programs came through.
    EXPECT_EQ(instrument.Presets[1].Name, "Two");
    ASSERT_EQ(instrument.Samples.size(), 1u);
    // The 100 frames of a.wav.
    EXPECT_EQ(instrument.Samples[0].FrameCount, 100);
    // The load must raise no prompt.
    EXPECT_TRUE(prompts_.Messages.empty());
}

}  // namespace
}  // namespace tk
