/*
 * Tests load_single_file, which turns one WAV or AIFF file into an instrument with one preset, one
 * zone and one sample, and add_sample_to_key, which drops a file onto a key of a part's
 * instrument. Files are built byte by byte with the fixture writer or made by sox and
 * sndfile-convert at run time. The SingleFile fixture gives each test its own scratch folder and a
 * RecordingPrompts that captures every message the loader shows. Results are 1 for a load, 0 for a
 * refusal that empties the target with one message, and -1 for a file that cannot be opened, which
 * changes nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "loading/audio/audio_fixture_writer.h"
#include "loading/audio/audio_tool_files.h"
#include "loading/audio/single_file_instrument.h"
#include "support/engine_fixtures.h"
#include "support/recording_prompts.h"

namespace tk {
namespace {

using test::AudioFileBytes;
using test::Bytes;

// Repeats every 100 frames over -0.5 to 0.49, offset 31 steps per channel: frame 3 on channel 1
// gives (21 + 31) % 100 / 100 - 0.5 = 0.02.
double ramp(int frame, int channel) { return ((frame * 7 + channel * 31) % 100) / 100.0 - 0.5; }

// What the reader decodes from ramp after 16-bit storage: rounded at 32767, read back over 32768,
// so -0.5 is stored as -16384 and decodes to -0.5.
double stored16(int frame, int channel)
{
    return static_cast<double>(std::lround(ramp(frame, channel) * 32767.0)) / 32768.0;
}

Bytes wav16(int frames, int channels = 1) { return test::pcm16_le(frames, channels, ramp); }

// fmt, then the optional smpl chunk, then data; this order fixes the data offset checked below.
Bytes wav_file(int frames, int channels = 1, const Bytes& smpl = {})
{
    AudioFileBytes file = AudioFileBytes::wav();
    file.chunk("fmt ", test::wav_fmt(1, channels, 44100, 16));
    if (!smpl.empty()) file.chunk("smpl", smpl);
    return file.chunk("data", wav16(frames, channels)).finish();
}

class SingleFile : public ::testing::Test {
protected:
    test::AudioScratchDir dir{"single_file"};
    test::RecordingPrompts prompts;

    // Returns the full path, which the expected messages embed.
    std::string write(const std::string& name, const Bytes& bytes)
    {
        auto path = dir / name;
        test::write_file(path, bytes);
        return path.string();
    }
    int load(Instrument& target, const std::string& path, bool loadData = true)
    {
        // load_single_file takes the file from FilePath, so it is set before each call.
        target.FilePath = path;
        return load_single_file(target, 0, loadData, prompts);
    }
};

TEST_F(SingleFile, BuildsOnePresetOneZoneOneSample)
{
    // The name carries F#2; the smpl chunk loops frames 10 to 79 with unity note 72.
    std::string path = write("Piano_F#2_soft.wav", wav_file(100, 2, test::wav_smpl(1, 10, 79, 72)));
    Instrument instrument;
    instrument.BankMode = 1;
    instrument.WaveRoot = 5;
    // Without data the sample is described but Data stays null.
    ASSERT_EQ(load(instrument, path, false), 1);
    EXPECT_TRUE(prompts.Messages.empty());

    // Both were set beforehand, so these show the load resets them.
    EXPECT_EQ(instrument.WaveRoot, 0);
    EXPECT_EQ(instrument.BankMode, 0);
    ASSERT_EQ(instrument.Presets.size(), 1u);
    const Preset& preset = instrument.Presets[0];
    EXPECT_EQ(preset.Name, "Piano_F#2_soft.wav");
    ASSERT_EQ(preset.Zones.size(), 1u);
    const Zone& z = preset.Zones[0];
    EXPECT_EQ(z.SampleIndex, 0);
    // F#2 maps to 54, which places C3 at 60.
    EXPECT_EQ(z.RootKey, 54) << "from the name; the smpl unity note 72 is not used";
    EXPECT_EQ(z.LowKey, 0);
    EXPECT_EQ(z.HighKey, 127);
    EXPECT_EQ(z.LowVelocity, 0);
    EXPECT_EQ(z.HighVelocity, 127);
    EXPECT_EQ(z.KeyTrack, 100);
    EXPECT_EQ(z.Volume, 1.0f);
    EXPECT_EQ(z.Sustain, 1.0f);
    EXPECT_EQ(z.FilterSustain, 1.0f);
    EXPECT_EQ(z.Cutoff, 20000.0f);
    EXPECT_EQ(z.FilterEnvRatio, 1.0f);
    EXPECT_EQ(z.LfoToFilter, 1.0f);
    EXPECT_EQ(z.LfoToVolume, 1.0f);
    EXPECT_EQ(z.Release, 0.1f);
    EXPECT_EQ(z.LoopMode, kLoopContinuous);

    ASSERT_EQ(instrument.Samples.size(), 1u);
    const SampleInfo& s = instrument.Samples[0];
    EXPECT_EQ(s.Channels, 2);
    EXPECT_EQ(s.Bits, 16);
    EXPECT_EQ(s.BigEndian, 0);
    EXPECT_EQ(s.SampleRate, 44100.0f);
    // 12 bytes of RIFF header, a 24-byte fmt chunk and a 68-byte smpl chunk put the data header at
    // 104, so samples start at 112.
    EXPECT_EQ(s.FileOffset, 112);
    EXPECT_EQ(s.FrameCount, 100);
    EXPECT_EQ(s.HasLoop, 1);
    EXPECT_EQ(s.LoopStart, 10);
    // The smpl end frame 79 is inclusive; LoopEnd is one past it.
    EXPECT_EQ(s.LoopEnd, 80);
    EXPECT_EQ(s.Path, path);
    EXPECT_EQ(s.Name, "Piano_F#2_soft.wav");
    EXPECT_EQ(s.External, 1);
    EXPECT_EQ(s.Data, nullptr) << "frames are read only when asked";
}

TEST_F(SingleFile, RootKeyComesFromTheNameOnly)
{
    struct Case {
        const char* Name;
        int RootKey;
    } cases[] = {
        {"Bass_A-1_.wav", 21}, {"Bass A-2.aif", 60}, {"C3 Piano.wav", 60}, {"Kick_C1_.wav", 36}, {"kick.wav", 60}};
    for (const auto& c : cases) {
        Instrument instrument;
        ASSERT_EQ(load(instrument, write(c.Name, wav_file(50)), false), 1) << c.Name;
        EXPECT_EQ(instrument.Presets[0].Zones[0].RootKey, c.RootKey) << c.Name;
        // Without a smpl chunk there is no loop, so LoopMode stays 0 rather than kLoopContinuous.
        EXPECT_EQ(instrument.Presets[0].Zones[0].LoopMode, 0) << "no loop, no loop mode";
    }
}

TEST_F(SingleFile, FloatSamplesCarryTheFloatCodes)
{
    for (int bits : {32, 64}) {
        // 40 mono frames of 4 or 8 zero bytes each.
        Bytes frames(static_cast<std::size_t>(bits / 8 * 40), 0);
        Instrument instrument;
        std::string path =
            write("float" + std::to_string(bits) + ".wav",
                  AudioFileBytes::wav().chunk("fmt ", test::wav_fmt(3, 1, 44100, bits)).chunk("data", frames).finish());
        ASSERT_EQ(load(instrument, path, false), 1);
        // 32-bit float is reported as 33 to tell it from 32-bit integer; 64-bit float stays 64.
        EXPECT_EQ(instrument.Samples[0].Bits, bits == 32 ? 33 : 64);
        EXPECT_EQ(instrument.Samples[0].FrameCount, 40);
    }
}

TEST_F(SingleFile, AFileThatCannotBeOpenedChangesNothing)
{
    Instrument instrument;
    instrument.Presets.resize(3);
    instrument.Samples.resize(2);
    instrument.BankMode = 1;
    // Both a missing file and a folder give -1 with no message and no change to the target.
    EXPECT_EQ(load(instrument, (dir / "missing.wav").string()), -1);
    EXPECT_EQ(load(instrument, dir.path().string()), -1) << "a folder";
    EXPECT_EQ(instrument.Presets.size(), 3u);
    EXPECT_EQ(instrument.Samples.size(), 2u);
    EXPECT_EQ(instrument.BankMode, 1);
    EXPECT_TRUE(prompts.Messages.empty());
}

TEST_F(SingleFile, ARefusedFileEmptiesTheTargetAndSaysWhyInOneLine)
{
    std::string path =
        write("adpcm.wav",
              AudioFileBytes::wav().chunk("fmt ", test::wav_fmt(2, 1, 44100, 4)).chunk("data", Bytes(64, 0)).finish());
    Instrument instrument;
    instrument.Presets.resize(3);
    instrument.Samples.resize(2);
    instrument.BankMode = 1;
    // Unlike -1, a refusal clears presets, samples and BankMode.
    EXPECT_EQ(load(instrument, path), 0);
    EXPECT_TRUE(instrument.Presets.empty());
    EXPECT_TRUE(instrument.Samples.empty());
    EXPECT_EQ(instrument.BankMode, 0);
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0],
              "Tonekeeper: " + path + ": WAV format tag 0x0002 is not supported (only integer PCM and IEEE float are)");
}

TEST_F(SingleFile, MoreThanTwoChannelsShowsTheMultichannelWarning)
{
    // Each pass overwrites quad.wav and clears the messages, so every channel count must produce
    // its own single message.
    for (int channels : {3, 4, 8}) {
        prompts.Messages.clear();
        std::string path = write("quad.wav", wav_file(64, channels));
        Instrument instrument;
        EXPECT_EQ(load(instrument, path), 0);
        EXPECT_TRUE(instrument.Samples.empty());
        ASSERT_EQ(prompts.Messages.size(), 1u);
        // The box's own words, on one line after the file like every other refusal.
        EXPECT_EQ(prompts.Messages[0], "Tonekeeper: " + path + ": Multichannel files not supported yet.");
    }
}

// A message box runs a nested message loop, from which the user may start
// another single-file load; it is turned away until the first is done.
class ReentrantPrompts final : public platform::UserPrompts {
public:
    // Runs while the outer load shows its message: it starts a second load of OtherPath with
    // separate prompts and records the result.
    platform::PromptAnswer message(const std::string&, const std::string&, platform::MessageKind) override
    {
        Instrument other;
        other.FilePath = OtherPath;
        test::RecordingPrompts inner;
        NestedResults.push_back(load_single_file(other, 0, false, inner));
        return platform::PromptAnswer::Ok;
    }
    std::string choose_folder(const std::string&, const std::string&) override { return {}; }
    std::string choose_file(const std::string&, const std::string&, const std::string&) override { return {}; }
    void progress(int) override {}
    void pump_messages(int) override {}

    std::string OtherPath;
    std::vector<int> NestedResults;
};

TEST_F(SingleFile, ASecondLoadWhileOneRunsIsTurnedAway)
{
    ReentrantPrompts reentrant;
    reentrant.OtherPath = write("good.wav", wav_file(64));
    Instrument instrument;
    instrument.FilePath = write("quad.wav", wav_file(64, 4));
    // quad.wav is refused, so the outer load shows a message; the nested load of good.wav, which
    // loads on its own, returns 0 because the outer one is still running.
    EXPECT_EQ(load_single_file(instrument, 0, false, reentrant), 0);
    EXPECT_EQ(reentrant.NestedResults, std::vector<int>{0});

    // The mark is cleared on every way out.
    instrument.FilePath = reentrant.OtherPath;
    EXPECT_EQ(load_single_file(instrument, 0, false, reentrant), 1);
    instrument.FilePath = (dir / "missing.wav").string();
    // The -1 path returns before any message, and the load after it still returning 1 shows that
    // path releases the mark too.
    EXPECT_EQ(load_single_file(instrument, 0, false, reentrant), -1);
    instrument.FilePath = reentrant.OtherPath;
    EXPECT_EQ(load_single_file(instrument, 0, false, reentrant), 1);
}

// Damaged files, one defect each: refused with the reason, or loaded as far
// as the data is sound, with a note of what was wrong.
struct DamagedCase {
    const char* Name = "";
    Bytes File{};
    std::string Message{};  // after "Tonekeeper: <path>: "; empty when there is none
    int Frames = 0;         // 0: refused
    int Channels = 1;
    // 1 for AIFF cases; it also picks the .aif extension when the file is written.
    int BigEndian = 0;
    int HasLoop = 0;
};

Bytes aiff16(int frames) { return test::pcm16_be(frames, 1, ramp); }

std::vector<DamagedCase> damaged_cases()
{
    // Claims 400 bytes but holds 120 frames, 240 bytes, with nothing after.
    Bytes truncated = AudioFileBytes::wav()
                          .chunk("fmt ", test::wav_fmt(1, 1, 44100, 16))
                          .chunk_claiming("data", wav16(120), 400)
                          .finish();
    // JUNK starts at byte 36, after the 12-byte header and 24-byte fmt chunk; its 10 bytes plus
    // the 208-byte data chunk make the 218 in the message.
    Bytes pastEnd = AudioFileBytes::wav()
                        .chunk("fmt ", test::wav_fmt(1, 1, 44100, 16))
                        .chunk_claiming("JUNK", Bytes(10, 0), 1000000)
                        .chunk("data", wav16(100))
                        .finish();
    // "INFO" then an INAM sub-chunk of 5 bytes: 17 bytes, written with pad off so the data chunk
    // starts at an odd offset.
    Bytes info;
    test::put_text(info, "INFO");
    test::put_text(info, "INAM");
    test::put_le(info, 5, 4);
    test::put_text(info, "Piano");  // odd, and no pad byte follows
    Bytes oddUnpadded = AudioFileBytes::wav()
                            .chunk("fmt ", test::wav_fmt(1, 1, 44100, 16))
                            .chunk("LIST", info, false)
                            .chunk("data", wav16(100))
                            .finish();
    // Both the RIFF size and the data size read 0xFFFFFFFF while the data holds 100 frames.
    Bytes fourGb = AudioFileBytes::wav()
                       .chunk("fmt ", test::wav_fmt(1, 1, 44100, 16))
                       .chunk_claiming("data", wav16(100), 0xFFFFFFFFu)
                       .finish(0xFFFFFFFF);
    // COMM announces 0xFFFFFFFF frames of 2 bytes, 8589934590 bytes, so the expected message needs
    // that product in more than 32 bits.
    Bytes fourGbAiff = AudioFileBytes::aiff()
                           .chunk("COMM", test::aiff_comm(1, 0xFFFFFFFFu, 16, 44100))
                           .chunk_claiming("SSND", test::aiff_ssnd(aiff16(100)), 0xFFFFFFFFu)
                           .finish(0xFFFFFFFF);
    return {
        {"truncated-data-chunk", truncated,
         "the 'data' chunk claims 400 bytes but the file holds 240; those were loaded", 120},
        {"chunk-size-past-end", pastEnd,
         "no sample data: chunk 'JUNK' at byte 36 claims 1000000 bytes but only 218 follow"},
        {"zero-channels",
         AudioFileBytes::wav().chunk("fmt ", test::wav_fmt(1, 0, 44100, 16)).chunk("data", wav16(100)).finish(),
         "the file declares no channels"},
        {"zero-sample-rate",
         AudioFileBytes::wav().chunk("fmt ", test::wav_fmt(1, 1, 0, 16)).chunk("data", wav16(100)).finish(),
         "the sample rate is 0 Hz"},
        {"absurd-sample-rate",
         AudioFileBytes::wav().chunk("fmt ", test::wav_fmt(1, 1, 2000000, 16)).chunk("data", wav16(100)).finish(),
         "the sample rate of 2000000 Hz is outside 1 to 1000000 Hz"},
        {"odd-chunk-without-padding", oddUnpadded, "chunk 'INAM' has an odd size but no pad byte", 100},
        {"smpl-loop-outside-data", wav_file(100, 1, test::wav_smpl(1, 500, 600)),
         "the loop starts at frame 500, beyond the 100 frames of data; loaded without a loop", 100},
        {"ssnd-before-comm",
         AudioFileBytes::aiff()
             .chunk("SSND", test::aiff_ssnd(aiff16(100)))
             .chunk("COMM", test::aiff_comm(1, 100, 16, 44100))
             .finish(),
         "", 100, 1, 1},
        {"4gb-size-field", fourGb, "the 'data' chunk claims 4294967295 bytes but the file holds 200; those were loaded",
         100},
        {"4gb-size-field-aiff", fourGbAiff,
         "'COMM' announces 8589934590 bytes of sample data but only 200 are there; those were loaded", 100, 1, 1},
        {"aifc-ulaw",
         AudioFileBytes::aifc()
             .chunk("COMM", test::aiff_comm(1, 100, 16, 44100, "ulaw"))
             .chunk("SSND", test::aiff_ssnd(Bytes(100, 0x55)))
             .finish(),
         "AIFC compression 'ulaw' is not supported (only uncompressed integer and float data are)"},
    };
}

TEST_F(SingleFile, DamagedFiles)
{
    for (const DamagedCase& c : damaged_cases()) {
        SCOPED_TRACE(c.Name);
        prompts.Messages.clear();
        // aifc-ulaw keeps BigEndian 0 and is written as .wav with AIFC bytes inside.
        std::string path = write(std::string(c.Name) + (c.BigEndian ? ".aif" : ".wav"), c.File);
        Instrument instrument;
        int result = load(instrument, path);
        if (c.Message.empty()) {
            // The streamed Messages[0] is evaluated only when the expectation fails, that is when
            // a message exists.
            EXPECT_TRUE(prompts.Messages.empty()) << prompts.Messages[0];
        } else {
            ASSERT_EQ(prompts.Messages.size(), 1u);
            EXPECT_EQ(prompts.Messages[0], "Tonekeeper: " + path + ": " + c.Message);
        }
        if (c.Frames == 0) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(instrument.Samples.empty());
            EXPECT_TRUE(instrument.Presets.empty());
            continue;
        }
        ASSERT_EQ(result, 1);
        const SampleInfo& s = instrument.Samples[0];
        EXPECT_EQ(s.FrameCount, c.Frames);
        EXPECT_EQ(s.Channels, c.Channels);
        EXPECT_EQ(s.BigEndian, c.BigEndian);
        EXPECT_EQ(s.HasLoop, c.HasLoop);
        // The zone's loop mode follows the sample: kLoopContinuous with a loop, 0 without.
        EXPECT_EQ(instrument.Presets[0].Zones[0].LoopMode, c.HasLoop ? kLoopContinuous : 0);
        ASSERT_NE(s.Data, nullptr);
        EXPECT_EQ(test::decoded_value(s, 0, 0), 0.0) << "a one-shot starts silent";
        // decoded_value reads little-endian, so the AIFF cases show loaded data is stored
        // little-endian while BigEndian still reports 1.
        for (int f = 1; f < c.Frames; ++f) ASSERT_EQ(test::decoded_value(s, f, 0), stored16(f, 0)) << "frame " << f;
    }
}

// Every encoding the tools write, loaded with its frames: the prepared data
// holds the source's values, and the engine plays them at the file's rate.
class ToolMadeInstrument : public ::testing::TestWithParam<test::ToolEncoding> {};

TEST_P(ToolMadeInstrument, LoadsAndPlaysTheSourceSignal)
{
    const test::ToolEncoding& e = GetParam();
    // A missing tool skips the case instead of failing it.
    if (!test::have_tool(e.Tool)) GTEST_SKIP() << e.Tool << " is not installed (scripts/install-deps.sh installs it)";
    test::AudioScratchDir dir("single_file_tools");
    auto path = test::make_tool_file(e, dir);
    ASSERT_FALSE(path.empty()) << e.Tool << " " << e.Options << " failed";

    test::Rig rig;
    // Plain resampling with the engine at the file's rate lets output frames be compared one to
    // one with stored values.
    rig.engine.HQResampling = 0;
    rig.engine.SampleRate = static_cast<float>(test::kToolRate);
    Instrument& instrument = rig.engine.InstrumentPool[0];
    instrument.FilePath = path.string();
    test::RecordingPrompts prompts;
    ASSERT_EQ(load_single_file(instrument, 0, true, prompts), 1);
    EXPECT_TRUE(prompts.Messages.empty());

    const SampleInfo& s = instrument.Samples[0];
    EXPECT_EQ(s.Bits, e.SampleBits);
    EXPECT_EQ(s.Channels, e.Channels);
    EXPECT_EQ(s.BigEndian, e.BigEndian);
    // tool_frames adds one frame for 8-bit mono WAV, whose odd data chunk's pad byte is counted.
    EXPECT_EQ(s.FrameCount, test::tool_frames(e));
    EXPECT_EQ(s.SampleRate, static_cast<float>(test::kToolRate));
    ASSERT_NE(s.Data, nullptr);
    // 1e-6 for float codes; for integers two steps of the smallest unit, 2 / 128 at 8 bits and 2 /
    // 32768 at 16.
    double tolerance = test::tool_tolerance(e.SampleBits);
    for (int c = 0; c < e.Channels; ++c) {
        EXPECT_EQ(test::decoded_value(s, 0, c), 0.0) << "a one-shot starts silent";
        for (int f = 1; f < test::kToolFrames; ++f)
            ASSERT_NEAR(test::decoded_value(s, f, c), test::tool_signal(f, c), tolerance)
                << "frame " << f << " channel " << c;
    }

    rig.engine.Parts[0].Instrument = &instrument;
    rig.engine.Parts[0].PresetNr = 0;
    // MIDI note-on (0x90) on channel 0 for key 60 at velocity 127.
    rig.midi(0, 0x90, 60, 127);
    rig.render(512);
    // Mode 0 at the file's own rate plays each stored value once, at half scale.
    for (int f = 1; f < 512; ++f) {
        double left = test::decoded_value(s, f, 0);
        // For mono files Channels - 1 is 0, so both sides compare against channel 0.
        double right = test::decoded_value(s, f, e.Channels - 1);
        ASSERT_NEAR(static_cast<double>(rig.left[static_cast<std::size_t>(f)]), 0.5 * left, 1e-6) << "frame " << f;
        ASSERT_NEAR(static_cast<double>(rig.right[static_cast<std::size_t>(f)]), 0.5 * right, 1e-6) << "frame " << f;
    }
}

// name() turns every non-alphanumeric character into '_', giving names gtest accepts.
INSTANTIATE_TEST_SUITE_P(Encodings, ToolMadeInstrument, ::testing::ValuesIn(test::tool_encodings()),
                         [](const auto& param) { return param.param.name(); });

// Three drops build a kit: the third lands on a key that already has a
// zone and on an instrument whose zones carry a group and share a sample.
TEST_F(SingleFile, ADroppedSampleJoinsThePartsInstrumentOnItsKey)
{
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "part 1 linked to part 0" : "part 0 alone");
        EngineState engine;
        Instrument& kick = engine.InstrumentPool[0];
        kick.FilePath = write("kick.wav", wav_file(300));
        // kick lands on an empty part 0 at key 60.
        ASSERT_EQ(add_sample_to_key(engine, 0, kick, 60, 0, prompts), 1);
        Instrument& kit = engine.InstrumentPool[1];
        kit.FilePath = write("snare.wav", wav_file(400));
        // The snare joins kick's instrument in kit: the new sample takes index 0 and its zone
        // comes first, so kit's samples are snare then kick.
        ASSERT_EQ(add_sample_to_key(engine, 0, kit, 62, 0, prompts), 1);
        ASSERT_EQ(kit.Presets[0].Zones.size(), 2u);
        // Group 3 on the kick zone; every zone below expects group 0 after the next drop.
        kit.Presets[0].Zones[1].GroupNumber = 3;
        Zone shared = kit.Presets[0].Zones[0];  // a second zone on the snare's sample
        shared.RootKey = shared.LowKey = shared.HighKey = 64;
        kit.Presets[0].Zones.push_back(shared);
        if (linked) engine.Parts[1].Instrument = &kit;
        // Kept to check whether the next drop moves or copies the kit's sample data.
        const std::uint8_t* kitData[2] = {kit.Samples[0].Data, kit.Samples[1].Data};

        Instrument& added = engine.InstrumentPool[2];
        added.FilePath = write("hat.wav", wav_file(200));
        // The hat lands on key 60, which the kick zone already covers.
        ASSERT_EQ(add_sample_to_key(engine, 0, added, 60, 0, prompts), 1);
        EXPECT_TRUE(prompts.Messages.empty());
        EXPECT_EQ(engine.Parts[0].Instrument, &added);
        EXPECT_EQ(engine.Parts[0].PresetNr, 0);
        EXPECT_EQ(engine.Parts[1].Instrument, linked ? &kit : nullptr);
        EXPECT_EQ(added.WaveRoot, 60);

        ASSERT_EQ(added.Presets.size(), 1u);
        const auto& zones = added.Presets[0].Zones;
        ASSERT_EQ(zones.size(), 4u);
        struct Expect {
            int Sample, Root, LowKey, HighKey, LowVel, HighVel;
        } expect[] = {
            {0, 60, 60, 60, 0, 63}, {1, 62, 62, 62, 0, 127}, {2, 60, 60, 60, 64, 127}, {1, 64, 64, 64, 0, 127}};
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(zones[i].SampleIndex, expect[i].Sample);
            EXPECT_EQ(zones[i].RootKey, expect[i].Root);
            EXPECT_EQ(zones[i].LowKey, expect[i].LowKey);
            EXPECT_EQ(zones[i].HighKey, expect[i].HighKey);
            EXPECT_EQ(zones[i].LowVelocity, expect[i].LowVel);
            EXPECT_EQ(zones[i].HighVelocity, expect[i].HighVel);
            EXPECT_EQ(zones[i].GroupNumber, 0);
        }
        ASSERT_EQ(added.Samples.size(), 3u);
        // Sample order follows the zones: hat 200, snare 400, kick 300 frames.
        const int frames[] = {200, 400, 300};
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const SampleInfo& s = added.Samples[i];
            EXPECT_EQ(s.FrameCount, frames[i]);
            ASSERT_NE(s.Data, nullptr);
            for (int f = 1; f < frames[i]; ++f) ASSERT_EQ(test::decoded_value(s, f, 0), stored16(f, 0)) << f;
        }
        for (std::size_t i = 0; i < 2; ++i) {
            // While part 1 still uses kit, added gets its own data and kit keeps its pointers and
            // block; otherwise the pointers move across without a reread.
            if (linked) {
                EXPECT_NE(added.Samples[i + 1].Data, kitData[i]) << "part 1 keeps its own";
                EXPECT_EQ(kit.Samples[i].Data, kitData[i]);
                EXPECT_TRUE(kit.Samples[i].Block.Bytes);
            } else {
                EXPECT_EQ(added.Samples[i + 1].Data, kitData[i]) << "moved, not read again";
            }
        }
    }
}

TEST_F(SingleFile, ADropOnAnEmptyPartOrARefusedDrop)
{
    EngineState engine;
    Instrument& added = engine.InstrumentPool[0];
    added.FilePath = write("tom.wav", wav_file(100));
    // Part 3 has no instrument, so the file becomes its instrument, with one zone on key 45 alone
    // and full velocity.
    ASSERT_EQ(add_sample_to_key(engine, 3, added, 45, 0, prompts), 1);
    EXPECT_EQ(engine.Parts[3].Instrument, &added);
    ASSERT_EQ(added.Presets[0].Zones.size(), 1u);
    const Zone& z = added.Presets[0].Zones[0];
    EXPECT_EQ(z.RootKey, 45);
    EXPECT_EQ(z.LowKey, 45);
    EXPECT_EQ(z.HighKey, 45);
    EXPECT_EQ(z.LowVelocity, 0);
    EXPECT_EQ(z.HighVelocity, 127);

    Instrument& refused = engine.InstrumentPool[1];
    refused.FilePath = write("quad.wav", wav_file(64, 4));
    // A four-channel file is refused with 0 and part 3 keeps its earlier instrument and zone.
    EXPECT_EQ(add_sample_to_key(engine, 3, refused, 50, 0, prompts), 0);
    EXPECT_EQ(engine.Parts[3].Instrument, &added) << "a refused drop leaves the part as it was";
    EXPECT_EQ(added.Presets[0].Zones.size(), 1u);
}

}  // namespace
}  // namespace tk
