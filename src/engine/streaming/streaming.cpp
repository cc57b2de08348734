#include "engine/streaming/streaming.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/engine_state.h"
#include "engine/streaming/stream_file.h"
#include "engine/streaming/stream_memory.h"
#include "engine/streaming/stream_queues.h"
#include "engine/voice.h"

namespace tk {

namespace {

using Bytes = long long;  // byte positions within a sample can pass 2^31

int blocks_of(const Voice& v) { return v.TwoStreams ? 2 : 1; }
int queue_of(const Voice& v) { return v.WorkerIndex > 0 ? v.WorkerIndex : 0; }

Bytes file_offset(const Voice& v, int block) { return block ? v.Sample->FileOffset2 : v.Sample->FileOffset; }

const std::uint8_t* loop_head(const SampleInfo& s, int block) { return block ? s.LoopHead2 : s.LoopHead; }

// The frame after which the loaders place the loop head, or -1 when they
// place none. Segments and private copies carry it at the same frame, so a
// voice reads the same bytes whether its data is resident or streamed.
int loop_head_frame(const SampleInfo& s)
{
    if (!s.HasLoop || s.LoopEnd < 0 || s.LoopEnd > s.FrameCount) return -1;
    return s.LoopEnd;
}

int effective_end(const Voice& v, const StreamSegment& seg)
{
    // A looping voice runs 4 frames past its loop end, over the copied loop head.
    return seg.End + (seg.LoopEnd && v.Looping && v.LoopEnd == seg.LoopEnd ? kLoopOverrun : 0);
}

// Frame 0 of block `block` of the private resident copy.
std::uint8_t* private_data(const Voice& v, int block)
{
    const Bytes bpf = v.BytesPerFrame;
    const Bytes blockBytes = (static_cast<Bytes>(v.ResidentFrames) * bpf + 3) / 4 * 4 + kPrivateSlackBytes;
    return v.Stream.PrivateData.Bytes + block * blockBytes + kGuardBytesBefore;
}

bool read_pending(const Voice& v, const StreamSegment& seg, int block)
{
    return v.Stream.Sync->Pending[seg.Sync][block].load(std::memory_order_acquire) != 0;
}

// Waits (up to the limit) until the reader is done with the segment's memory.
// The done event, set after the pending flag clears, is what says so: only
// once it is set may the memory take a new request (or be given back).
bool wait_segment_idle(Voice& v, StreamSegment& seg)
{
    for (int b = 0; b < blocks_of(v); ++b) {
        platform::ManualResetEvent& done = v.Stream.Sync->Done[seg.Sync][b];
        if (done.is_set()) continue;
        stream_counters().Waits.fetch_add(1, std::memory_order_relaxed);
        if (!done.wait(kSegmentWaitMs)) {
            stream_counters().TimedOut.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
    }
    return true;
}

// Copies the crossfaded frames of `block` that lie in buffer frames lo .. hi - 1,
// where `frames` is the address of frame `first`.
void copy_crossfade(const Voice& v, int block, std::uint8_t* frames, int first, int lo, int hi)
{
    const SampleInfo& s = *v.Sample;
    const std::uint8_t* source = block ? s.CrossfadeBlock2 : s.CrossfadeBlock;
    if (!s.HasCrossfadeBlock || !source) return;
    lo = std::max(lo, s.CrossfadeFrom);
    hi = std::min(hi, s.CrossfadeTo);
    if (lo >= hi) return;
    const Bytes bpf = v.BytesPerFrame;
    std::memcpy(frames + (lo - first) * bpf, source + (lo - s.CrossfadeFrom) * bpf,
                static_cast<std::size_t>((hi - lo) * bpf));
}

// The segment's read is done: its patches go in before anything reads it.
void patch_segment(Voice& v, StreamSegment& seg, int block)
{
    const int patch = seg.Patch[block];
    seg.Patch[block] = 0;
    const int bpf = v.BytesPerFrame;
    if (patch & kPatchCrossfade)
        copy_crossfade(v, block, seg.Frames[block], seg.First, seg.First - kSegmentOverlapBytes / bpf,
                       seg.End + kLoopOverrun);
    if (patch & kPatchLoopHead) {
        const Bytes at = static_cast<Bytes>(loop_head_frame(*v.Sample) - seg.First) * bpf;
        const Bytes from = std::max<Bytes>(at, -kSegmentOverlapBytes);
        if (from < at + kStreamReadAhead)
            std::memcpy(seg.Frames[block] + from, loop_head(*v.Sample, block) + (from - at),
                        static_cast<std::size_t>(at + kStreamReadAhead - from));
    }
}

// Ready to be read: its reads are done (or it gave up waiting) and its
// patches are in. False while its frames must play as silence.
bool settle_segment(Voice& v, StreamSegment& seg)
{
    for (int b = 0; b < blocks_of(v); ++b) {
        if (!read_pending(v, seg, b)) continue;
        if (seg.TimedOut) return false;  // one long wait per read is enough
        stream_counters().Waits.fetch_add(1, std::memory_order_relaxed);
        if (!v.Stream.Sync->Done[seg.Sync][b].wait(kSegmentWaitMs)) {
            // The reader may still write here: never read it meanwhile.
            seg.TimedOut = 1;
            stream_counters().TimedOut.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
    }
    seg.TimedOut = 0;
    for (int b = 0; b < blocks_of(v); ++b)
        if (seg.Patch[b]) patch_segment(v, seg, b);
    return true;
}

void submit_segment_read(Voice& v, const StreamSegment& seg, int block, std::uint8_t* destination, Bytes fileOffset,
                         int length)
{
    StreamState& st = v.Stream;
    const int queue = queue_of(v);
    const bool queued =
        v.BigEndian ? submit_read_converted(queue, st.StreamFile, fileOffset, destination, length, *st.Sync, seg.Sync,
                                            block, v.Bits)
                    : submit_read(queue, st.StreamFile, fileOffset, destination, length, *st.Sync, seg.Sync, block);
    // No file, or no reader to take it: the frames play as silence.
    if (!queued) std::memset(destination, 0, static_cast<std::size_t>(length));
}

// Makes `seg` hold frames first .. last - 1 (with the overlap around them);
// with `loopHeadAtEnd` the loop head follows frame last - 1.
void fill_segment(Voice& v, StreamSegment& seg, int first, int last, bool loopHeadAtEnd)
{
    const SampleInfo& s = *v.Sample;
    const Bytes bpf = v.BytesPerFrame;
    const Bytes origin = first * bpf;
    const Bytes dataEnd = static_cast<Bytes>(v.FrameCount) * bpf;
    const int head = loop_head_frame(s);
    const bool crossfade = v.Stream.UseCrossfadeBlock && s.HasCrossfadeBlock &&
                           first - kSegmentOverlapBytes / bpf < s.CrossfadeTo && last + kLoopOverrun > s.CrossfadeFrom;
    seg.First = first;
    seg.End = last;
    seg.LoopEnd = loopHeadAtEnd ? last : 0;
    seg.TimedOut = 0;
    for (int b = 0; b < blocks_of(v); ++b) {
        std::uint8_t* frames = seg.Frames[b];
        seg.Patch[b] = crossfade ? kPatchCrossfade : 0;
        Bytes from = origin - kSegmentOverlapBytes;
        Bytes to = loopHeadAtEnd ? last * bpf : last * bpf + kSegmentOverlapBytes;
        to = std::min(to, dataEnd);
        if (from < 0) {
            // Before frame 0 resident data holds zeros; so does the segment.
            std::memset(frames + (from - origin), 0, static_cast<std::size_t>(-from));
            from = 0;
        }
        if (to == dataEnd && !loopHeadAtEnd) std::memset(frames + (dataEnd - origin), 0, kStreamReadAhead);
        if (loopHeadAtEnd) {
            std::memcpy(frames + (to - origin), loop_head(s, b), kStreamReadAhead);
        } else if (head >= 0) {
            const Bytes at = head * bpf;
            if (at >= to && at <= last * bpf + kSegmentOverlapBytes)
                std::memcpy(frames + (at - origin), loop_head(s, b), kStreamReadAhead);
            else if (at < to && at + kStreamReadAhead > from)
                seg.Patch[b] |= kPatchLoopHead;  // lands inside the read: after it
        }
        if (to > from)
            submit_segment_read(v, seg, b, frames + (from - origin), file_offset(v, b) + from,
                                static_cast<int>(to - from));
    }
}

// Segment 0, the oldest, becomes the newest (index 2), empty.
bool recycle_oldest(Voice& v)
{
    StreamSegment* seg = v.Stream.Segment;
    if (!wait_segment_idle(v, seg[0])) return false;
    std::rotate(seg, seg + 1, seg + kStreamSegments);
    seg[2].First = kNoSegment;
    return true;
}

// Once the loop's start is requested: either the segments now hold the whole
// loop and requests stop, or they resume after the wrap at `afterWrap`.
void mark_loop_requested(StreamState& st, bool wholeLoop, int afterWrap)
{
    st.SegmentsWrapped = wholeLoop ? 0 : 1;
    st.NextSegmentStart = wholeLoop ? kNoSegment : afterWrap;
    if (wholeLoop) st.LoopCovered = 1;
}

// The step that requests what follows frame d (NextSegmentStart).
bool request_segments(Voice& v, int d)
{
    StreamState& st = v.Stream;
    StreamSegment* seg = st.Segment;
    const int n = st.SegmentFrames;
    const int S = v.LoopStart;
    const int L = v.Looping ? v.LoopEnd : kNoSegment;
    const long long e = static_cast<long long>(d) + n;

    if (e < L) {
        if (d >= v.FrameCount) {
            st.NextSegmentStart = kNoSegment;  // nothing left to read
            return true;
        }
        if (!recycle_oldest(v)) return false;
        fill_segment(v, seg[2], d, static_cast<int>(std::min<long long>(e, v.FrameCount)), false);
        st.NextSegmentStart = static_cast<int>(e);
        return true;
    }

    const int loopEnd = std::min(S + n, L);  // L <= FrameCount for a looping voice
    if (d < L) {
        // The newest segment stays; the two before it take the loop's end and its start.
        if (!wait_segment_idle(v, seg[0]) || !wait_segment_idle(v, seg[1])) return false;
        std::swap(seg[0], seg[2]);
        fill_segment(v, seg[1], d, L, true);
        fill_segment(v, seg[2], S, loopEnd, loopEnd == L);
        mark_loop_requested(st, d <= loopEnd, L + n);
        return true;
    }

    if (!recycle_oldest(v)) return false;
    fill_segment(v, seg[2], S, loopEnd, loopEnd == L);
    mark_loop_requested(st, loopEnd == L, L + n);
    return true;
}

// A voice that left its loop (note-off in loop mode 4) goes on linearly
// after the frames it holds, rather than waiting for a wrap that never comes.
void resume_after_loop(Voice& v)
{
    StreamState& st = v.Stream;
    if (v.Looping || (!st.SegmentsWrapped && !st.LoopCovered)) return;
    st.SegmentsWrapped = 0;
    st.LoopCovered = 0;
    int next = std::max(v.SourcePosition, v.ResidentFrames);
    for (int pass = 0; pass < kStreamSegments; ++pass)
        for (const StreamSegment& seg : st.Segment)
            if (seg.First != kNoSegment && seg.First <= next && next < seg.End) next = seg.End;
    st.NextSegmentStart = next;
}

}  // namespace

StreamCounters& stream_counters()
{
    static StreamCounters counters;
    return counters;
}

int stream_segment_frames(int streamingSize, int bytesPerFrame, int blockSize, float baseIncrement)
{
    if (bytesPerFrame <= 0) return 0;
    const double span = static_cast<double>(blockSize) * static_cast<double>(baseIncrement) * 4.0;
    const double limit = static_cast<double>(StreamMemory::largest_slot()) / 3.0 / bytesPerFrame;
    if (!(span >= 0.0) || span >= limit) return 0;
    const long long t = static_cast<long long>(span);
    long long n = static_cast<long long>(streamingSize - kStreamReservedBytes) / bytesPerFrame / 8 * 8;
    // The smallest multiple of 8 above t: where growing the size byte by byte first gets past it.
    if (n <= t) n = (t / 8 + 1) * 8;
    return n < limit ? static_cast<int>(n) : 0;
}

void setup_stream(EngineState& engine, Voice& v)
{
    const SampleInfo& s = *v.Sample;
    const int n = stream_segment_frames(engine.StreamingSize, v.BytesPerFrame, engine.BlockSize, v.BaseIncrement);
    if (n <= 0) return;
    const Bytes segmentBytes = static_cast<Bytes>(v.BytesPerFrame) * n / 4 * 4;
    const Bytes blockBytes = kStreamSegments * segmentBytes + kSegmentSlackBytes;
    PoolBuffer memory = stream_memory().acquire(static_cast<std::size_t>(blockBytes * blocks_of(v)));
    if (!memory.Bytes) return;  // plays its resident part only

    StreamState& st = v.Stream;
    st = StreamState{};
    st.Streamed = 1;
    st.SegmentFrames = n;
    st.NextSegmentStart = v.ResidentFrames;
    st.SegmentMemory = memory;
    st.Sync = &engine.StreamSync[static_cast<std::size_t>(&v - engine.Voices.get())];
    for (int j = 0; j < kStreamSegments; ++j) {
        StreamSegment& seg = st.Segment[j];
        seg.First = kNoSegment;
        seg.Sync = j;
        for (int b = 0; b < blocks_of(v); ++b) {
            seg.Frames[b] = memory.Bytes + b * blockBytes + kSegmentGuardBytes * (j + 1) + segmentBytes * j;
            st.Sync->Pending[j][b].store(0, std::memory_order_relaxed);
            st.Sync->Done[j][b].set();
        }
    }
    st.StreamFile = stream_file_of(s);
    st.UseCrossfadeBlock = st.CrossfadeIntoResident = s.HasCrossfadeBlock ? 1 : 0;
    stream_counters().Live.fetch_add(1, std::memory_order_relaxed);
}

void extend_resident(Voice& v, int n, const int* offsets)
{
    StreamState& st = v.Stream;
    if (!st.Streamed || st.PrivateData.Bytes) return;
    const long long p = static_cast<long long>(v.SourcePosition) + offsets[n];
    if (p <= v.ResidentFrames) return;
    long long c = (4 * p + 128) / 16 * 16;
    if (c + 10 >= v.FrameCount) c = v.FrameCount;
    const Bytes bpf = v.BytesPerFrame;
    const Bytes blockBytes = (c * bpf + 3) / 4 * 4 + kPrivateSlackBytes;
    PoolBuffer memory = stream_memory().acquire(static_cast<std::size_t>(blockBytes * blocks_of(v)));
    if (!memory.Bytes) return;  // the kernel refills from the file instead

    const SampleInfo& s = *v.Sample;
    const Bytes resident = v.ResidentFrames * bpf;
    const Bytes dataEnd = static_cast<Bytes>(v.FrameCount) * bpf;
    const int head = loop_head_frame(s);
    for (int b = 0; b < blocks_of(v); ++b) {
        std::uint8_t* block = memory.Bytes + b * blockBytes;
        std::uint8_t* data = block + kGuardBytesBefore;
        const std::uint8_t* from = b ? v.Data2 : v.Data;
        std::memset(block, 0, kGuardBytesBefore - kPrivateCopyBefore);
        std::memcpy(data - kPrivateCopyBefore, from - kPrivateCopyBefore,
                    static_cast<std::size_t>(kPrivateCopyBefore + resident));
        // The frames up to c and the read-ahead after them, as the loaders lay resident data out.
        const Bytes readEnd = std::min(c * bpf + kStreamReadAhead, dataEnd);
        if (readEnd > resident) {
            read_stream_file(st.StreamFile, file_offset(v, b) + resident, data + resident,
                             static_cast<std::size_t>(readEnd - resident));
            if (v.BigEndian)
                convert_stream_bytes(data + resident, static_cast<std::size_t>(readEnd - resident), v.Bits);
        }
        if (readEnd < c * bpf + kStreamReadAhead)
            std::memset(data + readEnd, 0, static_cast<std::size_t>(c * bpf + kStreamReadAhead - readEnd));
        if (head >= 0 && head * bpf + kStreamReadAhead > resident && head <= c)
            std::memcpy(data + head * bpf, loop_head(s, b), kStreamReadAhead);
        if (b == 0)
            v.Data = data;
        else
            v.Data2 = data;
    }
    st.PrivateData = memory;
    v.ResidentFrames = static_cast<int>(c);
    st.NextSegmentStart = static_cast<int>(c);
}

void patch_crossfade(Voice& v)
{
    StreamState& st = v.Stream;
    if (!st.Streamed) return;
    if (st.UseCrossfadeBlock && !v.Sample->HasCrossfadeBlock) st.UseCrossfadeBlock = st.CrossfadeIntoResident = 0;
    if (st.CrossfadeIntoResident) {
        if (st.PrivateData.Bytes)
            for (int b = 0; b < blocks_of(v); ++b)
                copy_crossfade(v, b, private_data(v, b), 0, 0, v.ResidentFrames + kLoopOverrun);
        st.CrossfadeIntoResident = 0;
    }
    for (StreamSegment& seg : st.Segment) {
        if (seg.First == kNoSegment) continue;
        for (int b = 0; b < blocks_of(v); ++b)
            if (seg.Patch[b] && !read_pending(v, seg, b)) patch_segment(v, seg, b);
    }
}

void maintain_segments(Voice& v)
{
    StreamState& st = v.Stream;
    if (!st.Streamed || !v.sounding()) return;
    resume_after_loop(v);
    // While wrapped, the next request waits for the position to wrap; a
    // loop held in resident data needs nothing more.
    if (st.NextSegmentStart >= kNoSegment || st.SegmentsWrapped) return;
    if (v.Looping && v.LoopEnd <= v.ResidentFrames) return;
    if (static_cast<long long>(v.SourcePosition) < static_cast<long long>(st.NextSegmentStart) - st.SegmentFrames)
        return;
    request_segments(v, st.NextSegmentStart);
}

bool refill_segments(Voice& v, int frame)
{
    StreamState& st = v.Stream;
    if (!st.Streamed) return false;
    stream_counters().Refills.fetch_add(1, std::memory_order_relaxed);
    // Frames in the overrun after the loop end are held by the segment that ends the loop.
    if (v.Looping && frame >= v.LoopEnd) frame = v.LoopEnd - 1;
    st.SegmentsWrapped = 0;
    st.LoopCovered = 0;
    return request_segments(v, frame);
}

bool locate_stream_frame(Voice& v, int frame, bool mayRefill, StreamRegion& region, bool& refilled)
{
    if (frame <= v.ResidentFrames) {
        region = {0, v.ResidentFrames + 1, v.Data, v.Data2, false};
        return true;
    }
    StreamState& st = v.Stream;
    for (int attempt = 0;; ++attempt) {
        for (StreamSegment& seg : st.Segment) {
            if (seg.First == kNoSegment || frame < seg.First || frame >= effective_end(v, seg)) continue;
            // Frames that are resident are read there, so the region starts after them.
            const int lo = std::max(seg.First, v.ResidentFrames + 1);
            const Bytes skip = static_cast<Bytes>(lo - seg.First) * v.BytesPerFrame;
            const bool ready = settle_segment(v, seg);
            region = {lo, effective_end(v, seg), seg.Frames[0] + skip, seg.Frames[1] ? seg.Frames[1] + skip : nullptr,
                      !ready};
            return true;
        }
        if (attempt > 0 || !mayRefill || !refill_segments(v, frame)) return false;
        refilled = true;
    }
}

void release_stream(Voice& v)
{
    StreamState& st = v.Stream;
    if (!st.Streamed && !st.SegmentMemory.Bytes && !st.PrivateData.Bytes) return;
    if (st.Sync) {
        cancel_reads(*st.Sync);
        // A read under way still writes into this memory, and its reader
        // still touches the flags and events; both must be over first.
        for (auto& segment : st.Sync->Done)
            for (auto& done : segment) done.wait();
    }
    if (st.PrivateData.Bytes && v.Sample) {
        v.Data = v.Sample->Data;
        v.Data2 = v.Sample->Data2;
    }
    stream_memory().release(st.SegmentMemory);
    stream_memory().release(st.PrivateData);
    if (st.Streamed) stream_counters().Live.fetch_sub(1, std::memory_order_relaxed);
    st = StreamState{};
}

}  // namespace tk
