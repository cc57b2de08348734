#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "engine/aligned_array.h"
#include "engine/engine_limits.h"
#include "engine/render_scratch.h"
#include "platform/threads/manual_reset_event.h"
#include "platform/vst/vst_events.h"

namespace tk {

struct EngineState;
struct Voice;

// One share of the voices with its own scratch set. Share 0 is rendered by
// the audio thread itself, every other share by a thread of its own unless
// the audio thread gets to it first. Events are manual-reset: the audio
// thread resets `Done`, posts the share and sets `Start`; the worker resets
// `Start`, takes the share, renders it and sets `Done`.
struct RenderWorker {
    RenderScratch Scratch;
    std::thread Thread;
    platform::ManualResetEvent Start{false};
    platform::ManualResetEvent Done{true};
    // The share of the current block: (block << 32) | (frames << 2) | taker.
    // Whoever moves the taker from kOpen renders it; the other leaves it alone.
    std::atomic<std::uint64_t> Share{0};
    std::uint32_t UsedPairs = 0;  // private output pairs written in this block
};

// The audio path: adapts host blocks to whole internal blocks, renders every
// sounding voice on the audio thread or on 2, 4 or 8 workers, and mixes.
// Workers render only inside a block of the audio thread, so once the engine's
// hand-off (block_gate.h) has seen the audio path leave, they are idle too: a
// worker that wakes after its block finds its share taken and touches nothing
// but its own share word and events.
class BlockRenderer {
public:
    // [user-interface thread] The engine uses the process's disk readers from
    // now until the renderer is destroyed.
    explicit BlockRenderer(EngineState& engine);
    ~BlockRenderer();
    BlockRenderer(const BlockRenderer&) = delete;
    BlockRenderer& operator=(const BlockRenderer&) = delete;

    // [audio thread] Fills 2 x LastOutputPair + 2 host channels with `count` frames.
    void process_replacing(float** outputs, int count);
    // [audio thread] Fills the host channels with exactly `count` frames rendered now,
    // in pieces of at most BlockSize: nothing is rendered ahead, so every event sounds
    // at its own frame whatever the block length, and no buffer is made.
    void process_exact(float** outputs, int count);
    // [audio thread] Hands the host's MIDI events to the engine.
    int process_events(const vst::VstEvents* events);

    // [audio thread] Renders exactly n <= BlockSize frames into zeroed buffers.
    void render_block(float** outputs, int n);

    // [user-interface thread] Host settings, each applied once the audio path
    // has left its block. The block size is rounded up to a multiple of 8;
    // the size stored is returned.
    int set_block_size(int frames);
    void set_sample_rate(float rate);
    // Suspension keeps the engine busy until resume; its voices stop.
    void suspend();
    void resume();
    // [user-interface thread] 0, 2, 4 or 8 render workers; the disk queues
    // follow, and their readers start when streaming is on.
    void set_multiprocessing(int workers);
    int multiprocessing() const { return multiprocessing_; }

    void resize_scratch(int blockSize);

    bool blocked() const { return shuttingDown_.load(); }

    int FoldToFirstPair = 0;  // the standalone host plays only the first pair
    // Waking a worker costs the audio thread a system call, and the worker begins
    // some 10 to 40 us later on the virtual machines measured; a share with less
    // work than this (voices x frames, some 30 us) is rendered by the audio thread.
    int ShareWorthAWorker = 8192;

    // [audio thread]
    int InternalLength = 0;
    int Leftover = 0;
    long long FrameCounter = 0;
    long long NextRefresh = 0;

private:
    void worker_loop(int index);
    void render_share(int index, RenderScratch& scratch, int n);
    void mix_shares(float** outputs, int n, int workers);
    void render_on_workers(float** outputs, int n, int workers, const int* shareVoices);
    void render_here(float** outputs, int n);
    void grow_block_size(int frames);
    void ensure_internal_length(int frames);
    int output_channels() const;

    EngineState& engine_;
    int multiprocessing_ = 0;           // 0, 2, 4 or 8 render workers
    bool suspended_ = false;            // [user-interface thread] holds one count of Busy
    std::atomic<int> shuttingDown_{0};  // the workers leave their loop
    std::uint64_t block_ = 0;           // [audio thread] blocks handed to workers
    RenderWorker workers_[kMaxWorkers];
    AlignedArray<float> internal_[kMaxOutputChannels];
    float* internalPointers_[kMaxOutputChannels] = {};
};

}  // namespace tk
