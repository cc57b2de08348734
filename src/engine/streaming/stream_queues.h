#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

#include "engine/streaming/stream_state.h"
#include "platform/threads/manual_reset_event.h"

// The disk readers: one queue of read requests per render worker, each
// emptied by its own reader thread, started at the queue's first request.
namespace tk {

// One queued disk read.
struct StreamRequest {
    int File = 0;  // descriptor + 1; 0 when the request was cancelled
    std::int64_t Offset = 0;
    std::uint8_t* Destination = nullptr;
    int Length = 0;
    std::atomic<int>* PendingFlag = nullptr;  // 1 from submission until the data is in
    // Set once the reader is done with the request; only then may its memory be reused.
    int Convert = 0;  // from big-endian (and signed 8-bit) after reading
    int Bits = 0;
    platform::ManualResetEvent* DoneEvent = nullptr;
};

// Process-wide: every engine of the process shares the queues and readers.
class StreamQueues {
public:
    StreamQueues() = default;
    ~StreamQueues();
    StreamQueues(const StreamQueues&) = delete;
    StreamQueues& operator=(const StreamQueues&) = delete;

    // [user-interface thread, or the audio thread once after the setting
    // changed] Makes the rings of queues 0 .. count - 1 for 0, 2, 4 or 8
    // render workers; rings are never taken away while the process runs.
    void allocate(int multiprocessing);

    // [audio thread, render worker k for queue k] False when refused
    // (stopping) or dropped (no ring); then nothing is queued.
    bool submit(int queue, const StreamRequest& request);

    // [any thread] Drops every queued request of `file`: its pending flag is
    // cleared and its done event set, as if read. A read already under way is
    // not interrupted; its done event tells when it is over.
    void cancel(int file);

    // [user-interface thread] Stops every reader and empties every ring (the
    // dropped requests are released like cancelled ones). Readers start again
    // with the next request.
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
    struct FreeRing {
        void operator()(StreamRequest* p) const { std::free(p); }
    };
    struct Queue {
        std::unique_ptr<StreamRequest, FreeRing> Ring;
        std::atomic<StreamRequest*> RingView{nullptr};  // what submitters and readers see
        std::atomic<unsigned> Read{0}, Write{0};
        platform::ManualResetEvent Work{false};
        platform::ManualResetEvent Idle{true};
        std::thread Reader;
        std::atomic<int> ReaderStarted{0};
    };

    void reader_loop(int index);
    void execute(StreamRequest& request, int file);
    static void release_unread(StreamRequest& request);

    Queue queues_[kStreamQueueCount];
    std::atomic<int> paused_{0};    // StreamsPaused
    std::atomic<int> stopping_{0};  // StreamsStopping
    std::atomic<long> readsDone_{0};
    std::atomic<long> readsCancelled_{0};
};

StreamQueues& stream_queues();

// The streamer's operations on the process-wide queues.
void allocate_queues(int multiprocessing);
bool submit_read(int queue, int file, std::int64_t offset, std::uint8_t* destination, int length,
                 std::atomic<int>* pendingFlag, platform::ManualResetEvent* doneEvent);
bool submit_read_converted(int queue, int file, std::int64_t offset, std::uint8_t* destination, int length,
                           std::atomic<int>* pendingFlag, platform::ManualResetEvent* doneEvent, int bits);
void cancel_reads(int file);
void stop_streaming();

}  // namespace tk
