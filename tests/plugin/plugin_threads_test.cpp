#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine_state.h"
#include "engine/streaming/stream_queues.h"
#include "loading/audio/audio_fixture_writer.h"
#include "loading/audio/single_file_instrument.h"
#include "plugin/plugin_instance.h"
#include "plugin_rig.h"
#include "support/recording_prompts.h"

// Hosts call a plug-in from their user-interface thread and from one audio
// thread per instance; these tests do the same with streamed samples.
namespace tk {
namespace {

using test::PluginRig;

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kRepeats = 3;  // instrumented code runs many times slower
constexpr int kLoads = 6;
#else
constexpr int kRepeats = 20;
constexpr int kLoads = 30;
#endif

constexpr int kBlock = 256;
constexpr int kPreloadMs = 20;
constexpr int kToneFrames = 3 * 44100;

PluginInstance& object_of(PluginRig& rig) { return *static_cast<PluginInstance*>(rig.effect->object); }

// Three seconds of a tone with a slow sweep, far longer than the preload, so
// every voice streams; `partials` makes the two files sound different.
void write_tone(const std::filesystem::path& path, int partials)
{
    using namespace test;
    Bytes data = pcm16_le(kToneFrames, 2, [partials](int f, int c) {
        double t = f / 44100.0, v = 0;
        for (int k = 1; k <= partials; ++k) v += std::sin(2.0 * std::numbers::pi * (220.0 + 40.0 * t) * k * t) / k;
        return 0.4 * v / partials * (c ? 0.8 : 1.0);
    });
    write_file(path, AudioFileBytes::wav().chunk("fmt ", wav_fmt(1, 2, 44100, 16)).chunk("data", data).finish());
}

std::string multi_for(const std::filesystem::path& file)
{
    return "*GLOBAL {\r\n\t*PolyphonyLimiter 64\r\n}\r\n*PART1 {\r\n\t*FilePath " + file.string() +
           "\r\n}\r\n*PART2 {\r\n\t*FilePath " + file.string() + "\r\n\t*MidiChannel 2\r\n\t*Transp -7\r\n}\r\n";
}

// A plug-in object with streaming switched on, set up on the calling thread.
std::unique_ptr<PluginRig> streaming_instance(const std::string& multi)
{
    auto rig = std::make_unique<PluginRig>(kBlock);
    object_of(*rig).engine().StreamingPreloadTime = kPreloadMs;
    rig->set_chunk(multi);
    return rig;
}

// A chord on both parts, held, then released: several streamed voices that
// request segments all the time.
std::vector<std::vector<float>> play_chord(PluginRig& rig)
{
    for (int key : {48, 55, 60, 64, 67}) rig.midi(0, 0x90, key, 100);
    rig.midi(0, 0x91, 62, 90);
    auto held = rig.render(44100);
    for (int key : {48, 55, 60, 64, 67}) rig.midi(0, 0x80, key, 0);
    auto tail = rig.render(kBlock * 8);
    for (std::size_t c = 0; c < held.size(); ++c) held[c].insert(held[c].end(), tail[c].begin(), tail[c].end());
    return held;
}

double energy(const std::vector<float>& signal)
{
    double sum = 0;
    for (float v : signal) sum += static_cast<double>(v) * static_cast<double>(v);
    return sum;
}

class PluginThreads : public ::testing::Test {
protected:
    PluginThreads()
    {
        write_tone(dir / "a.wav", 3);
        write_tone(dir / "b.wav", 5);
    }
    test::AudioScratchDir dir{"plugin_threads"};
};

TEST_F(PluginThreads, TwoInstancesStreamingOnTwoThreadsSoundAsEachAlone)
{
    const std::string multis[2] = {multi_for(dir / "a.wav"), multi_for(dir / "b.wav")};
    std::vector<std::vector<float>> alone[2];
    const long readsBefore = stream_queues().reads_done();
    for (int i = 0; i < 2; ++i) alone[i] = play_chord(*streaming_instance(multis[i]));
    ASSERT_GT(stream_queues().reads_done(), readsBefore) << "the voices stream";
    ASSERT_GT(energy(alone[0][0]), 1.0);
    ASSERT_NE(alone[0][0], alone[1][0]);

    for (int run = 0; run < kRepeats; ++run) {
        std::unique_ptr<PluginRig> rigs[2] = {streaming_instance(multis[0]), streaming_instance(multis[1])};
        std::vector<std::vector<float>> heard[2];
        std::thread audio[2];
        for (int i = 0; i < 2; ++i) audio[i] = std::thread([&, i] { heard[i] = play_chord(*rigs[i]); });
        for (auto& t : audio) t.join();
        for (int i = 0; i < 2; ++i) ASSERT_EQ(heard[i], alone[i]) << "run " << run << ", instance " << i;
    }
}

// The user-interface thread restores multis and drops a sample on a key,
// again and again, while the audio thread plays notes and renders without
// pause: every load waits for the block under way, and no block reads a
// record while it is replaced.
TEST_F(PluginThreads, LoadsOnTheInterfaceThreadWhileTheAudioThreadRenders)
{
    const std::string multis[2] = {multi_for(dir / "a.wav"), multi_for(dir / "b.wav")};
    auto rig = streaming_instance(multis[0]);
    EngineState& engine = object_of(*rig).engine();
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0}, soundingBlocks{0};
    std::thread audio([&] {
        for (int n = 0; !done; ++n) {
            if (n % 8 == 0) rig->midi(0, 0x90 | (n / 8 % 2), 48 + n / 8 % 24, 100);
            if (n % 8 == 4) rig->midi(0, 0x80 | (n / 8 % 2), 48 + (n / 8 + 20) % 24, 0);
            auto out = rig->render(kBlock);
            ++blocks;
            if (energy(out[0]) > 0) ++soundingBlocks;
        }
    });
    test::RecordingPrompts prompts;
    for (int load = 0; load < kLoads; ++load) {
        rig->set_chunk(multis[load % 2]);
        Instrument& dropped = engine.InstrumentPool[100];  // free after every restore
        dropped.FilePath = (dir / (load % 2 ? "a.wav" : "b.wav")).string();
        EXPECT_EQ(add_sample_to_key(engine, 0, dropped, 72, kPreloadMs, prompts), 1) << "load " << load;
        // The next load comes while notes sound and stream again.
        const int before = soundingBlocks;
        for (int wait = 0; wait < 500 && soundingBlocks < before + 4; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
    audio.join();
    EXPECT_TRUE(prompts.Messages.empty());
    EXPECT_GT(blocks.load(), kLoads);
    EXPECT_GT(soundingBlocks.load(), kLoads) << "the audio thread played between the loads";

    // What the last loads installed plays: the dropped sample on its key.
    rig->midi(0, 0x80, 72, 0);
    rig->render(kBlock * 16);
    rig->midi(0, 0x90, 72, 100);
    EXPECT_GT(energy(rig->render(kBlock * 8)[0]), 1.0);
}

}  // namespace
}  // namespace tk
