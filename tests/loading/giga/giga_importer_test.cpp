/*
 * Tests the Giga importer by building small libraries in memory and checking what comes out. Most
 * tests go through import_bytes, which runs import_gig on an in-memory source and then
 * show_report, so each case sees both the staged regions and the messages a user would get. The
 * folder fixtures write real files to disk and go through load_instrument_file instead.
 * GigaExtensionFiles spreads the waves over extension files. GigaSampleChannels renders notes
 * through a test engine, so it can compare what the two ways of storing stereo sound like.
 */
#include "loading/giga/giga_importer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/records.h"
#include "loading/giga/giga_fixture_writer.h"
#include "loading/giga/giga_sample_encoder.h"
#include "loading/instrument_loader.h"
#include "platform/files/byte_source.h"
#include "support/engine_fixtures.h"
#include "support/recording_prompts.h"

namespace tk {
namespace {

namespace fs = std::filesystem;
using namespace test::gigw;

// Each value is written with put16, in order, so n values give 2·n bytes of 16-bit PCM.
Bytes pcm16(const std::vector<int>& values)
{
    Bytes b;
    for (int v : values) put16(b, v);
    return b;
}

// Frame i holds first + i, so a test can tell which wave a frame came from. For example, frame 5
// of a wave with first = 200 reads 205.
Wave mono_wave(const std::string& name, int frames, int first = 0)
{
    std::vector<int> values;
    for (int i = 0; i < frames; ++i) values.push_back(first + i);
    Wave w;
    w.Name = name;
    w.Data = pcm16(values);
    return w;
}

// Dimensions are given as {type, bits, zones}. Every one of the count dimension regions starts out
// pointing at the same pool wave.
Region one_region(std::vector<Dimension> dims, int count, std::uint32_t pool = 0)
{
    Region r;
    r.Dimensions = std::move(dims);
    r.DimensionRegions.resize(static_cast<std::size_t>(count));
    for (auto& d : r.DimensionRegions) d.PoolIndex = pool;
    return r;
}

// The library always holds one 64-frame wave named "a", so pool index 0 is valid for any region
// the caller passes in.
Library one_instrument(Region r, int version = 3)
{
    Library lib;
    lib.Version = version;
    lib.Waves = {mono_wave("a", 64)};
    GigInstrument ins;
    ins.Regions.push_back(std::move(r));
    lib.Instruments.push_back(ins);
    return lib;
}

// Ok is what import_gig returned. Messages holds every prompt that the import and the report
// produced.
struct Imported {
    bool Ok = false;
    StagingSet Set;
    std::vector<std::string> Messages;
};

// The default path does not exist. Any extension file the library names therefore cannot be opened
// from here.
Imported import_bytes(const Bytes& bytes, const std::string& path = "/nonexistent/lib.gig")
{
    Imported out;
    test::RecordingPrompts prompts;
    platform::MemorySource source(bytes);
    ImportReport report;
    out.Ok = import_gig(source, path, out.Set, report, prompts);
    // show_report runs after the import, so the last message is the report's, which is what the
    // damaged-library cases search.
    show_report(report, path, prompts);  // what the loader would show
    out.Messages = prompts.Messages;
    return out;
}

struct Range {
    int Low, High;
    bool operator==(const Range&) const = default;
};

// The velocity generator packs low in the low byte and high in the next one. For example, 0x7F60
// gives {96, 127}.
Range velocities(const StagingRegion& r)
{
    const auto v = static_cast<int>(r.value(kGenVelRange));
    return {v & 0xFF, v >> 8};
}

// A folder of its own under the system's temporary folder, removed afterwards.
class GigaFolder : public ::testing::Test {
protected:
    // The folder is named after the suite and the test, so tests running side by side never share
    // one. It is wiped first, so files left by an earlier aborted run cannot leak into this one.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / (std::string("tk_giga_") + info->test_suite_name() + "_" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Returns the full path, so the caller can hand it straight to load.
    std::string write(const std::string& name, const Bytes& bytes) const
    {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    fs::path dir_;
};

// AllPresets loads every instrument of the library. The format check is an EXPECT, so a wrong
// format is reported but the instrument is still returned for further checks.
Instrument load(const std::string& path, test::RecordingPrompts& prompts)
{
    Instrument instrument;
    instrument.FilePath = path;
    LoadRequest request;
    request.AllPresets = true;
    EXPECT_EQ(load_instrument_file(instrument, request, prompts), FormatType::Giga);
    return instrument;
}

// Copies FrameCount × Channels 16-bit values. If Data is null, the result is all zeros of that
// length.
std::vector<std::int16_t> frames16(const SampleInfo& s)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(s.FrameCount) * static_cast<std::size_t>(s.Channels));
    if (s.Data) std::memcpy(out.data(), s.Data, out.size() * 2);
    return out;
}

TEST(GigaImporter, VelocityZonesShareTheRangeOrFollowExplicitLimits)
{
    struct Case {
        const char* what;
        int version;
        std::vector<int> limits;  // per zone, in the dimension regions' "3ewa"
        std::vector<Range> expected;
    };
    // Four zones over 0–127. Without usable limits, each zone gets an equal 32-wide slice. With
    // rising limits, each zone starts one past the previous limit: 10, 20, 30, 127 give 0–10,
    // 11–20, 21–30 and 31–127. Limits that do not rise fall back to the equal split.
    const Case cases[] = {
        {"version 2 ignores limits", 2, {10, 20, 30, 127}, {{0, 31}, {32, 63}, {64, 95}, {96, 127}}},
        {"version 3 without limits", 3, {0, 0, 0, 0}, {{0, 31}, {32, 63}, {64, 95}, {96, 127}}},
        {"version 3 with limits", 3, {10, 20, 30, 127}, {{0, 10}, {11, 20}, {21, 30}, {31, 127}}},
        {"limits that do not rise", 3, {127, 127, 127, 127}, {{0, 31}, {32, 63}, {64, 95}, {96, 127}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A single dimension with 2 bits and 4 zones gives exactly four dimension regions, one per
        // velocity zone.
        Region r = one_region({{130, 2, 4}}, 4);
        for (std::size_t z = 0; z < 4; ++z)
            r.DimensionRegions[z].Art.Body[140] = static_cast<std::uint8_t>(c.limits[z]);
        const Imported im = import_bytes(library(one_instrument(r, c.version)));
        ASSERT_TRUE(im.Ok);
        ASSERT_EQ(im.Set.Regions.size(), 4u);
        for (std::size_t z = 0; z < 4; ++z) EXPECT_EQ(velocities(im.Set.Regions[z]), c.expected[z]);
    }
}

TEST(GigaImporter, TriggerDimensionsBecomeConditions)
{
    struct Case {
        int type;
        int bits;
        int keyswitchLow;
        // The fourth value is the zone number, which the importer stores in Reserved1.
        std::vector<std::array<int, 4>> expected;  // kind, low, high, zone
    };
    // Most dimensions split 0–127 evenly by bit count. A keyswitch instead maps zone z to the
    // single key KeyswitchLow + z, so 36 gives keys 36 and 37. At 127 both zones clamp to 127
    // rather than running past the MIDI range.
    const Case cases[] = {
        {132, 1, 0, {{132, 0, 63, 0}, {132, 64, 127, 1}}},                                      // release trigger
        {1, 1, 0, {{1, 0, 63, 0}, {1, 64, 127, 1}}},                                            // modulation wheel
        {134, 2, 0, {{134, 0, 31, 0}, {134, 32, 63, 1}, {134, 64, 95, 2}, {134, 96, 127, 3}}},  // round robin
        {133, 1, 36, {{133, 36, 36, 0}, {133, 37, 37, 1}}},                                     // keyswitch
        {133, 1, 127, {{133, 127, 127, 0}, {133, 127, 127, 1}}},                                // keyswitch at the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // One bit gives 2 dimension regions and two bits give 4, so count matches the zones in
        // expected.
        const int count = 1 << c.bits;
        Library lib = one_instrument(one_region({{c.type, c.bits, 0}}, count));
        lib.Instruments[0].KeyswitchLow = c.keyswitchLow;
        const Imported im = import_bytes(library(lib));
        ASSERT_TRUE(im.Ok);
        ASSERT_EQ(im.Set.Regions.size(), c.expected.size());
        for (std::size_t z = 0; z < c.expected.size(); ++z) {
            const StagingRegion& r = im.Set.Regions[z];
            ASSERT_EQ(r.ConditionCount, 1);
            const ZoneCondition& cond = r.Conditions[0];
            EXPECT_EQ((std::array<int, 4>{cond.Kind, cond.Low, cond.High, cond.Reserved1}), c.expected[z]);
        }
    }
}

TEST(GigaImporter, LayersSampleChannelsAndUnusedZones)
{
    // Layer (2 zones) then sample channel (1 bit): the right-channel regions
    // repeat the left ones and are left out.
    Region r = one_region({{129, 1, 2}, {128, 1, 2}}, 4);
    // Three zones of two bits: the fourth zone is never played.
    Region velocity = one_region({{130, 2, 3}}, 4);
    // The first region gives layer 0 the left regions 0, 2 and 3 and gives layer 1 region 1. The
    // velocity region adds regions 3 and 4 to layer 0 only.
    Library lib = one_instrument(r);
    lib.Instruments[0].Regions.push_back(velocity);
    const Imported im = import_bytes(library(lib));
    ASSERT_TRUE(im.Ok);
    ASSERT_EQ(im.Set.Layers.size(), 2u);
    EXPECT_EQ(im.Set.Layers[0].Name, "Layer");
    EXPECT_EQ(im.Set.Layers[1].Name, "Layer 2");
    // Both layers are listed for the first imported preset, which is at index 1 of Presets.
    EXPECT_EQ(layer_list_indexes(im.Set.Presets[1].LayerList), (std::vector<int>{0, 1}));
    EXPECT_EQ(region_list_indexes(im.Set.Layers[0].RegionList), (std::vector<long long>{0, 2, 3, 4}));
    EXPECT_EQ(region_list_indexes(im.Set.Layers[1].RegionList), (std::vector<long long>{1}));
    // Three zones over 0–127 make zones of about 42 each: the first ends at 41 and the third runs
    // from 85 to 127. The fourth dimension region is never played and is dropped.
    EXPECT_EQ(velocities(im.Set.Regions[2]), (Range{0, 41}));
    EXPECT_EQ(velocities(im.Set.Regions[4]), (Range{85, 127}));
}

TEST(GigaImporter, ArticulationInSoundFontUnits)
{
    Region r = one_region({}, 1);
    DimensionRegion& d = r.DimensionRegions[0];
    // Times are in seconds and come out in timecents: 1200 · log2(0.25) = −2400 and 1200 ·
    // log2(2.0) = 1200.
    set32(d.Art.Body, 28, Articulation::time(0.25));  // attack
    set32(d.Art.Body, 40, Articulation::time(2.0));   // release
    // Bytes 38 and 39 hold the sustain level together. Ten percent is −20 dB, which is 200
    // centibels of attenuation.
    d.Art.Body[38] = 100;                             // sustain 10 %
    d.Art.Body[39] = 0;
    d.Art.Body[109] = 127;         // pan -64: hard left
    d.Art.Body[132] = 0x80 | 127;  // filter on, cutoff 127
    // 130 cents splits into one semitone of coarse tune plus 30 cents of fine tune.
    d.FineTune = 130;
    // Only the upper 16 bits carry the gain. The expected attenuation scales linearly with them:
    // 30 times the factor checked below.
    d.Gain = 30 << 16;  // 3 dB down
    d.UnityNote = 50;
    const Imported im = import_bytes(library(one_instrument(r)));
    ASSERT_TRUE(im.Ok);
    const StagingRegion& g = im.Set.Regions[0];
    EXPECT_NEAR(g.value(kGenAttackVolEnv), -2400.0, 0.1);
    EXPECT_NEAR(g.value(kGenReleaseVolEnv), 1200.0, 0.1);
    EXPECT_FALSE(g.has(kGenDecayVolEnv));  // unset in the library
    EXPECT_NEAR(g.value(kGenSustainVolEnv), 200.0, 1e-3);
    EXPECT_EQ(g.value(kGenPan), -500.0);
    // A cutoff of 127 with the filter bit set maps to 20000 Hz, written as SoundFont absolute
    // cents: 1200 · log2(f) − 3638.
    EXPECT_NEAR(g.value(kGenInitialFilterFc), 1200.0 * std::log2(20000.0) - 3638.0, 0.01);
    EXPECT_EQ(g.value(kGenCoarseTune), 1.0);
    EXPECT_EQ(g.value(kGenFineTune), 30.0);
    EXPECT_NEAR(g.value(kGenInitialAttenuation), 30 * 2.5974025974025974, 1e-3);
    EXPECT_EQ(g.value(kGenOverridingRootKey), 50.0);
}

TEST(GigaImporter, KeyTrackingOffPlaysUnshiftedFromTheLowestKey)
{
    Region r = one_region({}, 1);
    r.KeyLow = 36;
    r.KeyHigh = 40;
    // With key tracking off, scale tuning becomes 0 and the root key is the region's lowest key.
    // Keys 36–40 then all play the sample at its recorded pitch.
    r.DimensionRegions[0].Art.Body[108] = 0x01;
    const Imported im = import_bytes(library(one_instrument(r)));
    ASSERT_TRUE(im.Ok);
    EXPECT_EQ(im.Set.Regions[0].value(kGenScaleTuning), 0.0);
    EXPECT_EQ(im.Set.Regions[0].value(kGenOverridingRootKey), 36.0);
}

TEST(GigaImporter, AttenuationControllerCrossfades)
{
    struct Case {
        std::uint8_t controller;
        bool invert;
        std::array<std::uint8_t, 4> fade;
        // The kind is the condition the controller maps to. For example, controller 3 maps to kind
        // 1 and controller 47 to kind 131.
        int kind;                  // -1: none, 255: velocity crossfade
        // With all fade bytes zero, the full range is used. A plain controller fades in over 0–127
        // and stays up to 127, while an inverted one has fade-in and fade-out collapse to 0 and
        // 0–127. With set fades, low and high are the first and last fade bytes, 10 and 40.
        std::array<int, 7> bytes;  // low, high, four fade bytes, invert
    };
    const Case cases[] = {
        {3, false, {0, 0, 0, 0}, 1, {0, 127, 0, 127, 127, 127, 0}},      // mod wheel, full range
        {3, true, {0, 0, 0, 0}, 1, {0, 127, 0, 0, 0, 127, 0}},           // inverted full range
        {1, false, {10, 20, 30, 40}, 64, {10, 40, 10, 20, 30, 40, 0}},   // sustain pedal
        {47, true, {10, 20, 30, 40}, 131, {10, 40, 10, 20, 30, 40, 1}},  // aftertouch
        {2, false, {10, 20, 30, 40}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.controller});
        Region r = one_region({}, 1);
        DimensionRegion& d = r.DimensionRegions[0];
        d.Art.Body[113] = c.controller;
        d.Art.Body[112] = c.invert ? 0x80 : 0;
        // Crossfade holds four bytes: fade-in start, fade-in end, fade-out start and fade-out end.
        std::copy(c.fade.begin(), c.fade.end(), d.Crossfade);
        const Imported im = import_bytes(library(one_instrument(r)));
        ASSERT_TRUE(im.Ok);
        const StagingRegion& g = im.Set.Regions[0];
        // Controller 2 produces no condition at all, so only the count is checked for it.
        if (c.kind < 0) {
            EXPECT_EQ(g.ConditionCount, 0);
            continue;
        }
        ASSERT_EQ(g.ConditionCount, 1);
        const ZoneCondition& k = g.Conditions[0];
        EXPECT_EQ(k.Kind, c.kind);
        EXPECT_EQ(
            (std::array<int, 7>{k.Low, k.High, k.FadeInStart, k.FadeInEnd, k.FadeOutStart, k.FadeOutEnd, k.Invert}),
            c.bytes);
    }
}

TEST(GigaImporter, VelocityCrossfadeNarrowsTheRange)
{
    Region r = one_region({}, 1);
    // Controller 255 is the velocity crossfade. It produces no condition: it narrows the velocity
    // range and fills the fade fields instead.
    r.DimensionRegions[0].Art.Body[113] = 255;
    const std::uint8_t fade[4] = {20, 40, 80, 100};
    std::copy(fade, fade + 4, r.DimensionRegions[0].Crossfade);
    const Imported im = import_bytes(library(one_instrument(r)));
    ASSERT_TRUE(im.Ok);
    const StagingRegion& g = im.Set.Regions[0];
    // The range runs from the fade-in start to the fade-out end, 20 to 100.
    EXPECT_EQ(velocities(g), (Range{20, 100}));
    EXPECT_EQ(g.VelocityFadeIn.From, 20);
    EXPECT_EQ(g.VelocityFadeIn.To, 40);
    EXPECT_EQ(g.VelocityFadeOut.From, 80);
    EXPECT_EQ(g.VelocityFadeOut.To, 100);
}

TEST(GigaImporter, InstrumentsBanksAndPresetList)
{
    Library lib = one_instrument(one_region({}, 1), 2);
    GigInstrument drums = lib.Instruments[0];
    drums.Name = "Kit";
    // The top bit of Bank marks a drum kit.
    drums.Bank = 0x80000000u;
    drums.Program = 9;
    GigInstrument bank = lib.Instruments[0];
    bank.Name = "Bank 130";
    // The bank number is MSB · 128 + LSB = 1 · 128 + 2 = 130.
    bank.Bank = 1 << 8 | 2;  // MSB 1, LSB 2
    bank.Program = 3;
    lib.Instruments = {drums, bank};
    const Bytes bytes = library(lib);
    const Imported im = import_bytes(bytes);
    ASSERT_TRUE(im.Ok);
    // The imported presets are read at indexes 1 and 2 of Presets.
    ASSERT_EQ(im.Set.preset_count(), 2);
    EXPECT_EQ(im.Set.Presets[1].Drum, 1);
    EXPECT_EQ(im.Set.Presets[2].Bank, 130);
    EXPECT_EQ(im.Set.Presets[2].Program, 3);

    platform::MemorySource source(bytes);
    const PresetList list = list_gig_presets(source, true);
    ASSERT_EQ(list.size(), 2u);
    // Drum kits are listed in bank 128, and programs are shown counted from one: program 9 shows
    // as 010 and program 3 as 004.
    EXPECT_EQ(preset_display_text(list[0]), "128:010  Kit");
    EXPECT_EQ(preset_display_text(list[1]), "130:004  Bank 130");
    EXPECT_EQ(list[0].Index, 0);
}

// Only the library's own list: instruments and waves carry "INFO" lists too.
TEST(GigaImporter, TheLibraryTextsBecomeTheFileInformation)
{
    Library lib = one_instrument(one_region({}, 1));
    lib.Info = {{"INAM", "Grand"},    {"IART", "Player"},     {"ICMT", std::string(600, 'c')},
                {"ICOP", "(c) them"}, {"ICRD", "2004-05-06"}, {"IENG", "Engineer"},
                {"ISFT", "Editor 3"}, {"ITCH", "Tech"}};
    const Imported im = import_bytes(library(lib));
    ASSERT_TRUE(im.Ok);
    const FileInformation& info = im.Set.Info;
    EXPECT_EQ(info.Name, "Grand");
    EXPECT_EQ(info.Artist, "Player");
    // Text longer than 512 characters is cut at 512.
    EXPECT_EQ(info.Comment, std::string(512, 'c'));
    EXPECT_EQ(info.Rights, "(c) them");
    EXPECT_EQ(info.CreationDate, "2004-05-06");
    EXPECT_EQ(info.Engineer, "Engineer");
    EXPECT_EQ(info.Software, "Editor 3");
    EXPECT_EQ(info.Technician, "Tech");
    // Genre has no entry in lib.Info, so it stays empty.
    EXPECT_EQ(info.Genre, "");
}

TEST(GigaImporter, SampleFactsAndLoopsFromTheWavePool)
{
    Library lib = one_instrument(one_region({}, 1));
    // The wave holds 30 16-bit values, 60 bytes, while its header claims 2 channels at 24 bits.
    // DataLength follows the actual byte count.
    Wave stereo = mono_wave("stereo 24", 30);
    stereo.Channels = 2;
    stereo.Bits = 24;
    stereo.Rate = 96000;
    stereo.LoopStart = 2;
    stereo.LoopEnd = 7;
    lib.Waves.push_back(stereo);
    // This region uses pool index 1, the stereo wave. Its loop runs from 3 for 4 frames, ending at
    // 7.
    Region looped = one_region({}, 1, 1);
    looped.DimensionRegions[0].LoopStart = 3;
    looped.DimensionRegions[0].LoopLength = 4;
    lib.Instruments[0].Regions.push_back(looped);
    const Imported im = import_bytes(library(lib));
    ASSERT_TRUE(im.Ok);
    ASSERT_EQ(im.Set.Samples.size(), 2u);
    const StagingSample& s = im.Set.Samples[1];
    EXPECT_EQ(s.DisplayName, "stereo 24");
    EXPECT_EQ(s.Channels, 2);
    EXPECT_EQ(s.Stereo, 1);
    EXPECT_EQ(s.Bits, 24);
    EXPECT_EQ(s.Rate, 96000.0f);
    EXPECT_EQ(s.DataLength, 60);
    EXPECT_EQ(s.LoopFlag, 1);
    EXPECT_EQ(s.LoopStart, 3);  // the region's loop wins over "smpl"
    EXPECT_EQ(s.LoopEnd, 7);
    // The first wave has no loop in its wave or its region, so its flag stays off.
    EXPECT_EQ(im.Set.Samples[0].LoopFlag, 0);
}

// Damaged libraries: one defect each, never a crash, and what is intact stays.
TEST(GigaImporter, DamagedLibrariesLoadWhatIsIntact)
{
    {
        SCOPED_TRACE("pool offset outside the file");
        Library lib = one_instrument(one_region({}, 1));
        // Each failing case still returns Ok. Only the regions that cannot be resolved are
        // dropped.
        lib.Pool = {{0, 0x7FFFFFF0}};
        const Imported im = import_bytes(library(lib));
        ASSERT_TRUE(im.Ok);
        EXPECT_TRUE(im.Set.Regions.empty());
    }
    {
        SCOPED_TRACE("dimension bits beyond 256 dimension regions");
        // Two dimensions of 5 bits ask for 2^10 = 1024 dimension regions, more than the 256
        // allowed, so the whole region is dropped and the message names the 10 bits.
        Region r = one_region({{130, 5, 0}, {1, 5, 0}}, 4);
        r.LinkCount = 100000;
        const Imported im = import_bytes(library(one_instrument(r)));
        ASSERT_TRUE(im.Ok);
        EXPECT_TRUE(im.Set.Regions.empty());
        ASSERT_FALSE(im.Messages.empty());
        EXPECT_NE(im.Messages.back().find("10 bits"), std::string::npos) << im.Messages.back();
    }
    {
        SCOPED_TRACE("3lnk shorter than its dimension regions");
        Region r = one_region({{130, 2, 0}}, 4);
        // Cutting 8 bytes off the link table removes two of the four dimension regions' pool
        // indexes. The two regions that keep theirs still load.
        r.LinkCut = 4 * 256 - 8;  // pool indexes of two dimension regions left
        const Imported im = import_bytes(library(one_instrument(r)));
        ASSERT_TRUE(im.Ok);
        EXPECT_EQ(im.Set.Regions.size(), 2u);
        ASSERT_FALSE(im.Messages.empty());
        EXPECT_NE(im.Messages.back().find("fewer samples"), std::string::npos);
    }
    {
        SCOPED_TRACE("file cut inside the wave pool");
        Library lib = one_instrument(one_region({}, 1));
        lib.Waves.push_back(mono_wave("b", 64));
        Bytes bytes = library(lib);
        // Both samples are still listed and the region still loads, while the report says a wave
        // runs past the end.
        bytes.resize(bytes.size() - 100);
        const Imported im = import_bytes(bytes);
        ASSERT_TRUE(im.Ok);
        ASSERT_EQ(im.Set.Samples.size(), 2u);
        EXPECT_EQ(im.Set.Regions.size(), 1u);
        EXPECT_NE(im.Messages.back().find("runs past the end"), std::string::npos);
    }
    {
        SCOPED_TRACE("no instruments");
        Library lib = one_instrument(one_region({}, 1));
        lib.Instruments.clear();
        const Imported im = import_bytes(library(lib));
        // This is the one case where the import fails. It then reports exactly one message.
        EXPECT_FALSE(im.Ok);
        ASSERT_EQ(im.Messages.size(), 1u);
        EXPECT_NE(im.Messages[0].find("holds no instruments"), std::string::npos);
    }
}

// Three waves: one in the main file, one in each extension file.
class GigaExtensionFiles : public GigaFolder {
protected:
    // The pool entries are {file number, offset}. The third offset skips the unused wave that sits
    // first in the second extension file. With withNames, the stored names carry a foreign folder
    // and a different case; the waves must still be found next to the main file. Regions on keys
    // 60, 61 and 62 use pool indexes 0, 1 and 2.
    std::string write_library(bool withNames)
    {
        Library lib;
        lib.WithFileNumbers = true;
        const Wave waves[] = {mono_wave("main", 16, 100), mono_wave("first", 16, 200), mono_wave("second", 16, 300)};
        lib.Waves = {waves[0]};
        const Wave unused = mono_wave("unused", 4);
        lib.Pool = {{0, 0}, {1, 0}, {2, static_cast<std::int64_t>(wave(unused).size())}};
        if (withNames) lib.ExtensionNames = {"..\\elsewhere\\PIANO.GX01", "Piano.gx02"};
        GigInstrument ins;
        for (std::uint32_t k = 0; k < 3; ++k) {
            Region r = one_region({}, 1, k);
            r.KeyLow = r.KeyHigh = 60 + static_cast<int>(k);
            ins.Regions.push_back(r);
        }
        lib.Instruments = {ins};
        write("Piano.gx01", extension_file({waves[1]}));
        write("Piano.gx02", extension_file({unused, waves[2]}));
        return write("Piano.gig", library(lib));
    }
};

TEST_F(GigaExtensionFiles, AllSamplesLoadFromTheirFiles)
{
    // Both with and without stored extension names, every sample must load with no message.
    for (bool withNames : {false, true}) {
        SCOPED_TRACE(withNames);
        test::RecordingPrompts prompts;
        const Instrument ins = load(write_library(withNames), prompts);
        EXPECT_TRUE(prompts.Messages.empty());
        ASSERT_EQ(ins.Samples.size(), 3u);
        const int firsts[] = {100, 200, 300};
        for (std::size_t k = 0; k < 3; ++k) {
            ASSERT_EQ(ins.Samples[k].FrameCount, 16);
            // Frame 5 of each sample proves it was read from the right file and offset: 105, 205
            // and 305.
            EXPECT_EQ(frames16(ins.Samples[k])[5], firsts[k] + 5);
        }
        EXPECT_EQ(fs::path(ins.Samples[2].Path).filename(), "Piano.gx02");
    }
}

TEST_F(GigaExtensionFiles, AMissingFileIsNamedOnceAndTheRestPlays)
{
    const std::string path = write_library(false);
    // Only the wave in the second extension file becomes unavailable.
    fs::remove(dir_ / "Piano.gx02");
    test::RecordingPrompts prompts;
    const Instrument ins = load(path, prompts);
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0], "Tonekeeper: ERROR: Can't open file [" + (dir_ / "Piano.gx02").string() + "] !\n");
    ASSERT_EQ(ins.Presets.size(), 1u);
    // The zone that used the missing wave is dropped, and its sample is left out of Samples.
    EXPECT_EQ(ins.Presets[0].Zones.size(), 2u);
    ASSERT_EQ(ins.Samples.size(), 2u);
    // The second remaining sample is still read from the first extension file, so frame 5 is 200 +
    // 5.
    EXPECT_EQ(frames16(ins.Samples[1])[5], 205);
}

// Stereo as libraries usually store it: a sample-channel dimension whose
// first zone plays a mono left sample and whose second a mono right one.
class GigaSampleChannels : public GigaFolder {
protected:
    // Gives 4000 values of a sine with the given period in frames and the given peak, truncated
    // toward zero.
    static std::vector<int> tone(double period, double amplitude)
    {
        std::vector<int> v;
        for (int i = 0; i < 4000; ++i) v.push_back(static_cast<int>(amplitude * std::sin(6.283185 * i / period)));
        return v;
    }

    // Compressed waves are encoded with encode16 for the given channel count. Plain ones are raw
    // 16-bit values.
    static Wave wave_of(const std::string& name, const std::vector<int>& values, int channels, bool compressed)
    {
        Wave w;
        w.Name = name;
        w.Channels = channels;
        w.Compressed = compressed;
        if (compressed)
            w.Data = encode16(values, channels);
        else
            for (int v : values) put16(w.Data, v);
        return w;
    }

    // Preset 0 plays the two mono samples, preset 1 the same frames as one
    // interleaved stereo sample.
    std::string write_library(bool compressed)
    {
        // Different periods and levels on the two sides make any swap or mix of the channels show
        // in the output.
        const std::vector<int> left = tone(100, 8000), right = tone(37, 6000);
        std::vector<int> both;
        for (std::size_t i = 0; i < left.size(); ++i) both.insert(both.end(), {left[i], right[i]});
        Library lib;
        lib.Waves = {wave_of("left", left, 1, compressed), wave_of("right", right, 1, compressed),
                     wave_of("stereo", both, 2, false)};
        GigInstrument pair, stereo;
        // The sample-channel dimension's zone 0 plays pool 0, left, and zone 1 plays pool 1,
        // right. The stereo instrument points both of its dimension regions at pool 2.
        Region channels = one_region({{128, 1, 2}}, 2);
        channels.DimensionRegions[1].PoolIndex = 1;
        pair.Regions.push_back(channels);
        stereo.Regions.push_back(one_region({{128, 1, 2}}, 2, 2));
        lib.Instruments = {pair, stereo};
        return write("Pair.gig", library(lib));
    }

    struct Played {
        std::vector<float> Left, Right;
        std::size_t Zones = 0;
        int Voices = 0;
    };

    // Loads the library into the rig's first instrument slot and plays note 60 at velocity 127 on
    // channel 0 for 2048 frames. If the wrong number of presets loaded, it returns an empty
    // result, so the size checks in the test fail.
    static Played play(const std::string& path, int preset)
    {
        test::Rig rig;
        Instrument& ins = rig.engine.InstrumentPool[0];
        test::RecordingPrompts prompts;
        ins = load(path, prompts);
        EXPECT_TRUE(prompts.Messages.empty());
        if (ins.Presets.size() != 2) return {};
        rig.engine.Parts[0].Instrument = &ins;
        rig.engine.Parts[0].PresetNr = preset;
        rig.midi(0, 0x90, 60, 127);
        rig.render(2048);
        return {rig.left, rig.right, ins.Presets[static_cast<std::size_t>(preset)].Zones.size(),
                test::sounding_voices(rig.engine)};
    }
};

TEST_F(GigaSampleChannels, TwoMonoSamplesPlayLeftAndRightAtTheLevelOfOneStereoSample)
{
    // Compressed halves are decoded into a cache file each, so they play as
    // two voices, one on each side; plain ones as one stereo voice.
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        const std::string path = write_library(compressed);
        // Loading and playing twice from the same file gives the pair and the stereo rendering of
        // identical frames.
        const Played pair = play(path, 0), stereo = play(path, 1);
        EXPECT_EQ(pair.Zones, compressed ? 2u : 1u);
        EXPECT_EQ(pair.Voices, compressed ? 2 : 1);
        ASSERT_EQ(pair.Left.size(), 2048u);
        // Both sides of the stereo rendering must carry real signal, or the sample-by-sample match
        // below would prove nothing.
        ASSERT_GT(test::rms(stereo.Left, 0, 2048), 0.02);
        ASSERT_GT(test::rms(stereo.Right, 0, 2048), 0.02);
        for (std::size_t i = 0; i < 2048; ++i) {
            ASSERT_NEAR(pair.Left[i], stereo.Left[i], 1e-6) << i;
            ASSERT_NEAR(pair.Right[i], stereo.Right[i], 1e-6) << i;
        }
    }
}

TEST_F(GigaExtensionFiles, AnUnreadableFileIsNamedWhereTheProblemIs)
{
    const std::string path = write_library(false);
    // Forty bytes of 'x' lack a RIFF header. The message names that file, and the samples from the
    // readable files still load.
    write("Piano.gx02", Bytes(40, 'x'));
    test::RecordingPrompts prompts;
    const Instrument ins = load(path, prompts);
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0], "Tonekeeper: " + (dir_ / "Piano.gx02").string() + ": it is not a RIFF file");
    EXPECT_EQ(ins.Samples.size(), 2u);
}

}  // namespace
}  // namespace tk
