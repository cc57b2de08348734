#include "engine/block_renderer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/engine_state.h"
#include "engine/engine_tables.h"
#include "engine/midi_input.h"
#include "engine/streaming/stream_queues.h"
#include "engine/streaming/streaming.h"
#include "engine/voice_chain.h"
#include "platform/threads/threads.h"

namespace tk {

namespace {

// Who renders a worker's share of the current block (the low bits of RenderWorker::Share).
constexpr std::uint64_t kOpen = 0, kTakenByWorker = 1, kTakenByAudioThread = 2, kTakerBits = 3;

std::uint64_t share_word(std::uint64_t block, int frames, std::uint64_t taker)
{
    return (block << 32) | (static_cast<std::uint64_t>(frames) << 2) | taker;
}

// Moves an open share to `taker` and gives its frame count; 0 when someone else has it.
int take_share(std::atomic<std::uint64_t>& share, std::uint64_t taker)
{
    std::uint64_t word = share.load(std::memory_order_acquire);
    if ((word & kTakerBits) != kOpen ||
        !share.compare_exchange_strong(word, word | taker, std::memory_order_acq_rel, std::memory_order_acquire))
        return 0;
    return static_cast<int>((word >> 2) & 0x3FFFFFFF);
}

int round_up(int value, int step) { return (value + step - 1) / step * step; }

void clear(float* buffer, int n) { std::memset(buffer, 0, static_cast<std::size_t>(n) * sizeof(float)); }

void add_into(float* out, const float* in, int n)
{
    for (int k = 0; k < n; ++k) out[k] += in[k];
}

}  // namespace

BlockRenderer::BlockRenderer(EngineState& engine) : engine_(engine)
{
    resize_scratch(engine.BlockSize);
    allocate_queues(multiprocessing_);
    attach_stream_readers();
}

BlockRenderer::~BlockRenderer()
{
    {
        EngineHold hold(engine_);
        shuttingDown_ = 1;
    }
    for (auto& w : workers_) w.Start.set();
    for (auto& w : workers_)
        if (w.Thread.joinable()) w.Thread.join();
    detach_stream_readers();
}

int BlockRenderer::output_channels() const
{
    return 2 * std::clamp(engine_.LastOutputPair, 0, kMaxOutputPairs - 1) + 2;
}

void BlockRenderer::resize_scratch(int blockSize)
{
    engine_tables();  // built here so the audio thread never builds them
    for (auto& w : workers_) w.Scratch.resize(blockSize);
}

// [audio thread] Between two blocks its workers are idle, so their scratch
// sets may be made again.
void BlockRenderer::grow_block_size(int frames)
{
    engine_.BlockSize = round_up(frames, kBlockGranularity);
    resize_scratch(engine_.BlockSize);
}

void BlockRenderer::ensure_internal_length(int frames)
{
    if (InternalLength >= frames) return;
    InternalLength = frames;
    for (int c = 0; c < kMaxOutputChannels; ++c) {
        internal_[c].reset(static_cast<std::size_t>(InternalLength));
        internalPointers_[c] = internal_[c].data();
    }
}

int BlockRenderer::set_block_size(int frames)
{
    EngineHold hold(engine_);
    if (hold) {
        Leftover = 0;
        engine_.BlockSize = std::max(8, round_up(frames, 8));
        resize_scratch(engine_.BlockSize);
    }
    return engine_.BlockSize;
}

void BlockRenderer::set_sample_rate(float rate)
{
    EngineHold hold(engine_);
    if (hold) engine_.SampleRate = rate;
}

void BlockRenderer::suspend()
{
    if (!suspended_) engine_.Busy.fetch_add(1);
    suspended_ = true;
    EngineHold hold(engine_);
    if (!hold) return;  // the voices stop at the next suspension
    Leftover = 0;
    stop_all_voices(engine_);
}

void BlockRenderer::resume()
{
    EngineHold hold(engine_);
    if (hold) Leftover = 0;
    if (suspended_) engine_.Busy.fetch_sub(1);
    suspended_ = false;
}

void BlockRenderer::set_multiprocessing(int workers)
{
    EngineHold hold(engine_);
    if (!hold) return;
    multiprocessing_ = workers;
    allocate_queues(workers);
    if (engine_.StreamingPreloadTime > 0) start_stream_readers();
}

int BlockRenderer::process_events(const vst::VstEvents* events)
{
    BlockGate::Entry entry(engine_.Gate);
    return entry ? tk::process_events(engine_, events, blocked()) : 1;
}

void BlockRenderer::process_replacing(float** outputs, int count)
{
    int channels = output_channels();
    if (count <= 0) return;
    for (int c = 0; c < channels; ++c) clear(outputs[c], count);
    BlockGate::Entry entry(engine_.Gate);
    if (!entry || shuttingDown_) return;
    if (count > engine_.BlockSize) grow_block_size(count);
    if (count == engine_.BlockSize && Leftover == 0) {
        render_block(outputs, count);
        return;
    }
    int delivered = std::min(count, Leftover);
    for (int c = 0; c < channels && delivered > 0; ++c)
        std::memcpy(outputs[c], internal_[c].data() + (InternalLength - Leftover),
                    static_cast<std::size_t>(delivered) * sizeof(float));
    Leftover -= delivered;
    int rest = count - delivered;
    if (rest <= 0) return;

    ensure_internal_length(round_up(rest, kInternalGranularity));
    if (engine_.BlockSize < InternalLength) grow_block_size(InternalLength);
    for (int c = 0; c < channels; ++c) clear(internalPointers_[c], InternalLength);
    render_block(internalPointers_, InternalLength);
    for (int c = 0; c < channels; ++c)
        std::memcpy(outputs[c] + delivered, internal_[c].data(), static_cast<std::size_t>(rest) * sizeof(float));
    Leftover = InternalLength - rest;
}

void BlockRenderer::process_exact(float** outputs, int count)
{
    const int channels = output_channels();
    if (count <= 0) return;
    for (int c = 0; c < channels; ++c) clear(outputs[c], count);
    BlockGate::Entry entry(engine_.Gate);
    if (!entry || shuttingDown_) return;
    float* piece[kMaxOutputChannels] = {};
    for (int done = 0; done < count; done += engine_.BlockSize) {
        for (int c = 0; c < channels; ++c) piece[c] = outputs[c] + done;
        render_block(piece, std::min(count - done, engine_.BlockSize));
    }
}

void BlockRenderer::render_block(float** outputs, int n)
{
    if (engine_.RenderSuspended || engine_.Busy || shuttingDown_) return;
    platform::ScopedDenormalGuard denormals;
    int workers = (multiprocessing_ == 2 || multiprocessing_ == 4 || multiprocessing_ == 8) ? multiprocessing_ : 0;
    int mask = workers ? workers - 1 : 0;
    int shareVoices[kMaxWorkers] = {};
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = engine_.voice(i);
        v.WorkerIndex = v.sounding() ? (i & mask) : -1;
        if (v.WorkerIndex >= 0) ++shareVoices[v.WorkerIndex];
    }
    if (workers)
        render_on_workers(outputs, n, workers, shareVoices);
    else if (multiprocessing_ == 0)
        render_here(outputs, n);

    for (auto& part : engine_.Parts) part.Active = 0;
    for (int i = 0; i < kVoiceCount; ++i)
        if (engine_.voice(i).sounding()) engine_.Parts[static_cast<std::size_t>(engine_.voice(i).Part)].Active = 1;
    if (FrameCounter >= NextRefresh) {
        engine_.notify(kNotifyRefresh, -1);
        NextRefresh += static_cast<long long>(engine_.SampleRate / 4);
    }
    FrameCounter += n;
}

void BlockRenderer::render_here(float** outputs, int n)
{
    RenderScratch& scratch = workers_[0].Scratch;
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = engine_.voice(i);
        if (!v.sounding() || v.WorkerIndex != 0) continue;
        if (v.StartOffset >= n) {
            v.StartOffset -= n;  // starts in a later block
            continue;
        }
        int pair = FoldToFirstPair ? 0 : v.OutPair;
        if (pair > engine_.LastOutputPair) continue;  // no such host channel any more
        int offset = v.StartOffset;
        v.StartOffset = 0;
        render_voice(engine_, v, scratch, n - offset, outputs[2 * pair] + offset, outputs[2 * pair + 1] + offset);
        if (!v.sounding()) release_stream(v);
    }
}

// The audio thread renders share 0 itself while the worker threads render
// the others; a worker is woken only when its share is worth the wake-up, and
// a share that its worker has not begun by the time the audio thread is free
// is rendered by the audio thread. Every share keeps its own private buffers,
// so the mix is the same whoever rendered it.
void BlockRenderer::render_on_workers(float** outputs, int n, int workers, const int* shareVoices)
{
    ++block_;
    bool posted[kMaxWorkers] = {};
    bool started[kMaxWorkers] = {};
    for (int w = 1; w < workers; ++w) {
        RenderWorker& worker = workers_[w];
        // Started on the audio thread, a worker inherits its scheduling: real-time
        // under a real-time host. A real-time worker beside a normal audio thread
        // would take that thread's core whenever it woke there, and the shares that
        // should run side by side would run one after the other.
        if (!worker.Thread.joinable()) {
            worker.Thread = platform::start_thread([this, w] { worker_loop(w); }, "tk-render");
            started[w] = true;
        }
        worker.UsedPairs = 0;
        // A new worker gets its share however small and is waited for, so that
        // its own start-up is over before the steady blocks.
        if (shareVoices[w] * n < ShareWorthAWorker && !started[w]) continue;
        worker.Done.reset();
        worker.Share.store(share_word(block_, n, kOpen), std::memory_order_release);
        worker.Start.set();
        posted[w] = true;
    }
    render_share(0, workers_[0].Scratch, n);
    // The worker woken last is the likeliest not to have begun.
    for (int w = workers - 1; w >= 1; --w) {
        if (!posted[w] && shareVoices[w] > 0)
            render_share(w, workers_[0].Scratch, n);
        else if (posted[w] && !started[w] && take_share(workers_[w].Share, kTakenByAudioThread) > 0)
            render_share(w, workers_[0].Scratch, n);
    }
    for (int w = 1; w < workers; ++w)
        if (posted[w] && (workers_[w].Share.load(std::memory_order_acquire) & kTakerBits) != kTakenByAudioThread)
            workers_[w].Done.wait();
    mix_shares(outputs, n, workers);
}

// Worker order per channel, as if every private buffer were added; buffers
// no voice wrote this block hold no sound and are skipped.
void BlockRenderer::mix_shares(float** outputs, int n, int workers)
{
    const int pairs = output_channels() / 2;
    for (int w = 0; w < workers; ++w) {
        RenderScratch& scratch = workers_[w].Scratch;
        for (std::uint32_t used = workers_[w].UsedPairs; used != 0; used &= used - 1) {
            const int pair = std::countr_zero(used);
            if (pair >= pairs) break;  // the higher pairs reach no host channel either
            add_into(outputs[2 * pair], scratch.Outputs[2 * pair].data(), n);
            add_into(outputs[2 * pair + 1], scratch.Outputs[2 * pair + 1].data(), n);
        }
    }
}

void BlockRenderer::render_share(int index, RenderScratch& scratch, int n)
{
    RenderWorker& worker = workers_[index];
    worker.UsedPairs = 0;
    for (int i = 0; i < kVoiceCount && !shuttingDown_; ++i) {
        Voice& v = engine_.voice(i);
        // The index first: another worker may be ending its own voices meanwhile.
        if (v.WorkerIndex != index || !v.sounding()) continue;
        if (v.StartOffset >= n) {
            v.StartOffset -= n;
            continue;
        }
        const std::uint32_t pairBit = 1u << v.OutPair;
        float* left = worker.Scratch.Outputs[2 * v.OutPair].data();
        float* right = worker.Scratch.Outputs[2 * v.OutPair + 1].data();
        if ((worker.UsedPairs & pairBit) == 0) {
            clear(left, n);
            clear(right, n);
            worker.UsedPairs |= pairBit;
        }
        int offset = v.StartOffset;
        v.StartOffset = 0;
        render_voice(engine_, v, scratch, n - offset, left + offset, right + offset);
        if (!v.sounding()) release_stream(v);
    }
}

void BlockRenderer::worker_loop(int index)
{
    platform::ScopedDenormalGuard denormals;
    RenderWorker& worker = workers_[index];
    while (!shuttingDown_) {
        worker.Start.wait();
        if (shuttingDown_) break;
        worker.Start.reset();
        // A worker woken late finds its share taken by the audio thread, or
        // already the next block's share, which it may take as well.
        const int n = take_share(worker.Share, kTakenByWorker);
        if (n == 0) continue;
        render_share(index, worker.Scratch, n);
        worker.Done.set();
    }
}

}  // namespace tk
