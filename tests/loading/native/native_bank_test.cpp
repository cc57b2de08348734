/*
 * Round-trip tests for the native bank writer and reader. A small three-preset sound font made
 * with the fixture writer is loaded into an Instrument, changed, written with write_native_bank as
 * a descriptor ".bank" plus ".smpl" sample files, and read back through load_instrument_file or
 * read_native_bank. Zones are compared entry by entry through for_each_zone_param. Other tests
 * walk the raw chunk layout to see which entries were stored, or overwrite single fields to damage
 * it. Write faults injected with set_write_fault, and forked children killed mid-write, check that
 * an export either finishes whole or leaves no files under the bank's names.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/records.h"
#include "loading/audio/audio_fixture_writer.h"
#include "loading/instrument_loader.h"
#include "loading/native/native_bank_format.h"
#include "loading/native/native_bank_reader.h"
#include "loading/native/native_bank_writer.h"
#include "loading/sf2/sf2_fixture_writer.h"
#include "platform/files/byte_source.h"
#include "platform/files/output_file.h"
#include "support/recording_prompts.h"

namespace tk {
namespace {

namespace fs = std::filesystem;
using test::sf2w::Font;
using test::sf2w::gen;
using test::sf2w::instrument;
using test::sf2w::sample;

std::vector<std::uint8_t> file_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each parameter entry of a zone, in table order, for comparing two zones field by field.
struct ParamValues {
    std::vector<std::uint32_t> Values;
    // Each callback has the visitor's shape and ignores the parameter id. Values are widened to 32
    // bits: shorts go through uint16_t, so -1 becomes 0xFFFF rather than a sign-extended word, and
    // floats are stored by their bit pattern, so they compare exactly.
    void i32(std::uint32_t, int v) { Values.push_back(static_cast<std::uint32_t>(v)); }
    void i16(std::uint32_t, short v) { Values.push_back(static_cast<std::uint16_t>(v)); }
    void pair(std::uint32_t, short a, short b) { i16(0, a), i16(0, b); }
    void f32(std::uint32_t, float v) { Values.push_back(native::f32_bits(v)); }
    void cutoff(std::uint32_t, float v) { f32(0, v); }
    // Pan adds two entries, the exact float bits and then the rounded short, so both the exact and
    // the rounded pan must survive.
    void pan(std::uint32_t, float exact, short p) { f32(0, exact), i16(0, p); }
};
// Two zones give equal vectors only when every entry in the parameter table matches in value and
// order.
std::vector<std::uint32_t> params_of(const Zone& z)
{
    ParamValues v;
    native::for_each_zone_param(z, v);
    return v.Values;
}

class NativeBank : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Loads through the same entry point as a user. With all set, every preset is loaded;
    // otherwise only the preset at PresetIndex is. Prompts are recorded, not shown.
    Instrument load(const std::string& file, int preset = 0, bool all = true)
    {
        Instrument in;
        in.FilePath = file;
        load_instrument_file(in, LoadRequest{.PresetIndex = preset, .AllPresets = all}, prompts);
        return in;
    }
    // Three presets, each playing a sample of its own, and a stereo pair in the third.
    Instrument three_preset_font()
    {
        Font f;
        for (const char* name : {"One", "Two", "Left", "Right"}) f.Samples.push_back({.Name = name});
        // Samples 2 and 3 name each other as links; the loader joins them into one sample with
        // TwoStreams set, which the stereo test relies on.
        f.Samples[2].Link = 3, f.Samples[2].Type = 4;
        f.Samples[3].Link = 2, f.Samples[3].Type = 2;
        f.Instruments.push_back({"I1", {{sample(0)}}});
        f.Instruments.push_back({"I2", {{gen(8, 6000), sample(1)}}});
        f.Instruments.push_back({"I3", {{gen(17, -500), sample(2)}, {gen(17, 500), sample(3)}}});
        // Builds the names "P1" to "P3" by adding the index to '1', and gives program numbers 0 to
        // 2, which the preset listing test reads back.
        for (std::uint16_t p = 0; p < 3; ++p) {
            std::string name = "P";
            name += static_cast<char>('1' + p);
            f.Presets.push_back({name, p, 0, {{instrument(p)}}});
        }
        // Each test starts from what the loader makes of the font file, not from hand-built
        // records.
        test::write_file(dir / "three.sf2", f.bytes());
        return load(path("three.sf2"));
    }

    // Scratch folder for this fixture, where every bank and sample file of a test is written.
    test::AudioScratchDir dir{"native_bank"};
    test::RecordingPrompts prompts;
};

TEST_F(NativeBank, EveryZoneFieldAndConditionComesBack)
{
    Instrument source = three_preset_font();
    Zone& z = source.Presets[0].Zones[0];
    // Each table field away from its default, including the values that
    // equal a default elsewhere (vibrato 5 Hz, volume 0).
    z.SampleOffset = 7, z.SampleEndFrame = 90, z.KeyFadeIn = 3, z.KeyFadeOut = 4, z.VelocityFadeIn = 5;
    z.VelocityFadeOut = 6, z.LfoToPitch = -7, z.VibratoToPitch = 8, z.FilterEnvToPitch = 9, z.Cutoff = 1234.5f;
    z.Resonance = 3.5f, z.LfoToFilter = 0.5f, z.FilterEnvRatio = 2, z.LfoToVolume = 0.25f, z.ChorusSend = 10;
    z.ReverbSend = 11, z.PanExact = -123.5f, z.Pan = -124, z.LfoDelay = 0.1f, z.LfoRate = 4, z.VibratoDelay = 0.2f;
    z.VibratoRate = 5, z.FilterEnvDelay = 0.3f, z.FilterAttack = 0.4f, z.FilterHold = 0.5f, z.FilterDecay = 0.6f;
    z.FilterSustain = 0.7f, z.FilterRelease = 0.8f, z.AmpDelay = 0.9f, z.Attack = 1, z.Hold = 1.1f, z.Decay = 1.2f;
    z.Sustain = 0.3f, z.Release = 1.3f, z.Volume = 0, z.CoarseTune = -2, z.FineTune = 12.5f, z.KeyTrack = 0;
    z.KeyFadeInvert = 1, z.VelocityFadeInvert = 1, z.RoundRobinLength = 2, z.ExclusiveGroup = 200, z.LoopMode = 4;
    z.ZoneLoopStart = 11, z.ZoneLoopEnd = 77, z.RootKey = 72, z.LowVelocity = 10, z.HighVelocity = 100;
    z.ConditionCount = 3;
    // The third condition is written field by field, with type 7 first.
    z.Conditions[0] = {kCondRoundRobin, 0, 127, 1};
    z.Conditions[1] = {kCondKeyswitch, 24, 26};
    z.Conditions[2] = {7, 0, 127, 0, 0, 0, 64, 0, 0, 1};
    ASSERT_TRUE(write_native_bank(source, path("every.bank")).Written);

    const Instrument back = load(path("every.bank"));
    ASSERT_EQ(back.Presets.size(), 3u);
    const Preset& p = back.Presets[0];
    const Zone& r = p.Zones.at(0);
    // Every parameter table entry comes back bit for bit, float fields included.
    EXPECT_EQ(params_of(r), params_of(z));
    EXPECT_EQ(std::vector<short>({r.ExclusiveGroup, r.LoopMode, r.RootKey, r.LowVelocity, r.HighVelocity}),
              std::vector<short>({200, 4, 72, 10, 100}));
    EXPECT_EQ(r.ZoneLoopStart, 11);
    EXPECT_EQ(r.ZoneLoopEnd, 77);
    ASSERT_EQ(r.ConditionCount, 3);
    // The three condition records come back byte for byte.
    EXPECT_EQ(std::memcmp(r.Conditions, z.Conditions, sizeof(ZoneCondition) * 3), 0);
    // The reader derives state from the conditions: the round-robin one sets RoundRobinPosition,
    // the keyswitch one sets the keyswitch range and the preset's HasKeyswitches, and the type-7
    // one marks crossfade controller 7.
    EXPECT_EQ(r.RoundRobinPosition, 1);  // from the round-robin condition
    EXPECT_EQ(r.KeyswitchLow, 24);
    EXPECT_EQ(r.KeyswitchHigh, 26);
    EXPECT_EQ(p.HasKeyswitches, 1);
    EXPECT_EQ(p.CrossfadeControllers[7], 1);
    EXPECT_EQ(back.Presets[2].Name, "P3");
    EXPECT_EQ(back.Samples[0].Name, "One");
}

// Both are copied as they are; a single preset keeps no link to a sample it did not load.
TEST_F(NativeBank, GroupAttributeAndStereoLinkComeBack)
{
    Instrument source = three_preset_font();
    // Links set by hand on two samples, not on a real stereo pair, to show the values are written
    // exactly as they stand.
    source.Samples[0].StereoLink = 2;
    source.Samples[1].StereoLink = 1;
    source.Presets[2].GroupLabels = {{1, "Layer", 0x5A}};
    source.Presets[2].Zones[0].GroupNumber = 1;
    ASSERT_TRUE(write_native_bank(source, path("linked.bank")).Written);

    const Instrument back = load(path("linked.bank"));
    ASSERT_GE(back.Samples.size(), 2u);
    EXPECT_EQ(back.Samples[0].StereoLink, 2);
    EXPECT_EQ(back.Samples[1].StereoLink, 1);
    ASSERT_EQ(back.Presets[2].GroupLabels.size(), 1u);
    EXPECT_EQ(back.Presets[2].GroupLabels[0].Attribute, 0x5A);
    EXPECT_EQ(back.Presets[2].GroupLabels[0].Text, "Layer");

    // Loading only preset 1 brings in just its sample "Two", and its link is cleared because the
    // sample it named was not loaded.
    const Instrument single = load(path("linked.bank"), 1, false);
    ASSERT_EQ(single.Samples.size(), 1u);
    EXPECT_EQ(single.Samples[0].StereoLink, 0);
}

TEST_F(NativeBank, DefaultsWriteNoEntryAndKeyTrackZeroDoes)
{
    Instrument source = three_preset_font();
    source.Presets[0].Zones[0].KeyTrack = 0;
    // 19999.8 is stored rounded, and it rounds to the default cutoff, so no entry is expected for
    // it.
    source.Presets[1].Zones[0].Cutoff = 19999.8f;  // rounds to the default
    ASSERT_TRUE(write_native_bank(source, path("d.bank")).Written);
    const std::vector<std::uint8_t> bytes = file_bytes(dir / "d.bank");
    std::vector<std::vector<native::ZoneParam>> zones;
    // Walks the chunks after the header: each has a 4-byte id and a u32 payload size at +4, so the
    // next chunk starts at at + 8 + size. In a "[ZN]" chunk the u32 at +8 is the entry count, and
    // the 8-byte id/value pairs start at +32.
    for (std::size_t at = native::kHeaderBytes; at + 8 <= bytes.size();) {
        const std::uint32_t size = native::get_u32(&bytes[at + 4]);
        if (std::memcmp(&bytes[at], "[ZN]", 4) == 0) {
            auto& entries = zones.emplace_back();
            for (std::uint32_t i = 0; i < native::get_u32(&bytes[at + 8]); ++i)
                entries.push_back({native::get_u32(&bytes[at + 32 + 8 * i]), native::get_u32(&bytes[at + 36 + 8 * i])});
        }
        at += 8 + size;
    }
    ASSERT_EQ(zones.size(), 3u);
    // With key tracking set to 0, the first zone stores one entry: id 56 with value 0. Every other
    // field equals its default and stores nothing.
    ASSERT_EQ(zones[0].size(), 1u);  // only key tracking differs from a fresh zone
    EXPECT_EQ(zones[0][0].Id, 56u);
    EXPECT_EQ(zones[0][0].Value, 0u);
    // The second zone stores no entry with id 8, the id this check takes as the cutoff.
    for (const native::ZoneParam& entry : zones[1]) EXPECT_NE(entry.Id, 8u);
}

TEST_F(NativeBank, SecondExportIsNumberedAndLongNamesGetLongerHeaders)
{
    Instrument source = three_preset_font();
    source.Samples[0].Name = std::string(130, 'n');
    const NativeWriteResult first = write_native_bank(source, path("X.bank"));
    // The second export to the same name finds "X.bank" taken and writes "X(1).bank", with its
    // sample file "X(1).smpl" beside it, and sets source.ArchivePath to the new descriptor.
    const NativeWriteResult second = write_native_bank(source, path("X.bank"));
    ASSERT_TRUE(first.Written && second.Written);
    EXPECT_EQ(first.DescriptorPath, path("X.bank"));
    EXPECT_EQ(second.DescriptorPath, path("X(1).bank"));
    EXPECT_EQ(source.ArchivePath, path("X(1).bank"));
    EXPECT_TRUE(fs::exists(dir / "X(1).smpl"));
    // The base name loses its folder and extension and its outer spaces, and ':', '*' and '?'
    // become '#': " Bad:na*me? " gives "Bad#na#me#".
    EXPECT_EQ(native_base_name("/a/ Bad:na*me? .bank"), "Bad#na#me#");

    const std::vector<std::uint8_t> samples = file_bytes(dir / "X.smpl");
    ASSERT_GT(samples.size(), 256u);
    EXPECT_EQ(std::string(samples.begin() + 128, samples.begin() + 132), "SMPD");
    // A 130-character sample name makes the header length field at offset 136 read 256. The u32 at
    // offset 4 holds the file size minus 8.
    EXPECT_EQ(native::get_u32(&samples[136]), 256u);  // header length for a 130-character name
    EXPECT_EQ(native::get_u32(&samples[4]), samples.size() - 8);
}

// Every numbered name up to 999 taken: the next number, never one of the banks there.
TEST_F(NativeBank, NumberingGoesOnPastTheLastTakenName)
{
    Instrument source = three_preset_font();
    ASSERT_TRUE(write_native_bank(source, path("X.bank")).Written);
    // Fills every numbered name from 1 to 999 with the 4-byte text "kept". The next export must
    // pick 1000 and leave the X(999) file at its 4 bytes.
    for (int n = 1; n <= 999; ++n) std::ofstream(dir / ("X(" + std::to_string(n) + ").bank")) << "kept";
    const NativeWriteResult written = write_native_bank(source, path("X.bank"));
    ASSERT_TRUE(written.Written) << written.Problem;
    EXPECT_EQ(written.DescriptorPath, path("X(1000).bank"));
    EXPECT_EQ(fs::file_size(dir / "X(999).bank"), 4u);
}

TEST_F(NativeBank, OnePresetLoadsOnlyItsSamples)
{
    Instrument source = three_preset_font();
    ASSERT_TRUE(write_native_bank(source, path("t.bank")).Written);
    // A single preset keeps only the samples it uses, renumbered from 0, and SinglePresetFromBank
    // records which preset of the bank it was.
    const Instrument second = load(path("t.bank"), 1, false);
    ASSERT_EQ(second.Presets.size(), 1u);
    EXPECT_EQ(second.Presets[0].Name, "P2");
    EXPECT_EQ(second.SinglePresetFromBank, 1);
    ASSERT_EQ(second.Samples.size(), 1u);
    EXPECT_EQ(second.Samples[0].Name, "Two");
    EXPECT_EQ(second.Presets[0].Zones[0].SampleIndex, 0);
    // Preset 3 does not exist, so nothing is loaded and no error is raised.
    EXPECT_TRUE(load(path("t.bank"), 3, false).Presets.empty());

    auto file = platform::FileSource::open(path("t.bank"));
    // Listing reads only the names and program numbers of the presets, without loading the
    // samples.
    const PresetList listed = list_presets(*file, FormatType::NativeBank);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[2].Name, "P3");
    EXPECT_EQ(listed[2].Program, 2);
}

TEST_F(NativeBank, LeftRightPairBecomesOneInterleavedStereoSample)
{
    Instrument source = three_preset_font();
    const SampleInfo& pair = source.Samples.at(static_cast<std::size_t>(source.Presets[2].Zones.at(0).SampleIndex));
    ASSERT_EQ(pair.TwoStreams, 1);
    ASSERT_TRUE(write_native_bank(source, path("pair.bank")).Written);
    const Instrument back = load(path("pair.bank"));
    // After the round trip, the joined left/right pair is one sample with two interleaved
    // channels, no longer two streams.
    const SampleInfo& stereo = back.Samples.at(static_cast<std::size_t>(back.Presets[2].Zones.at(0).SampleIndex));
    EXPECT_EQ(stereo.TwoStreams, 0);
    EXPECT_EQ(stereo.Channels, 2);
    ASSERT_EQ(stereo.FrameCount, pair.FrameCount);
    const auto* left = reinterpret_cast<const std::int16_t*>(pair.Data);
    const auto* right = reinterpret_cast<const std::int16_t*>(pair.Data2);
    const auto* both = reinterpret_cast<const std::int16_t*>(stereo.Data);
    // In frame f, the left value sits at 2f and the right value at 2f + 1.
    for (int f = 1; f < pair.FrameCount; ++f) {
        ASSERT_EQ(both[2 * f], left[f]) << f;
        ASSERT_EQ(both[2 * f + 1], right[f]) << f;
    }
}

TEST_F(NativeBank, UnwritableTargetFailsWithTheReasonAndLeavesNoFile)
{
    Instrument source = three_preset_font();
    const NativeWriteResult result = write_native_bank(source, path("none/x.bank"));
    EXPECT_FALSE(result.Written);
    // The problem names the ".smpl" path, so the sample file is created before the descriptor. It
    // ends with the system error text, and ArchivePath stays empty on failure.
    EXPECT_EQ(result.Problem, "cannot create " + path("none/x.smpl") + ": No such file or directory");
    EXPECT_TRUE(source.ArchivePath.empty());
}

// Sorted names that do not start with '.', so the before/after comparison sees only finished
// files. Hidden temporaries are caught by the separate total count.
std::vector<std::string> visible_names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (!entry.path().filename().string().starts_with(".")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A full disk at any write of a conversion spread over sample files leaves nothing, and a
// kill at any write leaves no bank or sample file under its name; the next conversion
// clears what the killed ones left and writes the whole bank.
TEST_F(NativeBank, CutShortOrKilledAtAnyWriteLeavesNoBank)
{
    Instrument source = three_preset_font();
    const std::vector<std::string> before = visible_names(dir.path());
    NativeWriteOptions spread;
    // A 512-byte limit spreads the samples over several sample files, so the fault loop covers
    // writes to many files.
    spread.SampleFileLimit = 512;
    int steps = 0;
    // Fails write step 1, then 2, and so on, until a run finishes with no fault reached. That run
    // gives the number of write steps as failing - 1.
    for (int failing = 1; failing < 200; ++failing) {
        int step = 0;
        platform::set_write_fault([&](platform::WriteStep) { return ++step == failing ? ENOSPC : 0; });
        const NativeWriteResult result = write_native_bank(source, path("cut.bank"), nullptr, spread);
        // The hook is cleared before the checks, so the directory listings below are never failed.
        platform::set_write_fault({});
        if (result.Written) {
            steps = failing - 1;
            break;
        }
        EXPECT_NE(result.Problem.find(": No space left on device"), std::string::npos) << failing;
        EXPECT_EQ(visible_names(dir.path()), before) << failing;
        // Counts hidden entries too, so a temporary left behind by the failed write makes this
        // fail.
        ASSERT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator())),
                  before.size())
            << "a temporary is left after write " << failing;
        source.ArchivePath.clear();
    }
    ASSERT_GT(steps, 8);  // several sample files, each with several writes
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().starts_with("cut")) fs::remove(entry.path());

    // Killed at each write, flush and rename, also between the renames that end it: what
    // is left, the next conversion into the folder clears before it writes.
    int betweenRenames = 0;
    // Each child is killed, by exiting with 9, at the killed-th write step. A child that exits
    // with 0 wrote everything and ends the loop.
    for (int killed = 1;; ++killed) {
        const pid_t child = ::fork();
        if (child == 0) {
            int step = 0;
            platform::set_write_fault([&](platform::WriteStep) {
                if (++step == killed) ::_exit(9);
                return 0;
            });
            write_native_bank(source, path("cut.bank"), nullptr, spread);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WEXITSTATUS(status) == 0) break;
        ASSERT_EQ(WEXITSTATUS(status), 9) << killed;
        // Visible files left after the kill show that it fell between the final renames, after
        // some sample files already had their names.
        if (visible_names(dir.path()) != before) ++betweenRenames;
        // Clearing stale temporaries must also remove what was renamed before the kill, bringing
        // the folder back to its starting state.
        platform::remove_stale_temporaries(dir.path().string());
        EXPECT_EQ(visible_names(dir.path()), before) << killed;
    }
    EXPECT_GT(betweenRenames, 1) << "sample files renamed before the kill";
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().starts_with("cut")) fs::remove(entry.path());
    const NativeWriteResult whole = write_native_bank(source, path("cut.bank"), nullptr, spread);
    ASSERT_TRUE(whole.Written) << whole.Problem;
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
        ++files;
    }
    // Adds exactly one descriptor plus the number of sample files the result reports, and no
    // dot-named temporaries remain.
    EXPECT_EQ(files, before.size() + 1 + static_cast<std::size_t>(whole.SampleFiles));
    EXPECT_EQ(load(path("cut.bank")).Presets.size(), 3u);
}

// A descriptor shorter than its header says is refused, not loaded in part.
TEST_F(NativeBank, TruncatedDescriptorIsRefused)
{
    Instrument source = three_preset_font();
    ASSERT_TRUE(write_native_bank(source, path("whole.bank")).Written);
    std::vector<std::uint8_t> bytes = file_bytes(dir / "whole.bank");
    const std::size_t whole = bytes.size();
    // The descriptor header records the whole size, so cutting 20 bytes makes the reader refuse
    // the file. The refusal text gives the bytes present and the bytes expected.
    bytes.resize(whole - 20);
    platform::MemorySource file(bytes);
    Instrument in;
    ImportReport report;
    EXPECT_EQ(read_native_bank(file, path("whole.bank"), in, -1, report), 0);
    EXPECT_TRUE(in.Presets.empty());
    ASSERT_TRUE(report.refused());
    EXPECT_EQ(report.refusal().Text,
              "incomplete file: " + std::to_string(whole - 20) + " of " + std::to_string(whole) + " bytes");
    EXPECT_TRUE(list_native_presets(file, false).empty());
}

// Every committed fuzz seed, the inputs that once crashed the reader among them, reads
// without fault whichever preset is asked for.
TEST_F(NativeBank, FuzzSeedsReadCleanly)
{
    int seeds = 0;
    // Each seed is listed, then read as the whole bank (-1), as preset 0 and as preset 1. The
    // checks are that nothing faults and that no zone reports more conditions than a zone can
    // hold.
    for (const auto& entry : fs::directory_iterator(fs::path(TK_SOURCE_DIR) / "fuzz/corpus/native_bank")) {
        const std::vector<std::uint8_t> bytes = file_bytes(entry.path());
        platform::MemorySource file(bytes);
        (void)list_native_presets(file, true);
        for (int preset : {-1, 0, 1}) {
            Instrument in;
            ImportReport report;
            read_native_bank(file, entry.path().string(), in, preset, report);
            for (const Preset& p : in.Presets)
                for (const Zone& z : p.Zones) EXPECT_LE(z.ConditionCount, kMaxZoneConditions) << entry.path();
        }
        ++seeds;
    }
    // Guards against an empty or missing corpus folder, which would make the loop pass without
    // testing anything.
    EXPECT_GE(seeds, 4);
}

// A valid bank with one defect each; none may crash or load records beyond the data.
TEST_F(NativeBank, DamagedDescriptorsLoadWhatIsIntact)
{
    Instrument source = three_preset_font();
    source.Presets[0].Zones[0].ConditionCount = 1;
    ASSERT_TRUE(write_native_bank(source, path("good.bank")).Written);
    const std::vector<std::uint8_t> good = file_bytes(dir / "good.bank");
    // Offset of the first chunk with the given id, or good.size() if there is none.
    auto find = [&good](const char* id) {
        for (std::size_t at = native::kHeaderBytes; at + 8 <= good.size(); at += 8 + native::get_u32(&good[at + 4]))
            if (std::memcmp(&good[at], id, 4) == 0) return at;
        return good.size();
    };
    struct Damage {
        const char* Name;
        std::size_t At;
        std::uint32_t Value;
        std::size_t ExpectedPresets;
    };
    // Each damage overwrites one u32. Oversized counts and sizes are ignored and all 3 presets
    // load; a header count of 1 loads 1 preset; a zone size past the end loads only the first
    // preset. Damage to the first chunk size or to the bank marks refuses the whole file.
    const std::vector<Damage> damages = {
        {"huge-preset-count", native::kHeaderPresetCount, 0xFFFFFFFF, 3},
        {"fewer-presets-in-header", native::kHeaderPresetCount, 1, 1},
        {"huge-sample-count", native::kHeaderSampleCount, 0xFFFFFFFF, 3},
        {"chunk-past-end", find("[ZN]") + 4, 0x7FFFFFF0, 1},
        {"zone-claims-many-parameters", find("[ZN]") + 8, 0xFFFFFFFF, 3},
        {"zone-names-no-sample", find("[ZN]") + 12, 0xFFFFFFFF, 3},
        {"conditions-entry-size-zero", find("DIMS") + 8, 0, 3},
        {"conditions-entry-size-huge", find("DIMS") + 8, 0xFFFFFFFF, 3},
        {"sample-bits-unknown", find("[SL]") + 9, 7, 3},
        {"sample-offset-huge", find("[SL]") + 16, 0xFFFFFFFF, 3},
        {"first-chunk-past-end", 16, 0xFFFFFFF0, 0},
        {"no-bank-marks", 12, 0, 0},
    };
    for (const Damage& d : damages) {
        std::vector<std::uint8_t> bytes = good;
        native::put_u32(&bytes[d.At], d.Value);
        platform::MemorySource file(bytes);
        Instrument in;
        ImportReport report;
        read_native_bank(file, path("good.bank"), in, -1, report);
        EXPECT_EQ(in.Presets.size(), d.ExpectedPresets) << d.Name;
        // The font has four samples, so no damage may make the reader invent more, and every
        // loaded sample must have 1 or 2 channels.
        EXPECT_LE(in.Samples.size(), 4u) << d.Name;
        for (const SampleInfo& s : in.Samples) EXPECT_TRUE(s.Channels == 1 || s.Channels == 2) << d.Name;
        // A report is refused exactly when no preset was loaded.
        EXPECT_EQ(in.Presets.empty(), report.refused()) << d.Name;
    }
}

// Conditions whose zone record was not read (renamed here) follow an unread or a later
// preset: they belong to no zone that was loaded, and must not land on an earlier one.
TEST_F(NativeBank, ConditionsWithoutTheirZoneAreIgnored)
{
    Instrument source = three_preset_font();
    source.Presets[0].Zones[0].ConditionCount = 1;
    source.Presets[0].Zones[0].Conditions[0] = {kCondRoundRobin, 0, 127, 1};
    source.Presets[1].Zones[0].ConditionCount = 1;
    source.Presets[1].Zones[0].Conditions[0] = {kCondKeyswitch, 30, 31};
    ASSERT_TRUE(write_native_bank(source, path("conditions.bank")).Written);
    std::vector<std::uint8_t> bytes = file_bytes(dir / "conditions.bank");
    std::vector<std::size_t> zones;
    for (std::size_t at = native::kHeaderBytes; at + 8 <= bytes.size(); at += 8 + native::get_u32(&bytes[at + 4]))
        if (std::memcmp(&bytes[at], "[ZN]", 4) == 0) zones.push_back(at);
    ASSERT_EQ(zones.size(), 3u);  // the stereo pair of the third preset is one zone
    // Renaming the id makes the reader skip the second preset's zone, so the keyswitch condition
    // stored after it has no zone to attach to.
    std::memcpy(&bytes[zones[1]], "[zn]", 4);  // the zone of the second preset

    // Read as the whole bank, as the first preset only, and as the third preset only.
    for (int preset : {-1, 0, 2}) {
        platform::MemorySource file(bytes);
        Instrument in;
        ImportReport report;
        ASSERT_GT(read_native_bank(file, path("conditions.bank"), in, preset, report), 0) << preset;
        for (const Preset& p : in.Presets) {
            EXPECT_EQ(p.HasKeyswitches, 0) << preset;
            for (const Zone& z : p.Zones) EXPECT_NE(z.KeyswitchLow, 30) << preset;
        }
        // When the first preset is loaded, its own round-robin condition must still be attached to
        // its zone.
        if (preset <= 0) {
            EXPECT_EQ(in.Presets[0].Zones.at(0).ConditionCount, 1) << preset;
        }
    }
}

}  // namespace
}  // namespace tk
