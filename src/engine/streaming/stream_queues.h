#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/streaming/stream_state.h"
#include "platform/threads/manual_reset_event.h"

// The disk readers of the process: one queue of read requests per render
// worker index, each emptied by its own reader thread. Every engine of the
// process submits to the same queues (worker k of any engine to queue k, the
// audio thread of any engine to queue 0), from as many threads as there are
// plug-in instances and workers, so a queue's ring takes many producers: a
// producer claims a position with one compare-and-swap on the write index,
// fills the cell and publishes it with the cell's turn; the one reader takes
// cells in order. A producer never waits for another or for the reader.
namespace tk {

// One queued disk read into buffer (Segment, Block) of a voice, whose pending
// flag and done event are in `Sync`.
struct StreamRequest {
    int File = 0;  // descriptor + 1 (stream_file.h)
    std::int64_t Offset = 0;
    std::uint8_t* Destination = nullptr;
    int Length = 0;
    int Convert = 0;  // from big-endian (and signed 8-bit) after reading
    int Bits = 0;
    SegmentSync* Sync = nullptr;
    int Segment = 0;
    int Block = 0;
};

class StreamQueues {
public:
    StreamQueues() = default;
    ~StreamQueues();
    StreamQueues(const StreamQueues&) = delete;
    StreamQueues& operator=(const StreamQueues&) = delete;

    // [user-interface thread] Makes the rings of queues 0 .. count - 1 for 0,
    // 2, 4 or 8 render workers; rings are never taken away while the process
    // runs. Started readers get a reader for each new ring too.
    void allocate(int multiprocessing);

    // [user-interface thread] A reader for every ring that has none.
    void start_readers();

    // [user-interface thread] An engine that may stream comes and goes; when
    // the last one goes, the readers stop, so they stop only once no engine
    // streams.
    void attach();
    void detach();

    // [audio thread, render worker] Lock-free. Sets the buffer's pending flag
    // and resets its done event, and queues the read. False when refused
    // (stopping, no reader, ring full) or dropped (no ring): nothing queued
    // and the buffer's flag and event untouched.
    bool submit(int queue, const StreamRequest& request);

    // [audio thread, render worker, user-interface thread held] Takes back
    // the voice's queued reads: each one's pending flag is cleared and its
    // done event set, as if read. A read already under way is not
    // interrupted; its done event tells when it is over.
    void cancel(SegmentSync& sync);

    // [user-interface thread] Stops every reader and releases what is still
    // queued like cancelled reads. Submissions are refused until readers are
    // started again.
    void stop();

    // Readers stop taking requests while paused (they finish the one under way).
    void set_paused(bool paused);

    // For tests and benchmarks.
    int queued(int queue) const;
    int readers_running() const;
    long reads_done() const { return readsDone_.load(std::memory_order_relaxed); }
    long reads_cancelled() const { return readsCancelled_.load(std::memory_order_relaxed); }
    bool ring_exists(int queue) const;

private:
    // One place in a ring. `Turn` is 2 x lap while free for the request of
    // that lap and 2 x lap + 1 once it holds it; `Claim` is the request's
    // position + 1 until the reader or a canceller takes the request.
    struct Cell {
        alignas(8) std::uint64_t Turn;
        std::uint64_t Claim;
        StreamRequest Request;
    };
    struct FreeRing {
        void operator()(Cell* p) const { std::free(p); }
    };
    struct Queue {
        std::unique_ptr<Cell, FreeRing> Ring;
        std::atomic<Cell*> RingView{nullptr};  // what submitters and readers see
        std::atomic<std::uint64_t> Write{0};   // next position to claim
        std::atomic<std::uint64_t> Read{0};    // next position the reader takes
        platform::ManualResetEvent Work{false};
        std::thread Reader;
        std::atomic<int> ReaderRunning{0};
    };
    enum class Taken { Nothing, Live, Dropped };

    void start_reader(int index);
    void stop_readers();
    void reader_loop(int index);
    Taken take(Queue& q, StreamRequest& request);
    void execute(const StreamRequest& request);
    static void release_unread(const StreamRequest& request);

    Queue queues_[kStreamQueueCount];
    std::mutex control_;  // [user-interface thread] allocation, starting and stopping
    int attached_ = 0;
    std::atomic<int> paused_{0};    // StreamsPaused
    std::atomic<int> stopping_{0};  // StreamsStopping
    std::atomic<long> readsDone_{0};
    std::atomic<long> readsCancelled_{0};
};

StreamQueues& stream_queues();

// The streamer's operations on the process-wide queues.
void allocate_queues(int multiprocessing);
void start_stream_readers();
void attach_stream_readers();
void detach_stream_readers();
bool submit_read(int queue, int file, std::int64_t offset, std::uint8_t* destination, int length, SegmentSync& sync,
                 int segment, int block);
bool submit_read_converted(int queue, int file, std::int64_t offset, std::uint8_t* destination, int length,
                           SegmentSync& sync, int segment, int block, int bits);
void cancel_reads(SegmentSync& sync);
void stop_streaming();

}  // namespace tk
