/*
 * Tests import_sf2 and list_sf2_presets on fonts built by the fixture writer. It checks what a
 * well-formed font becomes in the StagingSet and, through build_instrument, in the built
 * Instrument. It checks how damaged fonts are refused or loaded in part with one reported message,
 * and how installed General MIDI fonts compare with FluidSynth's preset list. The global operator
 * new is replaced, so import_bytes can record the largest single allocation an import makes, which
 * the damage tests bound by the file size.
 */
#include "loading/sf2/sf2_importer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "loading/building/instrument_builder.h"
#include "loading/sf2/sf2_fixture_writer.h"
#include "platform/files/byte_source.h"
#include "support/recording_prompts.h"

// The largest single heap allocation made while an import is watched, so a
// test can tell an allocation sized by a claimed count from one sized by the
// data that is there.
namespace {
// Switched on only around import_sf2, so report formatting and test bookkeeping are not measured.
std::atomic<bool> g_watchAllocations{false};
std::atomic<std::size_t> g_largestAllocation{0};

// compare_exchange_weak reloads largest when it fails, so the loop ends once this size is stored
// or a larger one is already there. Zero-byte requests become one byte, so a non-null pointer
// comes back as operator new requires.
void* watched_malloc(std::size_t size)
{
    if (g_watchAllocations.load(std::memory_order_relaxed)) {
        std::size_t largest = g_largestAllocation.load(std::memory_order_relaxed);
        while (size > largest && !g_largestAllocation.compare_exchange_weak(largest, size)) {}
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

// Replacing the global forms sends every allocation in the test binary, the importer's included,
// through watched_malloc.
void* operator new(std::size_t size) { return watched_malloc(size); }
void* operator new[](std::size_t size) { return watched_malloc(size); }
// std::stable_sort's buffer comes from these; they must pair with the free() below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Turns the throwing path into the nullptr that the nothrow forms return.
    try {
        return watched_malloc(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Every form of new here takes its memory from malloc, so each delete hands it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace tk {
namespace {

using test::sf2w::Bytes;
using test::sf2w::Font;
using test::sf2w::gen;
using test::sf2w::instrument;
using test::sf2w::keys;
using test::sf2w::sample;

// Only the report lines and messages carry this name; the importer reads from memory.
const std::string kPath = "font.sf2";

struct Imported {
    bool Ok = false;
    StagingSet Set;
    std::vector<std::string> Lines;     // of the report, one per message
    std::vector<std::string> Messages;  // as the loader shows the report
    std::size_t LargestAllocation = 0;
};

// The counter is reset and watching turned on just before import_sf2 and off right after it, so
// the report lines and prompt messages built afterwards are not counted. Messages holds what
// show_report passed to the recording prompts.
Imported import_bytes(const Bytes& bytes, FormatType formatType = FormatType::SoundFont2)
{
    Imported out;
    platform::MemorySource source(bytes);
    test::RecordingPrompts prompts;
    g_largestAllocation = 0;
    g_watchAllocations = true;
    ImportReport report;
    out.Ok = import_sf2(source, formatType, out.Set, report);
    g_watchAllocations = false;
    out.LargestAllocation = g_largestAllocation;
    out.Lines = report.lines(kPath);
    show_report(report, kPath, prompts);
    out.Messages = prompts.Messages;
    return out;
}

// Runs build_instrument over the whole staging set with the fixture path, turning staging records
// into built presets, zones and samples.
Instrument build_all(StagingSet& set)
{
    Instrument instrument;
    instrument.FilePath = kPath;
    build_instrument(instrument, set, 0, true);
    return instrument;
}

std::size_t zone_count(const Instrument& instrument)
{
    std::size_t n = 0;
    for (const Preset& p : instrument.Presets) n += p.Zones.size();
    return n;
}

// Returns the first zone in list order whose key range holds key, or nullptr when none does.
const Zone* zone_at_key(const Preset& preset, int key)
{
    for (const Zone& z : preset.Zones)
        if (z.LowKey <= key && key <= z.HighKey) return &z;
    return nullptr;
}

// The first sample byte lies just past the 8-byte header of the smpl chunk.
std::int64_t sample_data_offset(const Bytes& file)
{
    return static_cast<std::int64_t>(test::sf2w::find_chunk(file, "smpl") + 8);
}

// ---------------------------------------------------------------------------
// What a well-formed font turns into.

TEST(Sf2Import, CopiesSampleHeadersPresetsAndZones)
{
    Font f;
    f.Samples.push_back(
        {.Name = "A", .Frames = 100, .LoopStart = 10, .LoopEnd = 90, .Rate = 22050, .Pitch = 69, .Correction = -7});
    // Loop points past the sample's end fall back to its first and last frame.
    f.Samples.push_back({.Name = "B", .Frames = 200, .LoopStart = 500, .LoopEnd = 300, .Pitch = 200});
    // Only the second zone sets a root key (gen 58 to 72) and sample mode 1.
    f.Instruments.push_back({"Keys", {{keys(0, 59), sample(0)}, {keys(60, 127), gen(58, 72), gen(54, 1), sample(1)}}});
    f.Presets.push_back({"Lead", 5, 0, {{instrument(0)}}});
    f.Presets.push_back({"Kit", 0, 128, {{instrument(0)}}});
    const Bytes file = f.bytes();
    Imported in = import_bytes(file);
    ASSERT_TRUE(in.Ok);
    EXPECT_TRUE(in.Messages.empty());
    const StagingSet& s = in.Set;
    EXPECT_EQ(s.FormatType, FormatType::SoundFont2);

    ASSERT_EQ(s.Samples.size(), 2u);
    const StagingSample& a = s.Samples[0];
    EXPECT_EQ(a.Name, "A");
    EXPECT_EQ(a.DisplayName, "A");
    EXPECT_EQ(a.DataOffset, sample_data_offset(file));
    // Lengths are in bytes: 100 16-bit frames give 200.
    EXPECT_EQ(a.DataLength, 200);
    EXPECT_EQ(a.Bits, 16);
    EXPECT_EQ(a.BytesPerFrame, 2);
    EXPECT_EQ(a.Channels, 1);
    EXPECT_EQ(a.ByteOrder, 0);
    EXPECT_EQ(a.Format, kSampleFormatPcm);
    EXPECT_EQ(a.Rate, 22050.0f);
    EXPECT_EQ(a.RootKey, 69);
    EXPECT_EQ(a.PitchCorrection, -7.0f);
    EXPECT_EQ(a.LoopStart, 10);
    EXPECT_EQ(a.LoopEnd, 90);
    EXPECT_EQ(a.LoopFlag, 0);  // no zone loops it
    EXPECT_EQ(a.SampleType, kSampleTypeMono);
    EXPECT_EQ(a.Link, 0);
    const StagingSample& b = s.Samples[1];
    // Sample B starts after 100 frames and the 46-frame gap, 292 bytes further on.
    EXPECT_EQ(b.DataOffset, sample_data_offset(file) + 2 * (100 + test::sf2w::kSampleGap));
    EXPECT_EQ(b.DataLength, 400);
    // A pitch of 200 keeps its low 7 bits: 200 & 127 = 72.
    EXPECT_EQ(b.RootKey, 200 & 127);
    EXPECT_EQ(b.LoopFlag, 1);
    EXPECT_EQ(b.LoopStart, 0);
    EXPECT_EQ(b.LoopEnd, 200);

    // The two presets sit at indexes 1 and 2 of Presets, in file order.
    ASSERT_EQ(s.preset_count(), 2);
    EXPECT_EQ(s.Presets[1].Name, "Lead");
    EXPECT_EQ(s.Presets[1].Program, 5);
    EXPECT_EQ(s.Presets[1].Bank, 0);
    EXPECT_EQ(s.Presets[1].Drum, 0);
    // Layer lists hold four-digit indexes, each followed by a space: five characters an entry.
    EXPECT_EQ(s.Presets[1].LayerList, "0000 ");
    // The bank-128 preset is staged with Drum 1 and bank 0; the build below gives it back bank
    // 128.
    EXPECT_EQ(s.Presets[2].Drum, 1);
    EXPECT_EQ(s.Presets[2].Bank, 0);
    EXPECT_EQ(s.Presets[2].LayerList, "0001 ");
    ASSERT_EQ(s.Layers.size(), 2u);
    EXPECT_EQ(s.Layers[0].Name, "Keys");
    EXPECT_EQ(s.Layers[0].Skip, 0);
    // Region lists use eight digits and a space per entry.
    EXPECT_EQ(s.Layers[0].RegionList, "00000000 00000001 ");
    ASSERT_EQ(s.Regions.size(), 2u);
    // The range value is the high key times 256 plus the low key: 59 * 256 + 0.
    EXPECT_EQ(s.Regions[0].value(kGenKeyRange), 59 * 256.0f);
    EXPECT_EQ(s.Regions[0].value(kGenOverridingRootKey), 69.0f);  // the sample's original pitch
    EXPECT_EQ(s.Regions[0].ConditionCount, 0);

    Instrument built = build_all(in.Set);
    ASSERT_EQ(built.Presets.size(), 2u);
    const Preset& lead = built.Presets[0];
    EXPECT_EQ(lead.Name, "Lead");
    EXPECT_EQ(lead.MidiProgram, 5);
    EXPECT_EQ(lead.MidiBank, 0);
    EXPECT_EQ(lead.IsDrumKit, 0);
    ASSERT_EQ(lead.Zones.size(), 2u);
    EXPECT_EQ(lead.Zones[0].LowKey, 0);
    EXPECT_EQ(lead.Zones[0].HighKey, 59);
    EXPECT_EQ(lead.Zones[0].RootKey, 69);
    EXPECT_EQ(lead.Zones[1].LowKey, 60);
    EXPECT_EQ(lead.Zones[1].RootKey, 72);
    EXPECT_EQ(lead.Zones[1].LoopMode, kLoopContinuous);
    // The fallback loop end of 200 frames reaches the built zone.
    EXPECT_EQ(lead.Zones[1].ZoneLoopEnd, 200);
    EXPECT_EQ(built.Presets[1].MidiBank, 128);
    EXPECT_EQ(built.Presets[1].IsDrumKit, 1);
    ASSERT_EQ(built.Samples.size(), 2u);
    EXPECT_EQ(built.Samples[0].FrameCount, 100);
    EXPECT_EQ(built.Samples[0].Tune, -7.0f);
    EXPECT_EQ(built.Samples[0].FileOffset, sample_data_offset(file));
    EXPECT_EQ(built.Samples[1].HasLoop, 1);
}

TEST(Sf2Import, GlobalPresetZoneIsTheDefaultOfTheOtherLayers)
{
    Font f = test::sf2w::one_zone_font();
    f.Instruments.push_back({"Other", {{sample(0)}}});
    // The first zone names no instrument, so it is the preset's global zone, with attenuation 60
    // (gen 48) and keys 10 to 90; the second zone sets its own attenuation of 30.
    f.Presets[0].Zones = {{gen(48, 60), keys(10, 90)}, {gen(48, 30), instrument(0)}, {instrument(1)}};
    Imported in = import_bytes(f.bytes());
    ASSERT_TRUE(in.Ok);
    const StagingSet& s = in.Set;
    EXPECT_EQ(s.Presets[1].LayerList, "0001 0002 ");  // the global zone itself plays nothing
    EXPECT_EQ(s.Layers[0].Skip, 1);
    EXPECT_EQ(s.Layers[0].Name, "Global Layer");
    EXPECT_FALSE(s.Layers[0].has(kGenInitialAttenuation));  // emptied once lent
    // A layer's own value wins over the global one.
    EXPECT_EQ(s.Layers[1].Amounts[kGenInitialAttenuation], 30);
    // Layer 2 sets nothing itself, so both its attenuation and its key range come from the global
    // zone.
    EXPECT_EQ(s.Layers[2].Amounts[kGenInitialAttenuation], 60);
    EXPECT_TRUE(s.Layers[2].has(kGenKeyRange));
    EXPECT_EQ(s.Layers[2].Amounts[kGenKeyRange], 10 | 90 << 8);
}

TEST(Sf2Import, InstrumentGlobalZoneSettlesSampleModesAndRootKeys)
{
    Font f;
    // Each sample has its own pitch, so the root key a zone ends up with shows its source.
    f.Samples = {{.Name = "S0", .Pitch = 40}, {.Name = "S1", .Pitch = 41}, {.Name = "S2", .Pitch = 42}};
    f.Instruments.push_back({"Inst",
                             {{gen(54, 1), gen(58, 50), gen(48, 20)},  // global zone
                              {gen(54, 0), sample(0)},                 // replaced: the global zone's sample modes win
                              {gen(58, 72), sample(1)},                // keeps its own root key
                              {gen(48, 5), sample(2)}}});
    f.Presets.push_back({"P", 0, 0, {{instrument(0)}}});
    Imported in = import_bytes(f.bytes());
    ASSERT_TRUE(in.Ok);
    const StagingSet& s = in.Set;
    // Region 0 is the global zone, and the three playing zones are regions 1 to 3.
    EXPECT_EQ(s.Layers[0].RegionList, "00000001 00000002 00000003 ");
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(s.Regions[r].value(kGenSampleModes), 1.0f) << r;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.Samples[k].LoopFlag, 1) << k;
    // Zone 1 has no root key of its own, so it takes 50 from the global zone rather than the
    // sample's 40.
    EXPECT_EQ(s.Regions[1].value(kGenOverridingRootKey), 50.0f);
    EXPECT_EQ(s.Regions[2].value(kGenOverridingRootKey), 72.0f);
    EXPECT_EQ(s.Regions[1].value(kGenInitialAttenuation), 20.0f);
    EXPECT_EQ(s.Regions[3].value(kGenInitialAttenuation), 5.0f);
    EXPECT_FALSE(s.Regions[0].has(kGenInitialAttenuation));

    Instrument built = build_all(in.Set);
    ASSERT_EQ(built.Presets[0].Zones.size(), 3u);
    for (const Zone& z : built.Presets[0].Zones) EXPECT_EQ(z.LoopMode, kLoopContinuous);
}

TEST(Sf2Import, RootKeyComesFromTheZoneElseTheSample)
{
    struct Case {
        std::vector<test::sf2w::Zone> Zones;
        int RootKey;
    };
    // Four cases: the sample's pitch alone, the zone's root key, a global root key over the
    // sample's pitch, and the zone's root key over the global one.
    const Case cases[] = {
        {{{sample(0)}}, 64},
        {{{gen(58, 72), sample(0)}}, 72},
        {{{gen(58, 50)}, {sample(0)}}, 50},
        {{{gen(58, 50)}, {gen(58, 72), sample(0)}}, 72},
    };
    for (const Case& c : cases) {
        Font f;
        f.Samples.push_back({.Name = "S", .Pitch = 64});
        f.Instruments.push_back({"I", c.Zones});
        f.Presets.push_back({"P", 0, 0, {{instrument(0)}}});
        Imported in = import_bytes(f.bytes());
        ASSERT_TRUE(in.Ok);
        Instrument built = build_all(in.Set);
        ASSERT_EQ(built.Presets[0].Zones.size(), 1u);
        EXPECT_EQ(built.Presets[0].Zones[0].RootKey, c.RootKey) << c.Zones.size();
    }
}

TEST(Sf2Import, LoopAndPlayRangeOffsetsMoveWithinTheSample)
{
    constexpr int kFrames = 70000;
    struct Case {
        const char* What;
        std::vector<test::sf2w::Gen> Gens;
        int LoopStart, LoopEnd;
    };
    // Coarse offsets count 32768 frames: 100 + 32768 = 32868. A start below frame 0 stays at 0,
    // and an end past the sample stays at its length. A start after the end (30100 and 30000)
    // resets the loop to the whole sample, and an end equal to the start (both 30000) becomes
    // start + 1.
    const Case cases[] = {
        {"none", {}, 100, 60000},
        {"coarse start +1", {gen(45, 1)}, 32868, 60000},
        {"fine start -50, fine end +10", {gen(2, -50), gen(3, 10)}, 50, 60010},
        {"start before the sample", {gen(2, -200)}, 0, 60000},
        {"coarse end past the sample", {gen(50, 1)}, 100, kFrames},
        {"end before start", {gen(2, 30000), gen(3, -30000)}, 0, kFrames},
        {"end onto start", {gen(2, 29900), gen(3, -30000)}, 30000, 30001},
    };
    for (const Case& c : cases) {
        Font f;
        f.Samples.push_back({.Name = "Long", .Frames = kFrames, .LoopStart = 100, .LoopEnd = 60000});
        test::sf2w::Zone zone = c.Gens;
        // Sample mode 1 makes the zone loop, so its loop is the one handed to the sample.
        zone.push_back(gen(54, 1));
        zone.push_back(sample(0));
        f.Instruments.push_back({"I", {zone}});
        f.Presets.push_back({"P", 0, 0, {{instrument(0)}}});
        Imported in = import_bytes(f.bytes());
        ASSERT_TRUE(in.Ok) << c.What;
        EXPECT_EQ(in.Set.Regions[0].LoopStart, c.LoopStart) << c.What;
        EXPECT_EQ(in.Set.Regions[0].LoopEnd, c.LoopEnd) << c.What;
        EXPECT_EQ(in.Set.Samples[0].LoopStart, c.LoopStart) << c.What;  // a looping zone hands its loop over
        EXPECT_EQ(in.Set.Regions[0].HasStartOffset, 0) << c.What;
    }

    Font f;
    f.Samples.push_back({.Name = "Long", .Frames = kFrames});
    // Zone 0 moves the play start by 5 plus one coarse step, to 32773, and the end back by 10;
    // zone 1 moves only the end back one coarse step, to 70000 - 32768.
    f.Instruments.push_back({"I", {{gen(0, 5), gen(4, 1), gen(1, -10), sample(0)}, {gen(12, -1), sample(0)}}});
    f.Presets.push_back({"P", 0, 0, {{instrument(0)}}});
    Imported in = import_bytes(f.bytes());
    ASSERT_TRUE(in.Ok);
    const StagingRegion& first = in.Set.Regions[0];
    EXPECT_EQ(first.HasStartOffset, 1);
    EXPECT_EQ(first.StartOffset, 32773);
    EXPECT_EQ(first.HasEndFrame, 1);
    EXPECT_EQ(first.EndFrame, kFrames - 10);
    EXPECT_EQ(in.Set.Regions[1].HasStartOffset, 0);
    EXPECT_EQ(in.Set.Regions[1].EndFrame, kFrames - 32768);
}

TEST(Sf2Import, LinkedLeftAndRightSamplesBecomeOneStereoZone)
{
    Font f;
    // Types 4 and 2 mark left and right, and each Link names the other sample's index.
    f.Samples.push_back({.Name = "Left", .Link = 1, .Type = 4});
    f.Samples.push_back({.Name = "Right", .Link = 0, .Type = 2});
    f.Instruments.push_back({"Pair", {{gen(17, -500), sample(0)}, {gen(17, 500), sample(1)}}});
    f.Presets.push_back({"P", 0, 0, {{instrument(0)}}});
    const Bytes file = f.bytes();
    Imported in = import_bytes(file);
    ASSERT_TRUE(in.Ok);
    EXPECT_EQ(in.Set.Samples[0].SampleType, kSampleTypeLeft);
    // Staged links hold the partner's index plus one: sample 0's partner is 1, so it becomes 2.
    EXPECT_EQ(in.Set.Samples[0].Link, 2);
    EXPECT_EQ(in.Set.Samples[0].Channels, 2);
    EXPECT_EQ(in.Set.Samples[1].Link, 1);

    Instrument built = build_all(in.Set);
    ASSERT_EQ(built.Presets[0].Zones.size(), 1u);
    // Pairing absorbs the pans of -500 and 500, leaving one centred zone that plays both halves as
    // two streams.
    EXPECT_EQ(built.Presets[0].Zones[0].Pan, 0);
    ASSERT_EQ(built.Samples.size(), 1u);
    EXPECT_EQ(built.Samples[0].TwoStreams, 1);
    EXPECT_EQ(built.Samples[0].FileOffset, sample_data_offset(file));
    // The right half's data starts 292 bytes after the left half's.
    EXPECT_EQ(built.Samples[0].FileOffset2, sample_data_offset(file) + 2 * (100 + test::sf2w::kSampleGap));
}

// Loaded frames carry their loop (the loop head follows the loop end), so
// each loop of a sample needs a record of its own; equal loops share one.
TEST(Sf2Import, ZonesLoopingOneSampleAtTheirOwnPointsGetOneSampleRecordPerLoop)
{
    Font f;
    f.Samples = {{.Name = "Mono"}, {.Name = "L", .Link = 2, .Type = 4}, {.Name = "R", .Link = 1, .Type = 2}};
    // later raises the loop start by 20 and earlier lowers the loop end by 20, so the default loop
    // of 10 to 90 becomes 30 to 70.
    const test::sf2w::Gen loops = gen(54, 1), later = gen(2, 20), earlier = gen(3, -20);
    f.Instruments.push_back({"Mono",
                             {{keys(0, 31), loops, sample(0)},
                              {keys(32, 63), loops, later, earlier, sample(0)},
                              {keys(64, 95), loops, later, earlier, sample(0)},
                              {keys(96, 127), sample(0)}}});
    f.Instruments.push_back({"Pair",
                             {{keys(0, 63), loops, gen(17, -500), sample(1)},
                              {keys(0, 63), loops, gen(17, 500), sample(2)},
                              {keys(64, 127), loops, later, gen(17, -500), sample(1)},
                              {keys(64, 127), loops, later, gen(17, 500), sample(2)}}});
    f.Presets = {{"Mono", 0, 0, {{instrument(0)}}}, {"Pair", 1, 0, {{instrument(1)}}}};
    Imported in = import_bytes(f.bytes());
    ASSERT_TRUE(in.Ok);
    EXPECT_TRUE(in.Messages.empty());
    Instrument built = build_all(in.Set);
    ASSERT_EQ(built.Samples.size(), 4u);  // two mono loops, two stereo loops

    struct Expected {
        int Preset, Key, LoopStart, LoopEnd, SameSampleAsKey;
    };
    // Keys 32 and 64 share one record looped 30 to 70. Key 96's zone does not loop, yet it shares
    // key 0's record looped 10 to 90. In the stereo preset, keys 64 to 127 loop from 30 to 90.
    for (const Expected& e : {Expected{0, 0, 10, 90, 0}, Expected{0, 32, 30, 70, 32}, Expected{0, 64, 30, 70, 32},
                              Expected{0, 96, 10, 90, 0}, Expected{1, 0, 10, 90, 0}, Expected{1, 64, 30, 90, 64}}) {
        SCOPED_TRACE(testing::Message() << "preset " << e.Preset << " key " << e.Key);
        const Preset& preset = built.Presets[static_cast<std::size_t>(e.Preset)];
        const Zone* z = zone_at_key(preset, e.Key);
        ASSERT_NE(z, nullptr);
        const SampleInfo& s = built.Samples[static_cast<std::size_t>(z->SampleIndex)];
        EXPECT_EQ(s.HasLoop, 1);
        EXPECT_EQ(s.LoopStart, e.LoopStart);
        EXPECT_EQ(s.LoopEnd, e.LoopEnd);
        EXPECT_EQ(z->SampleIndex, zone_at_key(preset, e.SameSampleAsKey)->SampleIndex);
        EXPECT_EQ(s.TwoStreams, e.Preset);  // each stereo loop still pairs both halves
        const SampleInfo& first = built.Samples[static_cast<std::size_t>(zone_at_key(preset, 0)->SampleIndex)];
        // Every copy points at the same frames in the file as the sample of the zone at key 0.
        EXPECT_EQ(s.FileOffset, first.FileOffset);
    }
    // Each left and right zone pair merges into one zone.
    EXPECT_EQ(built.Presets[1].Zones.size(), 2u);
}

TEST(Sf2Import, ShortSustainLoopNearTheStartMakesAReleaseZone)
{
    struct Case {
        int Modes, LoopStart, LoopEnd;
        bool Release;
    };
    // With sample mode 3 and a 400-frame sample, a loop starting at frame 99 qualifies and one
    // starting at frame 100 does not; a 100-frame loop does not qualify either.
    const Case cases[] = {
        {3, 10, 50, true},   {3, 99, 150, true}, {3, 100, 150, false},  // starts too late
        {3, 10, 110, false},                                            // too long
        {1, 10, 50, false},                                             // loops while held: plays at note-on
    };
    for (const Case& c : cases) {
        Font f;
        f.Samples.push_back({.Name = "Tail",
                             .Frames = 400,
                             .LoopStart = static_cast<std::uint32_t>(c.LoopStart),
                             .LoopEnd = static_cast<std::uint32_t>(c.LoopEnd)});
        f.Samples.push_back({.Name = "Body"});
        // The second zone plays another sample; when the first becomes a release zone, it gets the
        // opposite condition.
        f.Instruments.push_back({"I", {{gen(54, c.Modes), sample(0)}, {sample(1)}}});
        f.Presets.push_back({"P", 0, 0, {{instrument(0)}}});
        Imported in = import_bytes(f.bytes());
        ASSERT_TRUE(in.Ok);
        const StagingRegion& tail = in.Set.Regions[0];
        const StagingRegion& body = in.Set.Regions[1];
        SCOPED_TRACE(::testing::Message() << c.Modes << " " << c.LoopStart << ".." << c.LoopEnd);
        if (!c.Release) {
            EXPECT_EQ(tail.ConditionCount, 0);
            EXPECT_EQ(body.ConditionCount, 0);
            continue;
        }
        // The tail gets a release-trigger condition over 64 to 127 with Reserved1 at 1, and the
        // body one over 0 to 63 with Reserved1 at 0.
        ASSERT_EQ(tail.ConditionCount, 1);
        EXPECT_EQ(tail.Conditions[0].Kind, kCondReleaseTrigger);
        EXPECT_EQ(tail.Conditions[0].Low, 64);
        EXPECT_EQ(tail.Conditions[0].High, 127);
        EXPECT_EQ(tail.Conditions[0].Reserved1, 1);
        ASSERT_EQ(body.ConditionCount, 1);
        EXPECT_EQ(body.Conditions[0].Kind, kCondReleaseTrigger);
        EXPECT_EQ(body.Conditions[0].Low, 0);
        EXPECT_EQ(body.Conditions[0].High, 63);
        EXPECT_EQ(body.Conditions[0].Reserved1, 0);
        Instrument built = build_all(in.Set);
        EXPECT_EQ(built.Presets[0].HasReleaseZones, 1);
    }
}

TEST(Sf2Import, RomSamplesKeepTheirNameButNoData)
{
    Font f = test::sf2w::one_zone_font();
    // The 0x8000 bit marks ROM samples, while the low bits still give the type: mono here, and
    // left for 0x8004.
    f.Samples[0].Type = 0x8001;
    f.Samples.push_back({.Name = "Linked", .Link = 0, .Type = 0x8004});
    Imported in = import_bytes(f.bytes());
    ASSERT_TRUE(in.Ok);
    EXPECT_EQ(in.Set.Samples[0].Name, "ROM:Sine");
    EXPECT_EQ(in.Set.Samples[0].DisplayName, "ROM:Sine");
    EXPECT_EQ(in.Set.Samples[0].DataOffset, 0);
    EXPECT_EQ(in.Set.Samples[0].DataLength, 0);
    EXPECT_EQ(in.Set.Samples[0].SampleType, kSampleTypeMono);
    EXPECT_EQ(in.Set.Samples[1].SampleType, kSampleTypeLeft);
    // A link of 0 is staged as 1, the partner index plus one.
    EXPECT_EQ(in.Set.Samples[1].Link, 1);
}

TEST(Sf2Import, ReadsTheInformationTextsCutAt512Characters)
{
    Font f = test::sf2w::one_zone_font();
    // ICMT is 600 characters long, and IZZZ is an id that Info has no field for.
    f.Info = {{"INAM", "Bank name"},  {"ICMT", std::string(600, 'c')},
              {"ICOP", "(c) nobody"}, {"ICRD", "2024"},
              {"IENG", "Someone"},    {"IPRD", "Product"},
              {"ISFT", "Writer"},     {"IZZZ", "ignored"}};
    Imported in = import_bytes(f.bytes());
    ASSERT_TRUE(in.Ok);
    EXPECT_EQ(in.Set.Info.Name, "Bank name");
    EXPECT_EQ(in.Set.Info.Comment, std::string(512, 'c'));
    EXPECT_EQ(in.Set.Info.Rights, "(c) nobody");
    EXPECT_EQ(in.Set.Info.CreationDate, "2024");
    EXPECT_EQ(in.Set.Info.Engineer, "Someone");
    EXPECT_EQ(in.Set.Info.Product, "Product");
    EXPECT_EQ(in.Set.Info.Software, "Writer");
}

TEST(Sf2Import, PackedHeaderAndOddChunksReadTheSameWay)
{
    const Bytes plain = test::sf2w::one_zone_font().bytes();
    Bytes packed = plain;
    // Overwrites the first four bytes, the RIFF id, with "sfp ".
    std::copy_n("sfp ", 4, packed.begin());
    // An odd-sized chunk before the sample data, with and without its pad byte.
    auto with_odd_chunk = [&](bool pad) {
        // The junk chunk goes right after the 12-byte RIFF header, ahead of every list.
        Bytes out(plain.begin(), plain.begin() + 12);
        test::sf2w::put_text(out, "junk");
        test::sf2w::put(out, 3, 4);
        test::sf2w::put_text(out, "abc");
        if (pad) out.push_back(0);
        out.insert(out.end(), plain.begin() + 12, plain.end());
        return out;
    };
    struct Case {
        const char* What;
        Bytes File;
        FormatType Format;
    };
    const Case cases[] = {
        {"sfp header", packed, FormatType::SoundFontPacked},
        {"odd chunk with pad", with_odd_chunk(true), FormatType::SoundFont2},
        {"odd chunk without pad", with_odd_chunk(false), FormatType::SoundFont2},
    };
    for (const Case& c : cases) {
        Imported in = import_bytes(c.File, c.Format);
        ASSERT_TRUE(in.Ok) << c.What;
        EXPECT_TRUE(in.Messages.empty()) << c.What;
        EXPECT_EQ(in.Set.FormatType, c.Format);
        // sample_data_offset searches each file, so the expected offset moves with the inserted
        // chunk.
        EXPECT_EQ(in.Set.Samples[0].DataOffset, sample_data_offset(c.File)) << c.What;
        EXPECT_EQ(zone_count(build_all(in.Set)), 1u) << c.What;
    }
}

// ---------------------------------------------------------------------------
// The preset lister.

TEST(Sf2PresetList, ListsFileOrderOrDisplayOrder)
{
    Font f = test::sf2w::one_zone_font();
    f.Presets = {
        {"Bee", 5, 0, {{instrument(0)}}}, {"Kit", 0, 128, {{instrument(0)}}}, {"Ant", 1, 0, {{instrument(0)}}}};
    const Bytes file = f.bytes();
    platform::MemorySource source(file);

    // By default the list keeps file order, and Index is each preset's position in the file.
    const PresetList list = list_sf2_presets(source);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Name, "Bee");
    EXPECT_EQ(list[0].Index, 0);
    EXPECT_EQ(list[0].Program, 5);
    EXPECT_EQ(list[1].Bank, 128);

    // Sorted by bank and then program; the text shows the program plus one, so program 1 reads
    // 002.
    const PresetList shown = list_sf2_presets(source, true);
    ASSERT_EQ(shown.size(), 3u);
    std::vector<std::string> texts;
    for (const PresetListEntry& e : shown) texts.push_back(preset_display_text(e));
    EXPECT_EQ(texts, (std::vector<std::string>{"000:002  Ant", "000:006  Bee", "128:001  Kit"}));
    EXPECT_EQ(shown[0].Index, 2);

    Bytes broken = file;
    // With 20 bytes cut off, the lister returns an empty list.
    broken.resize(broken.size() - 20);  // the last chunk now runs past the end
    EXPECT_TRUE(list_sf2_presets(platform::MemorySource(broken)).empty());
}

// ---------------------------------------------------------------------------
// Damaged fonts: one small fixture per defect, each refused with a message
// naming the file or loaded in part with a warning, never read past the data
// nor sized by what a damaged field claims.

// Two presets over three zones and two samples of 1000 frames: big enough
// that the file outweighs every record the importer makes.
Font damage_base()
{
    Font f;
    f.Samples = {{.Name = "S0", .Frames = 1000}, {.Name = "S1", .Frames = 1000}};
    // I0 has one zone, and I1 splits the keyboard between both samples: three instrument zones in
    // all.
    f.Instruments = {{"I0", {{sample(0)}}}, {"I1", {{keys(0, 63), sample(0)}, {keys(64, 127), sample(1)}}}};
    f.Presets = {{"Lead", 0, 0, {{instrument(0)}}}, {"Pad", 1, 0, {{instrument(1)}}}};
    return f;
}

using test::sf2w::Chunks;
using test::sf2w::get_at;
using test::sf2w::put_at;

// The size field is the 4 bytes after the id. A failed ASSERT returns from this helper only,
// leaving the file unchanged.
void set_chunk_size(Bytes& file, const char* id, std::uint32_t size, std::size_t from = 12)
{
    const std::size_t at = test::sf2w::find_chunk(file, id, from);
    ASSERT_NE(at, std::string::npos) << id;
    put_at(file, at + 4, size, 4);
}

// find_chunk lands on the list type, which follows the LIST size field, so the size lies 4 bytes
// before it.
void set_list_size(Bytes& file, const char* type, std::uint32_t size)
{
    const std::size_t at = test::sf2w::find_chunk(file, type);
    ASSERT_NE(at, std::string::npos) << type;
    put_at(file, at - 4, size, 4);
}

// A partial load names only records that are there.
void expect_lists_in_range(const StagingSet& s)
{
    for (const StagingPreset& p : s.Presets)
        for (int layer : layer_list_indexes(p.LayerList)) {
            ASSERT_LT(static_cast<std::size_t>(layer), s.Layers.size()) << p.Name;
            for (long long region : region_list_indexes(s.Layers[static_cast<std::size_t>(layer)].RegionList)) {
                ASSERT_LT(static_cast<std::size_t>(region), s.Regions.size()) << p.Name;
                EXPECT_LT(s.Regions[static_cast<std::size_t>(region)].SampleIndex, s.Samples.size()) << p.Name;
            }
        }
}

// DamageChunks edits record bodies before assembly, so chunk sizes still match them; DamageFile
// edits the assembled bytes. Says must appear in the single message, and Zones is the built zone
// count when Loads holds.
struct Defect {
    const char* Name;
    std::function<void(Chunks&)> DamageChunks;
    std::function<void(Bytes&)> DamageFile;
    bool Loads;
    const char* Says;
    std::size_t Zones = 0;  // after building, when it loads
};

TEST(Sf2Damage, EachDefectIsRefusedOrLoadedInPart)
{
    const Defect defects[] = {
        {"chunk-size-past-end",
         {},
         [](Bytes& b) { set_list_size(b, "pdta", 0x7FFFFFF0u); },
         false,
         "claims 2147483632 bytes, past the end of the file"},
        {"chunk-size-past-end-in-pdta",
         {},
         [](Bytes& b) { set_chunk_size(b, "pgen", 0x10000); },
         false,
         "the chunk \"pgen\" claims 65536 bytes"},
        {"chunk-size-past-end-in-sdta",
         {},
         [](Bytes& b) { set_chunk_size(b, "smpl", 0xFFFFFFF0u); },
         false,
         "past the end of the \"sdta\" list"},
        {"chunk-size-past-end-in-info",
         {},
         [](Bytes& b) { set_chunk_size(b, "INAM", 0xFFFFFF00u); },
         true,
         "past the end of the \"INFO\" list",
         3},
        {"pdta-size-not-multiple",
         [](Chunks& c) { c.pbag.resize(c.pbag.size() + 2); },
         {},
         true,
         "\"pbag\" chunk holds 14 bytes, not a whole number of 4-byte records; the last 2 bytes were dropped",
         3},
        {"pdta-size-not-multiple-odd",
         [](Chunks& c) { c.shdr.resize(c.shdr.size() + 45); },
         {},
         true,
         "not a whole number of 46-byte records; the last 45 bytes were dropped",
         3},
        {"index-past-array-bag",
         [](Chunks& c) { put_at(c.phdr, 2 * 38 + 24, 999, 2); },
         {},
         true,
         "preset \"Pad\" refers past the end of \"pbag\"",
         3},
        {"index-past-array-gen",
         [](Chunks& c) { put_at(c.ibag, 3 * 4, 999, 2); },
         {},
         true,
         "instrument zone 2 refers past the end of \"igen\"",
         3},
        {"index-past-array-inst",
         [](Chunks& c) { put_at(c.pgen, 2, 57, 2); },
         {},
         true,
         "preset zone 0 names instrument 57, past the end of \"inst\"",
         2},
        {"generator-range-backwards",
         [](Chunks& c) { put_at(c.ibag, 1 * 4, 4, 2); },
         {},
         true,
         "the generators of instrument zone 1 run backwards",
         2},
        {"index-past-array-sample",
         [](Chunks& c) { put_at(c.igen, 4 * 4 + 2, 99, 2); },
         {},
         true,
         "instrument zone 2 plays sample 99, past the end of \"shdr\"",
         2},
        {"index-past-array-instrument-bag",
         [](Chunks& c) { put_at(c.inst, 2 * 22 + 20, 999, 2); },
         {},
         true,
         "instrument \"I1\" refers past the end of \"ibag\"",
         3},
        {"sample-offsets-outside-sdta",
         [](Chunks& c) { put_at(c.shdr, 46 + 24, 1000000, 4); },
         {},
         true,
         "sample \"S1\" lies outside the sample data",
         3},
        {"sample-offsets-start-after-end",
         [](Chunks& c) { put_at(c.shdr, 46 + 20, get_at(c.shdr, 46 + 24, 4) + 1, 4); },
         {},
         true,
         "sample \"S1\" lies outside the sample data",
         3},
        {"preset-bag-range-backwards",
         [](Chunks& c) {
             // Pad starts at bag 2 and EOP at bag 1.
             put_at(c.phdr, 1 * 38 + 24, 2, 2);
             put_at(c.phdr, 2 * 38 + 24, 1, 2);
         },
         {},
         true,
         "the zones of preset \"Pad\" run backwards",
         3},
        {"instrument-bag-range-backwards",
         [](Chunks& c) {
             // I1 starts at bag 3 and EOI at bag 2.
             put_at(c.inst, 1 * 22 + 20, 3, 2);
             put_at(c.inst, 2 * 22 + 20, 2, 2);
         },
         {},
         true,
         "the zones of instrument \"I1\" run backwards",
         3},
        {"zero-length-arrays",
         [](Chunks& c) {
             for (Bytes* b : {&c.phdr, &c.pbag, &c.pmod, &c.pgen, &c.inst, &c.ibag, &c.imod, &c.igen, &c.shdr})
                 b->clear();
         },
         {},
         false,
         "it holds no presets"},
        {"zero-length-samples", [](Chunks& c) { c.shdr.clear(); }, {}, true, "none of its presets plays a sample", 0},
        {"zero-length-instrument-zones",
         [](Chunks& c) {
             c.ibag.clear();
             c.igen.clear();
         },
         {},
         true,
         "none of its presets plays a sample",
         0},
        {"zero-length-preset-zones",
         [](Chunks& c) {
             c.pbag.clear();
             c.pgen.clear();
         },
         {},
         true,
         "none of its presets plays a sample",
         0},
        {"no-preset-headers",
         {},
         [](Bytes& b) { std::copy_n("xxxx", 4, b.begin() + static_cast<long>(test::sf2w::find_chunk(b, "phdr"))); },
         false,
         "it has no preset headers"},
        {"too-short", {}, [](Bytes& b) { b.resize(11); }, false, "too short"},
    };
    for (const Defect& d : defects) {
        SCOPED_TRACE(d.Name);
        // Each defect starts from a fresh copy of the base font.
        Chunks chunks = damage_base().chunks();
        if (d.DamageChunks) d.DamageChunks(chunks);
        Bytes file = test::sf2w::assemble(chunks);
        if (d.DamageFile) d.DamageFile(file);

        Imported in = import_bytes(file);
        EXPECT_EQ(in.Ok, d.Loads);
        ASSERT_EQ(in.Messages.size(), 1u);
        const std::string& m = in.Messages[0];
        EXPECT_EQ(m.rfind("Tonekeeper: ", 0), 0u) << m;
        EXPECT_NE(m.find(d.Says), std::string::npos) << m;
        // One line per problem, each naming the file.
        for (const std::string& line : in.Lines) {
            EXPECT_EQ(line.rfind(kPath + ": ", 0), 0u) << line;
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        }
        // No single allocation may exceed the file size, with 1024 bytes allowed for small files,
        // so no array is sized by a count that a damaged field claims.
        EXPECT_LE(in.LargestAllocation, std::max<std::size_t>(file.size(), 1024));
        if (d.Loads) {
            expect_lists_in_range(in.Set);
            EXPECT_EQ(zone_count(build_all(in.Set)), d.Zones);
        } else {
            // A refused font leaves the staging set empty.
            EXPECT_EQ(in.Set.preset_count(), 0);
            EXPECT_TRUE(in.Set.Layers.empty() && in.Set.Regions.empty() && in.Set.Samples.empty());
        }
    }
}

// Every loop of a sample costs a copy of its frames, so a few bytes of zones
// must not multiply the sample data without end.
TEST(Sf2Damage, CopiesForOtherLoopsStayBoundedByTheSampleData)
{
    Font f;
    f.Samples.push_back({.Name = "Wave", .Frames = 1000, .LoopStart = 100, .LoopEnd = 900});
    test::sf2w::Instrument loops{"Loops", {}};
    // Each zone moves the loop start one frame further, asking for 200 different loops of one
    // sample.
    for (int shift = 0; shift < 200; ++shift) loops.Zones.push_back({gen(54, 1), gen(2, shift), sample(0)});
    f.Instruments.push_back(loops);
    f.Presets.push_back({"P", 0, 0, {{instrument(0)}}});
    Imported in = import_bytes(f.bytes());
    ASSERT_TRUE(in.Ok);
    ASSERT_EQ(in.Messages.size(), 1u);
    EXPECT_NE(in.Messages[0].find("sample \"Wave\" is looped at too many different points"), std::string::npos)
        << in.Messages[0];
    const std::size_t dataFrames = 1000 + test::sf2w::kSampleGap;
    // Every staged sample after the first is a copy made for another loop.
    const std::size_t copies = in.Set.Samples.size() - 1;
    EXPECT_GT(copies, 0u);
    // Copies of 1000 frames may add at most four times the data, 4 * 1046 frames, so at most four
    // copies are allowed here.
    EXPECT_LE(copies * 1000, 4 * dataFrames);
    // All 200 zones still build, the loops without their own copy sharing records.
    EXPECT_EQ(zone_count(build_all(in.Set)), 200u);
}

TEST(Sf2Damage, SamplesOutsideTheDataKeepTheirZonesButPlayNothing)
{
    Chunks chunks = damage_base().chunks();
    // S1's end offset is moved far past the sample data.
    put_at(chunks.shdr, 46 + 24, 1000000, 4);
    Imported in = import_bytes(test::sf2w::assemble(chunks));
    ASSERT_TRUE(in.Ok);
    // S1 keeps its record but has no data, while S0 keeps its 2000 bytes.
    EXPECT_EQ(in.Set.Samples[1].DataOffset, 0);
    EXPECT_EQ(in.Set.Samples[1].DataLength, 0);
    EXPECT_EQ(in.Set.Samples[0].DataLength, 2000);
}

// Every record of the file is at least 4 bytes, and each becomes at most one
// staging record; an array sized by anything else would show above this.
std::size_t most_staging_bytes(const Bytes& file)
{
    const std::size_t largest =
        std::max({sizeof(StagingPreset), sizeof(StagingLayer), sizeof(StagingRegion), sizeof(StagingSample)});
    // A 1000-byte file, for example, allows 250 records of the largest staging type.
    return file.size() / 4 * largest;
}

TEST(Sf2Damage, RecordsPastTheReachOfAnIndexAreNotRead)
{
    Font f = test::sf2w::one_zone_font();
    // 70000 presets plus EOP exceed 65536 phdr records; the records past that limit are not read,
    // and 65536 presets stay.
    f.Presets.assign(70000, {"P", 0, 0, {{instrument(0)}}});
    const Bytes file = f.bytes();
    Imported in = import_bytes(file);
    ASSERT_TRUE(in.Ok);
    ASSERT_EQ(in.Messages.size(), 1u);
    EXPECT_NE(in.Messages[0].find("\"phdr\" chunk holds more than 65536 records"), std::string::npos) << in.Messages[0];
    EXPECT_EQ(in.Set.preset_count(), 65536);
    EXPECT_LE(in.LargestAllocation, most_staging_bytes(file));
}

// Bag indexes that go up and down make presets share zone ranges, so a small
// file could name billions of zones; the lists stay bounded by its size.
TEST(Sf2Damage, OverlappingZoneRangesStayBounded)
{
    for (int presets : {1000, 20000}) {
        SCOPED_TRACE(presets);
        Font f = test::sf2w::one_zone_font();
        f.Presets.assign(static_cast<std::size_t>(presets), {"P", 0, 0, {{instrument(0)}}});
        Chunks chunks = f.chunks();
        // Even records, EOP included, get bag index 0 and odd ones get presets, so each even
        // preset spans every zone and each odd one runs backwards. With 1000 presets that names
        // about 500 * 1000 = 500000 layer entries.
        for (int p = 0; p <= presets; ++p)
            put_at(chunks.phdr, static_cast<std::size_t>(p) * 38 + 24, p % 2 ? presets : 0, 2);
        const Bytes file = test::sf2w::assemble(chunks);
        Imported in = import_bytes(file);
        ASSERT_TRUE(in.Ok);
        ASSERT_EQ(in.Messages.size(), 1u);
        // The many backwards presets are gathered into one message that mentions more problems.
        EXPECT_NE(in.Messages[0].find("more problems"), std::string::npos) << in.Messages[0];
        std::size_t entries = 0;
        // Each layer list entry is five characters.
        for (const StagingPreset& p : in.Set.Presets) entries += p.LayerList.size() / 5;
        EXPECT_GT(entries, 1000u);
        // More than 1000 entries survive, but no more than the file size or 65536.
        EXPECT_LE(entries, std::max<std::size_t>(file.size(), 65536));
        EXPECT_LE(in.LargestAllocation, most_staging_bytes(file));
    }
}

// Every layer of a preset may name the same large instrument, so a few
// kilobytes could ask the conversion for billions of zones.
TEST(Sf2Damage, ZonesPlayedStayBoundedBySize)
{
    Font f = test::sf2w::one_zone_font();
    f.Samples[0].Frames = 100000;  // room in the list entries: the zone count must be what stops it
    // 300 preset zones each playing an instrument of 300 zones would ask for 90000 zones.
    f.Instruments[0].Zones.assign(300, {sample(0)});
    f.Presets[0].Zones.assign(300, {instrument(0)});
    const Bytes file = f.bytes();
    ASSERT_LT(file.size(), 16u * 65536);
    // The file exceeds 90000 bytes, so a bound by file size alone would allow every zone, and only
    // the zone limit can cut them.
    ASSERT_GT(file.size(), 300u * 300);
    Imported in = import_bytes(file);
    ASSERT_TRUE(in.Ok);
    ASSERT_EQ(in.Messages.size(), 1u);
    EXPECT_NE(in.Messages[0].find("its presets play too many zones"), std::string::npos) << in.Messages[0];
    std::size_t zones = 0;
    for (int layer : layer_list_indexes(in.Set.Presets[1].LayerList))
        zones += region_list_indexes(in.Set.Layers[static_cast<std::size_t>(layer)].RegionList).size();
    EXPECT_GT(zones, 60000u);
    // The zones played stop between 60000 and 65536.
    EXPECT_LE(zones, 65536u);
}

// ---------------------------------------------------------------------------
// Real fonts, compared with what FluidSynth lists.

const char* const kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";
const char* const kFluidGM = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// std::system returns 0 when the shell finds a fluidsynth command.
bool have_fluidsynth() { return std::system("command -v fluidsynth >/dev/null 2>&1") == 0; }

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

// "bank-program name" lines of FluidSynth's "inst" command.
std::vector<std::string> fluidsynth_presets(const std::string& font)
{
    // Feeds "inst 1" to FluidSynth's shell with MIDI input off, audio written to /dev/null and
    // stderr discarded.
    const std::string command =
        "printf 'inst 1\\n' | fluidsynth -n -a file -o audio.file.name=/dev/null '" + font + "' 2>/dev/null";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return lines;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s = line;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        while (s.rfind("> ", 0) == 0) s.erase(0, 2);
        int bank = 0, program = 0, used = 0;
        // %n records how far the scan got; 8 means the line began with a three-digit bank, a dash,
        // a three-digit program and one space, so "000-005 Lead" becomes "0-5 Lead".
        if (std::sscanf(s.c_str(), "%3d-%3d %n", &bank, &program, &used) == 2 && used == 8)
            lines.push_back(std::to_string(bank) + "-" + std::to_string(program) + " " + trimmed(s.substr(8)));
    }
    pclose(pipe);
    // Sorted so that listing order does not matter.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Builds the same line format from list_sf2_presets; the result is empty when the font cannot be
// opened.
std::vector<std::string> our_presets(const std::string& font)
{
    std::unique_ptr<platform::FileSource> file = platform::FileSource::open(font);
    std::vector<std::string> lines;
    if (!file) return lines;
    for (const PresetListEntry& e : list_sf2_presets(*file))
        lines.push_back(std::to_string(e.Bank) + "-" + std::to_string(e.Program) + " " + trimmed(e.Name));
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(Sf2RealFonts, PresetListsMatchFluidSynth)
{
    if (!have_fluidsynth()) GTEST_SKIP() << "fluidsynth is not installed";
    int compared = 0;
    for (const char* font : {kTimGM, kFluidGM}) {
        if (!std::filesystem::exists(font)) continue;
        SCOPED_TRACE(font);
        const std::vector<std::string> theirs = fluidsynth_presets(font);
        // An empty FluidSynth list would mean its output went unparsed, so the test fails rather
        // than compare it.
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(our_presets(font), theirs);
        ++compared;
    }
    // Skips when neither font exists, so a pass means at least one font was compared.
    if (compared == 0) GTEST_SKIP() << "no General MIDI font is installed";
}

struct LoadedFont {
    Imported In;
    Instrument Built;
};

// Works like import_bytes, but reads a file and does not watch allocations. It builds only after a
// successful import and returns an empty result when the file cannot be opened.
LoadedFont load_font(const char* path)
{
    LoadedFont out;
    std::unique_ptr<platform::FileSource> file = platform::FileSource::open(path);
    if (!file) return out;
    test::RecordingPrompts prompts;
    ImportReport report;
    out.In.Ok = import_sf2(*file, FormatType::SoundFont2, out.In.Set, report);
    show_report(report, path, prompts);
    out.In.Messages = prompts.Messages;
    out.Built.FilePath = path;
    if (out.In.Ok) build_instrument(out.Built, out.In.Set, 0, true);
    return out;
}

const Preset* find_preset(const Instrument& instrument, int bank, int program)
{
    for (const Preset& p : instrument.Presets)
        if (p.MidiBank == bank && p.MidiProgram == program) return &p;
    return nullptr;
}

TEST(Sf2RealFonts, TimGM6mbLoadsWithItsPresetsAndZones)
{
    if (!std::filesystem::exists(kTimGM)) GTEST_SKIP() << kTimGM << " is not installed";
    LoadedFont font = load_font(kTimGM);
    ASSERT_TRUE(font.In.Ok);
    EXPECT_TRUE(font.In.Messages.empty());
    EXPECT_EQ(font.In.Set.preset_count(), 136);
    ASSERT_EQ(font.Built.Presets.size(), 136u);
    EXPECT_EQ(font.Built.Presets[0].Name, "Flute TB");

    int kits = 0;
    for (const Preset& p : font.Built.Presets) {
        EXPECT_FALSE(p.Zones.empty()) << p.Name;
        // Drum kits are exactly the bank-128 presets.
        EXPECT_EQ(p.IsDrumKit != 0, p.MidiBank == 128) << p.Name;
        kits += p.IsDrumKit;
    }
    EXPECT_EQ(kits, 8);

    const Preset* piano = find_preset(font.Built, 0, 0);
    ASSERT_NE(piano, nullptr);
    EXPECT_EQ(piano->Name, "Piano 1");
    EXPECT_EQ(piano->Zones.size(), 33u);
    struct Expected {
        int Key, Low, High, Root, LoopStart, LoopEnd;
        float FineTune;
        const char* Sample;
    };
    for (const Expected& e : {Expected{20, 0, 29, 63, 7647, 9336, -15.0f, "Piano D1"},
                              Expected{61, 60, 62, 80, 10612, 11074, 41.0f, "Piano Db3"},
                              Expected{100, 99, 108, 104, 5555, 5724, 35.0f, "Piano Gb5"}}) {
        SCOPED_TRACE(e.Key);
        const Zone* z = zone_at_key(*piano, e.Key);
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(z->LowKey, e.Low);
        EXPECT_EQ(z->HighKey, e.High);
        EXPECT_EQ(z->RootKey, e.Root);
        EXPECT_EQ(z->LoopMode, kLoopContinuous);
        EXPECT_EQ(z->ZoneLoopStart, e.LoopStart);
        EXPECT_EQ(z->ZoneLoopEnd, e.LoopEnd);
        EXPECT_EQ(z->FineTune, e.FineTune);
        const SampleInfo& s = font.Built.Samples[static_cast<std::size_t>(z->SampleIndex)];
        EXPECT_EQ(s.Name, e.Sample);
        EXPECT_EQ(s.SampleRate, 22050.0f);
        EXPECT_EQ(s.HasLoop, 1);
        EXPECT_EQ(s.LoopStart, e.LoopStart);
        EXPECT_EQ(s.LoopEnd, e.LoopEnd);
    }

    const Preset* standard = find_preset(font.Built, 128, 0);
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->Name, "Standard");
    const Zone* kick = zone_at_key(*standard, 36);
    ASSERT_NE(kick, nullptr);
    EXPECT_EQ(kick->LowKey, 36);
    EXPECT_EQ(kick->HighKey, 36);
    EXPECT_EQ(kick->RootKey, 47);
    EXPECT_EQ(font.Built.Samples[static_cast<std::size_t>(kick->SampleIndex)].Name, "Bass Drum New");
    EXPECT_EQ(font.Built.Samples[static_cast<std::size_t>(kick->SampleIndex)].FrameCount, 857693 - 855797);
    const Zone* closedHat = zone_at_key(*standard, 42);
    ASSERT_NE(closedHat, nullptr);
    EXPECT_EQ(closedHat->ExclusiveGroup, 1);

    for (const SampleInfo& s : font.Built.Samples) {
        EXPECT_GT(s.FrameCount, 0) << s.Name;
        EXPECT_LE(s.FileOffset + 2LL * s.FrameCount, 5969788LL) << s.Name;
    }
}

// This font's piano has a global preset zone (attenuation, reverb) and a
// global instrument zone (filter, attack, release) that every zone inherits.
TEST(Sf2RealFonts, FluidR3LoadsWithItsGlobalZonesApplied)
{
    if (!std::filesystem::exists(kFluidGM)) GTEST_SKIP() << kFluidGM << " is not installed";
    LoadedFont font = load_font(kFluidGM);
    ASSERT_TRUE(font.In.Ok);
    EXPECT_TRUE(font.In.Messages.empty());
    EXPECT_EQ(font.Built.Presets.size(), 189u);
    const Preset* piano = find_preset(font.Built, 0, 0);
    ASSERT_NE(piano, nullptr);
    EXPECT_EQ(piano->Name, "Yamaha Grand Piano");
    ASSERT_FALSE(piano->Zones.empty());
    const Zone& top = piano->Zones[0];
    EXPECT_EQ(top.LowKey, 105);
    EXPECT_EQ(top.HighKey, 108);
    EXPECT_EQ(top.LowVelocity, 121);
    EXPECT_EQ(top.HighVelocity, 127);
    EXPECT_EQ(top.RootKey, 108);
    // Expected values turn cents into ratios with 2^(cents / 1200) and allow a small tolerance.
    EXPECT_NEAR(top.Cutoff, std::exp2((12623 + 3638) / 1200.0), 1.0);
    EXPECT_NEAR(top.Volume, std::exp2(140 * -0.0385 / 6), 1e-4);
    EXPECT_NEAR(top.Release, std::exp2(316 / 1200.0), 1e-4);
    EXPECT_EQ(top.ReverbSend, 100);
    EXPECT_EQ(top.LoopMode, kLoopContinuous);
}

// ---------------------------------------------------------------------------
// The fuzzer's seed fonts are written from the fixtures here. With
// TK_WRITE_SF2_SEEDS set they are rewritten; otherwise they must still load.

std::map<std::string, Bytes> seed_fonts()
{
    std::map<std::string, Bytes> seeds;
    seeds["one-zone.sf2"] = test::sf2w::one_zone_font().bytes();

    Font pair;
    // L and R form a stereo pair, and Tail is played by a sample-mode-3 zone with offset
    // generators.
    pair.Samples = {{.Name = "L", .Frames = 64, .LoopStart = 8, .LoopEnd = 40, .Link = 1, .Type = 4},
                    {.Name = "R", .Frames = 64, .LoopStart = 8, .LoopEnd = 40, .Link = 0, .Type = 2},
                    {.Name = "Tail", .Frames = 64, .LoopStart = 4, .LoopEnd = 20}};
    // Pair starts with a global zone (loop, root 60, attenuation 20), and Unused is an instrument
    // that no preset plays.
    pair.Instruments = {{"Pair",
                         {{gen(54, 1), gen(58, 60), gen(48, 20)},
                          {keys(0, 63), gen(17, -500), sample(0)},
                          {keys(0, 63), gen(17, 500), sample(1)},
                          {keys(64, 127), gen(54, 3), gen(45, 0), gen(2, 1), gen(0, 3), gen(12, 0), sample(2)}}},
                        {"Unused", {{sample(2)}}}};
    // The Pair preset opens with a global zone of attenuation 10, and Kit sits in bank 128.
    pair.Presets = {{"Pair", 0, 0, {{gen(48, 10)}, {keys(0, 100), instrument(0)}}}, {"Kit", 0, 128, {{instrument(0)}}}};
    seeds["stereo-globals-release.sf2"] = pair.bytes();

    Chunks damaged = damage_base().chunks();
    // Cutting smpl to 64 bytes leaves both 1000-frame samples mostly outside the data.
    for (auto& s : {&damaged.smpl}) s->resize(64);
    // Pad's bag index becomes 2, the same as EOP's, so Pad has no zones and Lead's range takes
    // both bags.
    put_at(damaged.phdr, 1 * 38 + 24, 2, 2);
    seeds["damaged.sf2"] = test::sf2w::assemble(damaged);
    return seeds;
}

TEST(Sf2FuzzSeeds, CommittedSeedsLoad)
{
    const std::filesystem::path dir = std::filesystem::path(TK_SOURCE_DIR) / "fuzz" / "corpus" / "sf2";
    // With the variable set, the seeds are written first and then read back from disk like
    // committed ones.
    const bool write = std::getenv("TK_WRITE_SF2_SEEDS") != nullptr;
    if (!write && !std::filesystem::is_directory(dir)) GTEST_SKIP() << dir << " is not there";
    for (const auto& [name, bytes] : seed_fonts()) {
        SCOPED_TRACE(name);
        EXPECT_LE(bytes.size(), 8192u);
        if (write) {
            std::filesystem::create_directories(dir);
            std::ofstream(dir / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        std::unique_ptr<platform::FileSource> file = platform::FileSource::open(dir / name);
        ASSERT_TRUE(file);
        StagingSet set;
        ImportReport report;
        EXPECT_TRUE(import_sf2(*file, FormatType::SoundFont2, set, report));
        // Each seed must build at least one zone.
        EXPECT_GT(zone_count(build_all(set)), 0u);
    }
}

}  // namespace
}  // namespace tk
