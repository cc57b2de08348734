#include "engine/streaming/stream_queues.h"

#include <cstring>

#include "engine/streaming/stream_file.h"
#include "platform/threads/threads.h"

namespace tk {

namespace {

constexpr unsigned kRingMask = kStreamRingSize - 1;
static_assert((kStreamRingSize & (kStreamRingSize - 1)) == 0);

int queues_for(int multiprocessing)
{
    switch (multiprocessing) {
    case 2: return 2;
    case 4: return 4;
    case 8: return 8;
    default: return 1;
    }
}

// The ring is plain zeroed memory; the file field is the one the reader
// and a canceller may race for, so it is only touched atomically.
std::atomic_ref<int> file_of(StreamRequest& request) { return std::atomic_ref<int>(request.File); }

}  // namespace

StreamQueues& stream_queues()
{
    static StreamQueues queues;
    return queues;
}

StreamQueues::~StreamQueues() { stop(); }

void StreamQueues::allocate(int multiprocessing)
{
    for (int k = 0; k < queues_for(multiprocessing); ++k) {
        Queue& q = queues_[k];
        if (q.Ring) continue;
        // calloc: the pages stay untouched until requests reach them.
        void* ring = std::calloc(kStreamRingSize, sizeof(StreamRequest));
        if (!ring) continue;
        q.Ring.reset(static_cast<StreamRequest*>(ring));
        q.RingView.store(q.Ring.get(), std::memory_order_release);
    }
}

bool StreamQueues::ring_exists(int queue) const
{
    return queue >= 0 && queue < kStreamQueueCount &&
           queues_[queue].RingView.load(std::memory_order_acquire) != nullptr;
}

bool StreamQueues::submit(int queue, const StreamRequest& request)
{
    if (stopping_.load(std::memory_order_acquire) || request.File == 0 || !ring_exists(queue)) return false;
    Queue& q = queues_[queue];
    StreamRequest* ring = q.RingView.load(std::memory_order_acquire);

    request.DoneEvent->reset();
    request.PendingFlag->store(1, std::memory_order_relaxed);
    const unsigned write = q.Write.load(std::memory_order_relaxed);
    StreamRequest& slot = ring[write & kRingMask];
    slot.Offset = request.Offset;
    slot.Destination = request.Destination;
    slot.Length = request.Length;
    slot.PendingFlag = request.PendingFlag;
    slot.Convert = request.Convert;
    slot.Bits = request.Bits;
    slot.DoneEvent = request.DoneEvent;
    file_of(slot).store(request.File, std::memory_order_relaxed);
    q.Write.store(write + 1, std::memory_order_release);
    q.Idle.reset();
    q.Work.set();

    if (!q.ReaderStarted.load(std::memory_order_acquire)) {
        q.Reader = platform::start_thread([this, queue] { reader_loop(queue); }, "tk-stream");
        platform::set_realtime_priority(q.Reader, kReaderPriority);
        q.ReaderStarted.store(1, std::memory_order_release);
    }
    return true;
}

void StreamQueues::release_unread(StreamRequest& request)
{
    request.PendingFlag->store(0, std::memory_order_release);
    request.DoneEvent->set();
}

void StreamQueues::execute(StreamRequest& request, int file)
{
    const auto length = static_cast<std::size_t>(request.Length);
    read_stream_file(file, request.Offset, request.Destination, length);
    if (request.Convert) convert_stream_bytes(request.Destination, length, request.Bits);
    readsDone_.fetch_add(1, std::memory_order_relaxed);
    // The done event is the last thing touched: once it is set the voice may
    // reuse the memory, its flag and its event.
    request.PendingFlag->store(0, std::memory_order_release);
    request.DoneEvent->set();
}

void StreamQueues::reader_loop(int index)
{
    Queue& q = queues_[index];
    StreamRequest* ring = q.RingView.load(std::memory_order_acquire);
    while (!stopping_.load(std::memory_order_acquire)) {
        q.Work.wait();
        if (stopping_.load(std::memory_order_acquire)) break;
        q.Work.reset();
        for (;;) {
            if (paused_.load(std::memory_order_acquire) || stopping_.load(std::memory_order_acquire)) break;
            const unsigned read = q.Read.load(std::memory_order_relaxed);
            if (read == q.Write.load(std::memory_order_acquire)) break;
            StreamRequest& request = ring[read & kRingMask];
            // Taking the file wins the request against a canceller.
            const int file = file_of(request).exchange(0, std::memory_order_acq_rel);
            q.Read.store(read + 1, std::memory_order_release);
            if (file) execute(request, file);
        }
        q.Idle.set();
    }
}

void StreamQueues::cancel(int file)
{
    if (file == 0) return;
    for (Queue& q : queues_) {
        StreamRequest* ring = q.RingView.load(std::memory_order_acquire);
        if (!ring) continue;
        const unsigned write = q.Write.load(std::memory_order_acquire);
        for (unsigned i = q.Read.load(std::memory_order_acquire); i != write; ++i) {
            StreamRequest& request = ring[i & kRingMask];
            int expected = file;
            if (file_of(request).compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) {
                release_unread(request);
                readsCancelled_.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }
}

void StreamQueues::stop()
{
    paused_.store(1, std::memory_order_release);
    stopping_.store(1, std::memory_order_release);
    for (Queue& q : queues_) q.Work.set();
    for (Queue& q : queues_) {
        if (q.Reader.joinable()) q.Reader.join();
        q.ReaderStarted.store(0, std::memory_order_release);
    }
    for (Queue& q : queues_) {
        StreamRequest* ring = q.RingView.load(std::memory_order_acquire);
        if (!ring) continue;
        const unsigned write = q.Write.load(std::memory_order_acquire);
        for (unsigned i = q.Read.load(std::memory_order_relaxed); i != write; ++i) {
            StreamRequest& request = ring[i & kRingMask];
            if (file_of(request).exchange(0, std::memory_order_acq_rel)) {
                release_unread(request);
                readsCancelled_.fetch_add(1, std::memory_order_relaxed);
            }
            std::memset(static_cast<void*>(&request), 0, sizeof request);
        }
        q.Read.store(write, std::memory_order_release);
        q.Work.reset();
        q.Idle.set();
    }
    stopping_.store(0, std::memory_order_release);
    paused_.store(0, std::memory_order_release);
}

void StreamQueues::set_paused(bool paused)
{
    paused_.store(paused ? 1 : 0, std::memory_order_release);
    if (!paused)
        for (Queue& q : queues_) q.Work.set();
}

int StreamQueues::queued(int queue) const
{
    if (!ring_exists(queue)) return 0;
    const Queue& q = queues_[queue];
    StreamRequest* ring = q.RingView.load(std::memory_order_acquire);
    int live = 0;
    const unsigned write = q.Write.load(std::memory_order_acquire);
    for (unsigned i = q.Read.load(std::memory_order_acquire); i != write; ++i)
        live += std::atomic_ref<int>(ring[i & kRingMask].File).load(std::memory_order_acquire) != 0;
    return live;
}

int StreamQueues::readers_running() const
{
    int count = 0;
    for (const Queue& q : queues_) count += q.ReaderStarted.load(std::memory_order_acquire);
    return count;
}

void allocate_queues(int multiprocessing) { stream_queues().allocate(multiprocessing); }

bool submit_read(int queue, int file, std::int64_t offset, std::uint8_t* destination, int length,
                 std::atomic<int>* pendingFlag, platform::ManualResetEvent* doneEvent)
{
    return stream_queues().submit(queue, {file, offset, destination, length, pendingFlag, 0, 0, doneEvent});
}

bool submit_read_converted(int queue, int file, std::int64_t offset, std::uint8_t* destination, int length,
                           std::atomic<int>* pendingFlag, platform::ManualResetEvent* doneEvent, int bits)
{
    return stream_queues().submit(queue, {file, offset, destination, length, pendingFlag, 1, bits, doneEvent});
}

void cancel_reads(int file) { stream_queues().cancel(file); }

void stop_streaming() { stream_queues().stop(); }

}  // namespace tk
