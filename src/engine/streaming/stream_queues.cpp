/*
 * Keeps the process-wide rings of disk read requests and the reader thread that drains each one. A
 * submitter claims a ring position, records in the voice's SegmentSync where the read went, and
 * publishes the cell. Its reader takes cells strictly in position order and performs each live
 * read; a canceller that swaps the cell's claim first turns the read into a dropped cell, which
 * the reader skips. Either way the buffer's pending flag is cleared and then its done event is
 * set. Allocation, starting and stopping run under `control_`, and stopping drains whatever is
 * still queued as cancelled reads.
 */
#include "engine/streaming/stream_queues.h"

#include "engine/streaming/stream_file.h"
#include "platform/threads/threads.h"

namespace tk {

namespace {

// A position's lap is position >> kRingBits and its cell is position & kRingMask; position 70000
// is lap 1, cell 4464.
constexpr int kRingBits = 16;
constexpr std::uint64_t kRingMask = kStreamRingSize - 1;
static_assert(kStreamRingSize == 1 << kRingBits);

// Only 2, 4 or 8 get that many queues; 0, 6 or any other value gets queue 0 alone.
int queues_for(int multiprocessing)
{
    switch (multiprocessing) {
    case 2:
        return 2;
    case 4:
        return 4;
    case 8:
        return 8;
    default:
        return 1;
    }
}

// Cells are plain zeroed memory (calloc leaves untouched pages uncommitted),
// so their shared words are reached through atomic references.
std::atomic_ref<std::uint64_t> word(std::uint64_t& w) { return std::atomic_ref<std::uint64_t>(w); }

// Each lap uses three turn values: free, published and taken. Position 70000 (lap 1) is free at 2
// and published at 3, and taking it stores 4, which is the free turn of position 70000 + 65536.
std::uint64_t free_turn(std::uint64_t position) { return 2 * (position >> kRingBits); }

}  // namespace

StreamQueues& stream_queues()
{
    static StreamQueues queues;
    return queues;
}

StreamQueues::~StreamQueues() { stop(); }

// A ring that fails to allocate is skipped, so ring_exists stays false and submits to that queue
// fail. Existing rings are left alone.
void StreamQueues::allocate(int multiprocessing)
{
    std::lock_guard lock(control_);
    const bool reading = readers_running() > 0;
    for (int k = 0; k < queues_for(multiprocessing); ++k) {
        Queue& q = queues_[k];
        if (!q.Ring) {
            void* ring = std::calloc(kStreamRingSize, sizeof(Cell));
            if (!ring) continue;
            q.Ring.reset(static_cast<Cell*>(ring));
            // Published only after the zeroed ring is owned, so a thread that sees a non-null view
            // sees all-zero turns, which are free for lap 0.
            q.RingView.store(q.Ring.get(), std::memory_order_release);
        }
        if (reading) start_reader(k);
    }
}

void StreamQueues::start_readers()
{
    std::lock_guard lock(control_);
    for (int k = 0; k < kStreamQueueCount; ++k) start_reader(k);
}

void StreamQueues::start_reader(int index)
{
    Queue& q = queues_[index];
    if (!q.Ring || q.Reader.joinable()) return;
    // Clearing the flag here lets submissions in again after a stop, and keeps the new loop from
    // exiting at once.
    stopping_.store(0, std::memory_order_release);
    q.Reader = platform::start_thread([this, index] { reader_loop(index); }, "tk-stream");
    platform::set_realtime_priority(q.Reader, kReaderPriority);
    // Set last, so submit refuses this queue until the reader thread exists.
    q.ReaderRunning.store(1, std::memory_order_release);
}

void StreamQueues::attach()
{
    std::lock_guard lock(control_);
    ++attached_;
}

void StreamQueues::detach()
{
    std::lock_guard lock(control_);
    if (--attached_ == 0) stop_readers();
}

bool StreamQueues::ring_exists(int queue) const
{
    return queue >= 0 && queue < kStreamQueueCount &&
           queues_[queue].RingView.load(std::memory_order_acquire) != nullptr;
}

bool StreamQueues::submit(int queue, const StreamRequest& request)
{
    if (stopping_.load(std::memory_order_acquire) || request.File == 0 || !request.Sync || !ring_exists(queue))
        return false;
    Queue& q = queues_[queue];
    if (!q.ReaderRunning.load(std::memory_order_acquire)) return false;  // it would wait for nobody
    Cell* ring = q.RingView.load(std::memory_order_acquire);

    // A failed compare_exchange_weak reloads `position`, so the loop retries with the current
    // write index.
    std::uint64_t position = q.Write.load(std::memory_order_relaxed);
    Cell* cell;
    for (;;) {
        cell = &ring[position & kRingMask];
        const std::uint64_t turn = word(cell->Turn).load(std::memory_order_acquire);
        if (turn == free_turn(position)) {
            if (q.Write.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
        } else if (turn < free_turn(position)) {
            return false;  // the reader has not taken this cell's request of the lap before: full
        } else {
            position = q.Write.load(std::memory_order_relaxed);  // another producer took it
        }
    }

    // Done is reset before Pending is set, and all of this precedes the release store of Turn. A
    // reader or canceller that sees the cell published therefore sees these records too.
    SegmentSync& sync = *request.Sync;
    sync.Done[request.Segment][request.Block].reset();
    sync.Pending[request.Segment][request.Block].store(1, std::memory_order_relaxed);
    sync.Queue[request.Segment][request.Block] = queue;
    sync.Position[request.Segment][request.Block] = position;
    cell->Request = request;
    // Position + 1 identifies this lap's request, so a claim left from an earlier lap never
    // matches, and it is never 0.
    word(cell->Claim).store(position + 1, std::memory_order_relaxed);
    word(cell->Turn).store(free_turn(position) + 1, std::memory_order_release);
    q.Work.set();
    return true;
}

StreamQueues::Taken StreamQueues::take(Queue& q, StreamRequest& request)
{
    Cell* ring = q.RingView.load(std::memory_order_acquire);
    // Read is written only by this queue's single reader, or by stop_readers after the join.
    const std::uint64_t position = q.Read.load(std::memory_order_relaxed);
    Cell& cell = ring[position & kRingMask];
    // Not yet published (its producer may still be filling it): nothing to take for now.
    if (word(cell.Turn).load(std::memory_order_acquire) != free_turn(position) + 1) return Taken::Nothing;
    // Taking the claim wins the request against a canceller.
    const bool live = word(cell.Claim).exchange(0, std::memory_order_acq_rel) == position + 1;
    // Copied before the turn frees the cell, since a producer of the next lap may overwrite it
    // right after.
    request = cell.Request;
    word(cell.Turn).store(free_turn(position) + 2, std::memory_order_release);
    q.Read.store(position + 1, std::memory_order_release);
    return live ? Taken::Live : Taken::Dropped;
}

void StreamQueues::release_unread(const StreamRequest& request)
{
    // Pending is cleared before Done is set, so whoever wakes on Done sees no read pending.
    request.Sync->Pending[request.Segment][request.Block].store(0, std::memory_order_release);
    request.Sync->Done[request.Segment][request.Block].set();
}

void StreamQueues::execute(const StreamRequest& request)
{
    const auto length = static_cast<std::size_t>(request.Length);
    // Short or failed reads are not checked here, because read_stream_file zeroes whatever it
    // could not read.
    read_stream_file(request.File, request.Offset, request.Destination, length);
    if (request.Convert) convert_stream_bytes(request.Destination, length, request.Bits);
    readsDone_.fetch_add(1, std::memory_order_relaxed);
    // The done event is the last thing touched: once it is set the voice may
    // reuse the memory, its flag and its event.
    release_unread(request);
}

void StreamQueues::reader_loop(int index)
{
    Queue& q = queues_[index];
    StreamRequest request;
    while (!stopping_.load(std::memory_order_acquire)) {
        q.Work.wait();
        if (stopping_.load(std::memory_order_acquire)) break;
        // Reset before draining: a submit after this point sets the event again, so its request is
        // not left waiting.
        q.Work.reset();
        // While paused, requests stay in the ring; set_paused(false) wakes the reader to take
        // them.
        while (!paused_.load(std::memory_order_acquire) && !stopping_.load(std::memory_order_acquire)) {
            const Taken taken = take(q, request);
            if (taken == Taken::Nothing) break;
            if (taken == Taken::Live) execute(request);
        }
    }
}

void StreamQueues::cancel(SegmentSync& sync)
{
    for (int s = 0; s < kStreamSegments; ++s) {
        for (int b = 0; b < kStreamBlocks; ++b) {
            // Pending 0 means this buffer has no read outstanding, so its Queue and Position may
            // be stale.
            if (!sync.Pending[s][b].load(std::memory_order_acquire)) continue;
            Cell* ring = queues_[sync.Queue[s][b]].RingView.load(std::memory_order_acquire);
            const std::uint64_t position = sync.Position[s][b];
            std::uint64_t claim = position + 1;
            // Succeeds only while the reader has not yet exchanged the claim. The cell stays in
            // the ring and the reader later takes it as Dropped.
            if (!word(ring[position & kRingMask].Claim).compare_exchange_strong(claim, 0, std::memory_order_acq_rel))
                continue;  // the reader has it
            release_unread({.Sync = &sync, .Segment = s, .Block = b});
            readsCancelled_.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

void StreamQueues::stop()
{
    std::lock_guard lock(control_);
    stop_readers();
}

void StreamQueues::stop_readers()
{
    // Set first, so submit refuses new requests and every reader loop exits after it is woken
    // below.
    stopping_.store(1, std::memory_order_release);
    for (Queue& q : queues_) q.Work.set();
    for (Queue& q : queues_) {
        if (q.Reader.joinable()) q.Reader.join();
        q.ReaderRunning.store(0, std::memory_order_release);
    }
    StreamRequest request;
    // After the join, any published request nobody took is released here, so no voice waits on its
    // done event. Dropped cells were already released by their canceller.
    for (Queue& q : queues_) {
        if (!q.Ring) continue;
        for (Taken taken; (taken = take(q, request)) != Taken::Nothing;) {
            if (taken != Taken::Live) continue;
            release_unread(request);
            readsCancelled_.fetch_add(1, std::memory_order_relaxed);
        }
        // Reset so a reader started later does not wake to an empty ring.
        q.Work.reset();
    }
}

void StreamQueues::set_paused(bool paused)
{
    paused_.store(paused ? 1 : 0, std::memory_order_release);
    // Wakes each reader to take what queued while paused.
    if (!paused)
        for (Queue& q : queues_) q.Work.set();
}

int StreamQueues::queued(int queue) const
{
    if (!ring_exists(queue)) return 0;
    const Queue& q = queues_[queue];
    Cell* ring = q.RingView.load(std::memory_order_acquire);
    int live = 0;
    const std::uint64_t write = q.Write.load(std::memory_order_acquire);
    // Counts only cells whose claim still matches their position, so cancelled and already-taken
    // requests are not counted.
    for (std::uint64_t i = q.Read.load(std::memory_order_acquire); i != write; ++i)
        live += word(ring[i & kRingMask].Claim).load(std::memory_order_acquire) == i + 1;
    return live;
}

int StreamQueues::readers_running() const
{
    int count = 0;
    for (const Queue& q : queues_) count += q.ReaderRunning.load(std::memory_order_acquire);
    return count;
}

void allocate_queues(int multiprocessing) { stream_queues().allocate(multiprocessing); }

void start_stream_readers() { stream_queues().start_readers(); }

void attach_stream_readers() { stream_queues().attach(); }

void detach_stream_readers() { stream_queues().detach(); }

bool submit_read(int queue, int file, std::int64_t offset, std::uint8_t* destination, int length, SegmentSync& sync,
                 int segment, int block)
{
    // Fields in order: File, Offset, Destination, Length, Convert 0, Bits 0, Sync, Segment, Block.
    return stream_queues().submit(queue, {file, offset, destination, length, 0, 0, &sync, segment, block});
}

bool submit_read_converted(int queue, int file, std::int64_t offset, std::uint8_t* destination, int length,
                           SegmentSync& sync, int segment, int block, int bits)
{
    return stream_queues().submit(queue, {file, offset, destination, length, 1, bits, &sync, segment, block});
}

void cancel_reads(SegmentSync& sync) { stream_queues().cancel(sync); }

void stop_streaming() { stream_queues().stop(); }

}  // namespace tk
