/*
 * Tests the block renderer: exact playback of stored sample values, equal output for any host call
 * size, internal block sizes and leftovers, note timing inside a block, the end of a non-looped
 * voice, silence while suspended, and routing of parts to output pairs. It then checks
 * multi-threaded rendering: output equal to single-threaded rendering, independence from which
 * thread rendered a share, spreading of voices to workers by pool index, and worker threads taking
 * the audio thread's scheduling, read from Linux /proc.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "engine/midi_input.h"
#include "platform/threads/threads.h"
#include "support/engine_fixtures.h"

namespace tk {
namespace {

using test::Rig;

// A 16-bit ramp played at its own rate in mode 0 comes out as the stored
// values times the master gain, so block handling can be checked exactly.
struct RampRig {
    Rig rig;
    // The sample is a sawtooth with a 1000-frame period, rising from -0.5; with loop the loop runs
    // from frame 1000 to 1000 before the end.
    explicit RampRig(int blockSize = 256, int frames = 20000, bool loop = false) : rig(blockSize)
    {
        rig.engine.HQResampling = 0;
        test::SampleSpec shape{.Frames = frames};
        if (loop) {
            shape.LoopStart = 1000;
            shape.LoopEnd = frames - 1000;
        }
        Zone z = test::full_zone();
        if (loop) z.LoopMode = kLoopContinuous;
        test::install_instrument(
            rig.engine, 0,
            test::samples_of(test::make_sample(shape, [](int f, int) { return (f % 1000) / 1000.0 - 0.5; })), {z});
    }
    static float expected(int frame)
    {
        // Rounds to the stored 16-bit value, then scales to output: frame 250 gives -0.25 * 32767
        // = -8191.75, stored as -8192, output -0.25 * 0.5 = -0.125.
        return static_cast<float>(std::lround(((frame % 1000) / 1000.0 - 0.5) * 32767.0)) / 32768.0f * 0.5f;
    }
};

TEST(BlockRendering, PlaysStoredValuesExactlyAtIncrementOne)
{
    RampRig r;
    r.rig.midi(0, 0x90, 60, 127);
    r.rig.render(4096);
    for (int f = 0; f < 4096; ++f) {
        // Exact float equality: at increment one with plain resampling nothing may be
        // interpolated.
        ASSERT_EQ(r.rig.left[static_cast<std::size_t>(f)], RampRig::expected(f)) << f;
        ASSERT_EQ(r.rig.right[static_cast<std::size_t>(f)], RampRig::expected(f)) << f;
    }
}

TEST(BlockRendering, HostCallsOfAnySizeGiveTheSameStream)
{
    RampRig reference(256);
    reference.rig.midi(0, 0x90, 60, 127);
    reference.rig.render(6144);
    for (int call : {100, 2048, 3000, 256, 8}) {
        RampRig r(256);
        r.rig.midi(0, 0x90, 60, 127);
        // The same 6144 frames are rendered in host calls of the given size over 256-frame
        // internal blocks.
        r.rig.render(6144, call);
        ASSERT_EQ(r.rig.left, reference.rig.left) << "host calls of " << call;
    }
}

TEST(BlockRendering, ShortCallsRenderWholeInternalBlocksAndKeepTheRest)
{
    Rig rig(2048);
    rig.render(2048, 2048);
    EXPECT_EQ(rig.renderer->InternalLength, 0);  // rendered straight into the host buffers
    EXPECT_EQ(rig.renderer->Leftover, 0);
    rig.render(100, 100);
    // A 100-frame call renders 112 frames internally and keeps the 12 not yet asked for.
    EXPECT_EQ(rig.renderer->InternalLength, 112);
    EXPECT_EQ(rig.renderer->Leftover, 12);
    rig.render(100, 100);
    // The second call uses the 12 kept, renders 112 more, and keeps 12 + 112 - 100 = 24.
    EXPECT_EQ(rig.renderer->Leftover, 24);
    rig.render(3000, 3000);
    // A call larger than the 2048-frame block raises BlockSize to 3072.
    EXPECT_EQ(rig.engine.BlockSize, 3072);
}

TEST(BlockRendering, AVoiceStartsAtItsDeltaFrame)
{
    RampRig r(128);
    r.rig.midi(64, 0x90, 60, 127);
    r.rig.midi(1000, 0x90, 72, 127);  // past the block: starts in a later one
    r.rig.render(128);
    // The first note's delta is 64, so frames 0 to 63 stay silent and its ramp starts at frame 64.
    for (int f = 0; f < 64; ++f) ASSERT_EQ(r.rig.left[static_cast<std::size_t>(f)], 0.0f);
    for (int f = 64; f < 128; ++f) ASSERT_EQ(r.rig.left[static_cast<std::size_t>(f)], RampRig::expected(f - 64));
    r.rig.render(1024 + 128);
    // From frame 1000 the output no longer equals the first voice alone.
    EXPECT_NE(r.rig.left[1000 + 20], RampRig::expected(1000 + 20 - 64)) << "the second voice joins at frame 1000";
}

TEST(BlockRendering, ANonLoopedVoicePlaysZerosAfterItsDataAndEndsOnTime)
{
    RampRig r(256, 1000);
    r.rig.midi(0, 0x90, 60, 127);
    r.rig.render(768);
    EXPECT_EQ(test::sounding_voices(r.rig.engine), 1);
    r.rig.render(256);  // the position passes 1000 + 4 in this block
    EXPECT_EQ(test::sounding_voices(r.rig.engine), 0);
    EXPECT_EQ(r.rig.left[999], RampRig::expected(999));
    // The data ends at frame 999; the frames after it are zeros, not repeats.
    for (int f = 1000; f < 1024; ++f) EXPECT_EQ(r.rig.left[static_cast<std::size_t>(f)], 0.0f) << f;
}

TEST(BlockRendering, BlockedStatesRenderSilence)
{
    for (int which = 0; which < 2; ++which) {
        RampRig r;
        r.rig.midi(0, 0x90, 60, 127);
        // The note is started before the blocking, so any output would have to come from a voice
        // already sounding.
        r.rig.flush_events();
        if (which == 0) r.rig.engine.RenderSuspended = 1;
        if (which == 1) r.rig.renderer->suspend();
        r.rig.render(512);
        EXPECT_EQ(test::peak(r.rig.left, 0, 512), 0.0) << which;
    }
}

TEST(BlockRendering, PartsSoundOnTheirOwnOutputPairOrFoldedToTheFirst)
{
    RampRig r;
    r.rig.engine.Parts[0].Out = 3;
    r.rig.midi(0, 0x90, 60, 127);
    std::vector<std::vector<float>> out(kMaxOutputChannels, std::vector<float>(256));
    float* pointers[kMaxOutputChannels];
    for (int c = 0; c < kMaxOutputChannels; ++c) pointers[c] = out[static_cast<std::size_t>(c)].data();
    r.rig.flush_events();
    r.rig.renderer->process_replacing(pointers, 256);
    EXPECT_EQ(test::peak(out[0], 0, 256), 0.0);
    // Output pair 3 is channels 6 and 7.
    EXPECT_GT(test::peak(out[6], 0, 256), 0.1);
    EXPECT_GT(test::peak(out[7], 0, 256), 0.1);
    EXPECT_TRUE(r.rig.engine.Parts[0].Active);

    // With folding on, the part's sound goes to channels 0 and 1 and pair 3 stays silent.
    r.rig.renderer->FoldToFirstPair = 1;
    r.rig.renderer->process_replacing(pointers, 256);
    EXPECT_GT(test::peak(out[0], 0, 256), 0.1);
    EXPECT_EQ(test::peak(out[6], 0, 256), 0.0);

    r.rig.engine.Parts[1].Out = 16;  // beyond the last pair: starts nothing
    r.rig.engine.LastOutputPair = 15;
    test::install_instrument(r.rig.engine, 1, test::samples_of(test::make_sample({}, test::constant(0.5))),
                             {test::full_zone()}, 1);
    note_on(r.rig.engine, 1, 60, 100, 0);
    // The count is still the single voice of part 0: part 1's note started nothing.
    EXPECT_EQ(test::sounding_voices(r.rig.engine), 1);
}

// Many voices on several parts and outputs, looped, so that every worker has work.
void busy_song(Rig& rig)
{
    // Four parts alternate mono and stereo samples with different sine frequencies, and go to
    // output pairs 0, 1, 2 and 0.
    for (int part = 0; part < 4; ++part) {
        SampleInfo s =
            test::make_sample({.Channels = part % 2 + 1, .Frames = 30000, .LoopStart = 2000, .LoopEnd = 29000},
                              test::sine(0.003 * (part + 1)));
        Zone z = test::full_zone();
        z.LoopMode = kLoopContinuous;
        z.Release = 0.05f;
        test::install_instrument(rig.engine, part, test::samples_of(std::move(s)), {z}, part);
        rig.engine.Parts[static_cast<std::size_t>(part)].Out = part % 3;
    }
    // 48 notes staggered by 8 frames over MIDI channels 0 to 3, then every third released and a
    // pitch bend on channel 0, so voices are in every stage.
    for (int i = 0; i < 48; ++i) rig.midi(i * 8, 0x90 | (i % 4), 40 + i, 60 + i);
    rig.render(2048);
    for (int i = 0; i < 48; i += 3) rig.midi(i, 0x80 | (i % 4), 40 + i, 0);
    rig.midi(100, 0xE0, 0, 100);
    rig.render(4096);
}

TEST(RenderWorkers, ThreadedOutputEqualsSingleThreadedOutput)
{
    Rig single;
    busy_song(single);
    for (int workers : {2, 4, 8}) {
        Rig threaded;
        threaded.renderer->set_multiprocessing(workers);
        // Worth 0 hands every share to the workers.
        threaded.renderer->ShareWorthAWorker = 0;
        busy_song(threaded);
        ASSERT_EQ(threaded.left.size(), single.left.size());
        double worst = 0;
        for (std::size_t i = 0; i < single.left.size(); ++i) {
            worst = std::max(worst, std::fabs(static_cast<double>(threaded.left[i] - single.left[i])));
            worst = std::max(worst, std::fabs(static_cast<double>(threaded.right[i] - single.right[i])));
        }
        EXPECT_LT(worst, 1e-5) << workers << " workers";
        // A silent result would pass the comparison, so some output is required.
        EXPECT_GT(test::rms(threaded.left, 0, threaded.left.size()), 0.01);
    }
}

// Each share has its own private buffers and they are mixed in share order, so
// the output is the same bit for bit whether a worker or the audio thread
// rendered a share: every share handed to workers, the default, and every
// share kept on the audio thread.
TEST(RenderWorkers, OutputDoesNotDependOnWhichThreadRenderedAShare)
{
    for (int workers : {2, 4}) {
        std::vector<float> first;
        // Worth 0 hands every share to workers, the largest int keeps every share on the audio
        // thread, 8192 lies between.
        for (int worth : {0, 8192, std::numeric_limits<int>::max()}) {
            Rig rig;
            rig.renderer->set_multiprocessing(workers);
            rig.renderer->ShareWorthAWorker = worth;
            busy_song(rig);
            if (first.empty()) {
                first = rig.left;
                first.insert(first.end(), rig.right.begin(), rig.right.end());
                continue;
            }
            std::vector<float> both = rig.left;
            both.insert(both.end(), rig.right.begin(), rig.right.end());
            EXPECT_EQ(both, first) << workers << " workers, shares worth a worker from " << worth;
        }
    }
}

TEST(RenderWorkers, VoicesAreSpreadByPoolIndex)
{
    Rig rig;
    rig.renderer->set_multiprocessing(4);
    test::install_instrument(rig.engine, 0, test::samples_of(test::make_sample({.Frames = 50000}, test::sine(0.01))),
                             {test::full_zone()});
    for (int i = 0; i < 9; ++i) note_on(rig.engine, 0, 50 + i, 100, 0);
    rig.render(256);
    // With 4 workers, voice 5 goes to worker 5 mod 4 = 1 and voice 8 to 8 mod 4 = 0; voice 20 was
    // never used and has -1.
    EXPECT_EQ(rig.engine.voice(5).WorkerIndex, 1);
    EXPECT_EQ(rig.engine.voice(8).WorkerIndex, 0);
    EXPECT_EQ(rig.engine.voice(20).WorkerIndex, -1);
    rig.renderer->set_multiprocessing(3);  // not a worker count: renders no voices
    rig.render(256);
    EXPECT_EQ(test::peak(rig.left, 256, 512), 0.0);
}

// Thread ids of this process's render workers.
std::set<int> render_worker_threads()
{
    // Each entry under /proc/self/task is a thread, named by its comm file; render workers carry
    // the name tk-render.
    std::set<int> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name == "tk-render") ids.insert(std::stoi(task.path().filename().string()));
    }
    return ids;
}

// A worker is started on the audio thread and keeps its scheduling; a real-time
// worker beside a normal audio thread would preempt the very thread it serves.
TEST(RenderWorkers, RunAtTheSchedulingOfTheAudioThread)
{
    struct Case {
        const char* audioThread;
        int priority;  // 0: the audio thread stays at normal priority
    };
    for (const Case& c : {Case{"normal", 0}, Case{"real-time", 20}}) {
        // Workers left by earlier tests are excluded by taking this set first.
        const std::set<int> before = render_worker_threads();
        Rig rig;
        rig.renderer->set_multiprocessing(4);
        test::install_instrument(rig.engine, 0,
                                 test::samples_of(test::make_sample({.Frames = 50000}, test::sine(0.01))),
                                 {test::full_zone()});
        for (int i = 0; i < 8; ++i) note_on(rig.engine, 0, 50 + i, 100, 0);
        bool granted = true;
        std::thread audio([&] {
            std::optional<platform::ScopedRealtimePriority> realtime;
            // The priority is set on the thread that renders, so the workers it starts see it; it
            // may be refused without privileges.
            if (c.priority > 0) granted = realtime.emplace(c.priority).granted();
            rig.render(256);
        });
        audio.join();
        if (!granted) {
            std::cout << "SCHED_FIFO not granted here: real-time case not checked\n";
            continue;
        }
        std::set<int> started;
        for (int id : render_worker_threads())
            if (!before.count(id)) started.insert(id);
        EXPECT_EQ(started.size(), 3u) << c.audioThread;  // the audio thread renders share 0
        for (int id : started) {
            sched_param param{};
            ASSERT_EQ(sched_getparam(id, &param), 0);
            // A worker must have the audio thread's policy and priority: SCHED_FIFO at 20 in the
            // real-time case, SCHED_OTHER at 0 otherwise.
            EXPECT_EQ(sched_getscheduler(id), c.priority > 0 ? SCHED_FIFO : SCHED_OTHER) << c.audioThread;
            EXPECT_EQ(param.sched_priority, c.priority) << c.audioThread;
        }
    }
}

}  // namespace
}  // namespace tk
