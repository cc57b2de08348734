/*
 * Drives the built LV2 module in-process through Lv2Instance: each test restores a multi naming a
 * looped test tone, sends MIDI at chosen frames, renders in blocks of chosen lengths and measures
 * the energy of the main outputs. Together the tests check where in a block a note sounds, that
 * run allocates nothing after warm-up, the saved state's format and its paths relative to a
 * session folder, refusal of bad states, isolation between two instances, and that instantiate and
 * cleanup cycles leave no extra threads and little memory growth. The fixture sets the settings
 * folder through an environment variable before any instance is made.
 */
#include <dlfcn.h>
#include <lv2/atom/atom.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "../host_process.h"
#include "loading/audio/audio_fixture_writer.h"
#include "lv2_test_host.h"

namespace tk {
namespace {

namespace fs = std::filesystem;
using test::energy;
using test::Lv2Instance;

// Every instance is created with this maximum block length, and no render uses a longer block.
constexpr int kMaxBlock = 512;

// A host process with the bundle built here, a second of looped tone to play, and
// settings that run two render workers, so every play starts the threads an instance can.
class Lv2Host : public ::testing::Test {
protected:
    Lv2Host()
    {
        using namespace test;
        write_tone(dir.path());
        fs::create_directories(dir / "config");
        // Binary mode keeps the CRLF line ends exactly as written.
        std::ofstream(dir / "config" / "tonekeeper.ini", std::ios::binary)
            << "Multiprocessing=2\r\nStreamingPreloadTime=20\r\nStreamingSize=4\r\n";
        ::setenv("TONEKEEPER_CONFIG_DIR", (dir / "config").c_str(), 1);
    }
    // Unset on teardown so later tests in the same process do not read this fixture's settings.
    ~Lv2Host() override { ::unsetenv("TONEKEEPER_CONFIG_DIR"); }

    static void write_tone(const fs::path& folder)
    {
        using namespace test;
        // 441 Hz at 44100 Hz is 100 frames per cycle, so the one-second tone at half scale holds
        // exactly 441 whole cycles.
        const int frames = 44100;
        Bytes data = pcm16_le(frames, 1,
                              [](int f, int) { return 0.5 * std::sin(f * 2.0 * std::numbers::pi * 441.0 / 44100.0); });
        write_file(folder / "tone.wav", AudioFileBytes::wav()
                                            .chunk("fmt ", wav_fmt(1, 1, 44100, 16))
                                            .chunk("smpl", wav_smpl(1, 100, frames - 1))
                                            .chunk("data", data)
                                            .finish());
    }

    // A multi with `file` in `part` (1-based), which listens to the MIDI channel of its number.
    static std::string multi_with(const std::string& file, int part)
    {
        // For example, file tone.wav in part 2 gives "*PART2 {\r\n\t*FilePath tone.wav\r\n}\r\n".
        return "*PART" + std::to_string(part) + " {\r\n\t*FilePath " + file + "\r\n}\r\n";
    }
    std::string multi_with_tone_in(int part) const { return multi_with((dir / "tone.wav").string(), part); }

    // Plays a note on `channel` (0-based); the energy of the main outputs.
    static double play_note(Lv2Instance& plugin, int channel)
    {
        // Note 60 at velocity 100 at frame 0; only the 16 maximum blocks (8192 frames) before the
        // note-off are measured, and the block after the note-off is rendered but not counted.
        plugin.midi(0, static_cast<std::uint8_t>(0x90 | channel), 60, 100);
        auto out = plugin.render(16 * kMaxBlock, kMaxBlock);
        plugin.midi(0, static_cast<std::uint8_t>(0x80 | channel), 60, 0);
        plugin.render(kMaxBlock, kMaxBlock);
        return energy(out[0]) + energy(out[1]);
    }

    test::AudioScratchDir dir{"lv2_host"};
};

TEST_F(Lv2Host, BothPluginsPlayANoteFromTheFrameItCarries)
{
    for (const char* uri : {test::kStereoUri, test::kMultiUri}) {
        Lv2Instance plugin(uri, kMaxBlock);
        ASSERT_TRUE(plugin) << uri;
        ASSERT_EQ(plugin.restore(plugin.state_with_multi(multi_with_tone_in(1))), LV2_STATE_SUCCESS) << uri;
        // Four blocks with no note must be exactly zero, so anything heard afterwards comes from
        // the note.
        EXPECT_EQ(energy(plugin.render(4 * kMaxBlock, kMaxBlock)[0]), 0.0) << "silent before the note";

        constexpr int kNoteFrame = 300;
        plugin.midi(kNoteFrame, 0x90, 60, 100);
        auto out = plugin.render(kMaxBlock, kMaxBlock);
        // Silence before frame 300 and sound within the 64 frames from it show the note is placed
        // at its own frame, not at the start of the block.
        EXPECT_EQ(energy(out[0], 0, kNoteFrame) + energy(out[1], 0, kNoteFrame), 0.0) << uri;
        EXPECT_GT(energy(out[0], kNoteFrame, kNoteFrame + 64), 0.0) << uri;
    }
}

TEST_F(Lv2Host, AnyBlockLengthUpToTheMaximumPlays)
{
    Lv2Instance plugin(test::kStereoUri, kMaxBlock);
    ASSERT_TRUE(plugin);
    ASSERT_EQ(plugin.restore(plugin.state_with_multi(multi_with_tone_in(1))), LV2_STATE_SUCCESS);
    // Lengths run from a single frame to the maximum, including 37 and 500, which do not divide
    // 512.
    for (int block : {1, 37, 64, 500, kMaxBlock}) {
        plugin.midi(0, 0x90, 60, 100);
        auto out = plugin.render(8 * kMaxBlock, block);
        plugin.midi(0, 0x80, 60, 0);
        plugin.render(4 * kMaxBlock, block);
        // Only the second half of the 4096 frames, from frame 2048 on, is measured, so the tone
        // must still sound long after the note starts.
        EXPECT_GT(energy(out[0], out[0].size() / 2), 1.0) << block << "-frame blocks";
    }
}

// The first frame that is not silent in either channel of the main pair.
std::size_t first_sound(const std::vector<std::vector<float>>& out)
{
    // Returns SIZE_MAX when both channels stay silent throughout, which fails every comparison
    // with a real frame below.
    for (std::size_t f = 0; f < out[0].size(); ++f)
        if (out[0][f] != 0.0f || out[1][f] != 0.0f) return f;
    return SIZE_MAX;
}

TEST_F(Lv2Host, ANoteInAShortBlockSoundsAtItsOwnFrame)
{
    for (const char* uri : {test::kStereoUri, test::kMultiUri}) {
        // Where the note's sound begins when it starts a block of the maximum length.
        Lv2Instance reference(uri, kMaxBlock);
        ASSERT_TRUE(reference);
        ASSERT_EQ(reference.restore(reference.state_with_multi(multi_with_tone_in(1))), LV2_STATE_SUCCESS);
        reference.midi(0, 0x90, 60, 100);
        // The onset is the delay from a note to its first nonzero sample, measured once per URI
        // with the note at the start of a 512-frame block.
        const std::size_t onset = first_sound(reference.render(kMaxBlock, kMaxBlock));
        ASSERT_LT(onset, 64u);

        struct Case {
            int Block, Frame;
        };
        // Each case gives a block length and the note's frame within that block; for example,
        // Block 37 and Frame 36 put the note on the last frame of the block, and the sound must
        // then begin at frame 36 + onset of the render.
        for (const Case c : {Case{7, 0}, Case{7, 6}, Case{37, 21}, Case{37, 36}, Case{100, 53}, Case{511, 300}}) {
            Lv2Instance plugin(uri, kMaxBlock);
            ASSERT_TRUE(plugin);
            ASSERT_EQ(plugin.restore(plugin.state_with_multi(multi_with_tone_in(1))), LV2_STATE_SUCCESS);
            plugin.render(5 * c.Block, c.Block);  // blocks before, so that none starts the renderer afresh
            plugin.midi(c.Frame, 0x90, 60, 100);
            const auto out = plugin.render(4 * kMaxBlock, c.Block);
            EXPECT_EQ(first_sound(out), static_cast<std::size_t>(c.Frame) + onset)
                << uri << ": a note at frame " << c.Frame << " of " << c.Block << "-frame blocks";
        }
    }
}

TEST_F(Lv2Host, RunMakesNoHeapAllocationInBlocksOfAnyLength)
{
    for (const char* uri : {test::kStereoUri, test::kMultiUri}) {
        Lv2Instance plugin(uri, kMaxBlock);
        ASSERT_TRUE(plugin);
        ASSERT_EQ(plugin.restore(plugin.state_with_multi(multi_with_tone_in(1))), LV2_STATE_SUCCESS);
        // Blocks of the maximum length start what the first notes start (workers, readers).
        play_note(plugin, 0);
        // Zeroed after the warm-up, so each check below sees only what the following renders add.
        plugin.allocationsInRun = 0;
        for (int block : {1, 37, 64, 500, 333, kMaxBlock}) {
            // The note-on lands mid-block, for example at frame 250 of 500-frame blocks, and the
            // count is checked and reset for each block length separately.
            plugin.midi(block / 2, 0x90, 60, 100);
            plugin.render(4 * kMaxBlock, block);
            plugin.midi(0, 0x80, 60, 0);
            plugin.render(kMaxBlock, block);
            EXPECT_EQ(plugin.allocationsInRun, 0) << uri << ", " << block << "-frame blocks";
            plugin.allocationsInRun = 0;
        }
    }
}

TEST_F(Lv2Host, TheStereoPluginMixesEveryPartIntoItsPair)
{
    Lv2Instance plugin(test::kStereoUri, kMaxBlock);
    ASSERT_TRUE(plugin);
    // Part 2 sends to the second pair when there is one.
    const std::string multi = "*PART2 {\r\n\t*FilePath " + (dir / "tone.wav").string() + "\r\n\t*Out 1\r\n}\r\n";
    ASSERT_EQ(plugin.restore(plugin.state_with_multi(multi)), LV2_STATE_SUCCESS);
    EXPECT_GT(play_note(plugin, 1), 1.0);
}

TEST_F(Lv2Host, StateCarriesTheMultiWithFilesRelativeToTheSession)
{
    test::AudioScratchDir session("lv2_session"), moved("lv2_moved");
    write_tone(session.path());
    write_tone(moved.path());
    test::SavedState saved;
    {
        Lv2Instance first(test::kStereoUri, kMaxBlock);
        ASSERT_TRUE(first);
        ASSERT_EQ(first.restore(first.state_with_multi(multi_with((session / "tone.wav").string(), 1))),
                  LV2_STATE_SUCCESS);
        // Saving with the session folder as the feature lets the tone inside that folder be stored
        // as just "tone.wav".
        test::FolderPaths paths(session.path());
        ASSERT_EQ(first.save(saved, paths.feature()), LV2_STATE_SUCCESS);
        const auto& multi = saved.Properties.at(first.urids.map(test::kMultiKey));
        EXPECT_EQ(multi.Type, first.urids.map(LV2_ATOM__String));
        // The multi must be stored as a string that is both plain data and portable.
        EXPECT_EQ(multi.Flags, static_cast<std::uint32_t>(LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));
        EXPECT_NE(multi.Bytes.find("\t*FilePath tone.wav\r\n"), std::string::npos) << multi.Bytes;
        // The stored bytes must include the string's terminating NUL as their last byte.
        EXPECT_EQ(multi.Bytes.back(), '\0');
    }
    // Once the first folder is gone, only the copy in moved matches the relative path, so sound
    // from the second instance shows the path was resolved against the new folder.
    fs::remove_all(session.path());  // the session moved, with its samples
    Lv2Instance second(test::kStereoUri, kMaxBlock);
    ASSERT_TRUE(second);
    test::FolderPaths paths(moved.path());
    ASSERT_EQ(second.restore(saved, paths.feature()), LV2_STATE_SUCCESS);
    EXPECT_GT(play_note(second, 0), 1.0);
}

TEST_F(Lv2Host, RestoreRefusesAStateWithoutTheMultiOrOfAnotherType)
{
    Lv2Instance plugin(test::kStereoUri, kMaxBlock);
    ASSERT_TRUE(plugin);
    ASSERT_EQ(plugin.restore(plugin.state_with_multi(multi_with_tone_in(1))), LV2_STATE_SUCCESS);
    // An empty state lacks the multi; the wrong-type case keeps the multi's bytes but labels them
    // as an Int.
    EXPECT_EQ(plugin.restore(test::SavedState{}), LV2_STATE_ERR_NO_PROPERTY);
    test::SavedState wrongType = plugin.state_with_multi(multi_with_tone_in(2));
    wrongType.Properties.begin()->second.Type = plugin.urids.map(LV2_ATOM__Int);
    EXPECT_EQ(plugin.restore(wrongType), LV2_STATE_ERR_BAD_TYPE);
    EXPECT_GT(play_note(plugin, 0), 1.0) << "what was loaded stays";
}

TEST_F(Lv2Host, TwoInstancesKeepTheirOwnPartsAndStates)
{
    Lv2Instance first(test::kMultiUri, kMaxBlock), second(test::kMultiUri, kMaxBlock);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    ASSERT_EQ(first.restore(first.state_with_multi(multi_with_tone_in(1))), LV2_STATE_SUCCESS);
    ASSERT_EQ(second.restore(second.state_with_multi(multi_with_tone_in(2))), LV2_STATE_SUCCESS);
    // Each part listens only to its own channel, so silence on the other channel shows that the
    // two instances do not share parts.
    EXPECT_EQ(play_note(first, 1), 0.0) << "the first instance's part 2 is empty";
    EXPECT_EQ(play_note(second, 0), 0.0) << "the second instance's part 1 is empty";
    EXPECT_GT(play_note(first, 0), 1.0);
    EXPECT_GT(play_note(second, 1), 1.0);

    test::SavedState firstState, secondState;
    ASSERT_EQ(first.save(firstState), LV2_STATE_SUCCESS);
    ASSERT_EQ(second.save(secondState), LV2_STATE_SUCCESS);
    // Saved without a folder feature, the tone's path comes back absolute, exactly as given.
    const std::string toneLine = "\t*FilePath " + (dir / "tone.wav").string() + "\r\n";
    const std::string& firstMulti = firstState.Properties.at(first.urids.map(test::kMultiKey)).Bytes;
    const std::string& secondMulti = secondState.Properties.at(second.urids.map(test::kMultiKey)).Bytes;
    // Each multi must hold its own part with the tone and must not hold the other instance's part.
    EXPECT_NE(firstMulti.find("*PART1 {\r\n" + toneLine), std::string::npos) << firstMulti;
    EXPECT_NE(secondMulti.find("*PART2 {\r\n" + toneLine), std::string::npos) << secondMulti;
    EXPECT_EQ(firstMulti.find("*PART2 {\r\n" + toneLine), std::string::npos);
    EXPECT_EQ(secondMulti.find("*PART1 {\r\n" + toneLine), std::string::npos);
}

TEST_F(Lv2Host, InstantiateCleanupCyclesLeaveNoThreadAndNoGrowth)
{
    // Counted before any instance exists, so every cycle must return to exactly this number.
    const int threadsBefore = test::thread_count();
    long residentAfterWarmUp = 0;
    for (int cycle = 0; cycle < 55; ++cycle) {
        // Memory is sampled after five cycles, so growth in the first cycles does not count
        // against the 50 measured ones.
        if (cycle == 5) residentAfterWarmUp = test::resident_kilobytes();
        {
            Lv2Instance plugin(test::kMultiUri, kMaxBlock);
            ASSERT_TRUE(plugin);
            ASSERT_EQ(plugin.restore(plugin.state_with_multi(multi_with_tone_in(1))), LV2_STATE_SUCCESS);
            ASSERT_GT(play_note(plugin, 0), 1.0) << "cycle " << cycle;
            ASSERT_GT(test::thread_count(), threadsBefore) << "render workers and disk readers run while playing";
        }
        ASSERT_EQ(test::thread_count(), threadsBefore) << "after cycle " << cycle;
    }
#if !defined(__SANITIZE_ADDRESS__)  // freed memory waits in quarantine there; the leak check at exit does this job
    const long growth = test::resident_kilobytes() - residentAfterWarmUp;
    // Resident growth must stay under 1024 KB across the 50 measured cycles.
    EXPECT_LT(growth, 1024) << "resident memory grew by " << growth << " KB";
#else
    (void)residentAfterWarmUp;
#endif
}

TEST(Lv2Instantiate, RefusedWithoutTheUridMap)
{
    // Loaded directly rather than through Lv2Instance, so instantiate can be given a feature list
    // with no URID map in it.
    void* module = ::dlopen((test::built_bundle() / "tonekeeper.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(::dlsym(module, "lv2_descriptor"));
    ASSERT_NE(entry, nullptr);
    const LV2_Feature* none[] = {nullptr};
    // The feature array holds only its null terminator, so instantiate has no URID map and must
    // return null.
    EXPECT_EQ(entry(0)->instantiate(entry(0), 44100.0, test::built_bundle().c_str(), none), nullptr);
    // The descriptor function must return null for index 2, so the list of plug-ins ends before
    // it.
    EXPECT_EQ(entry(2), nullptr);
    ::dlclose(module);
}

}  // namespace
}  // namespace tk
