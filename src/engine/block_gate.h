#pragma once

#include <atomic>
#include <cstdint>

#include "platform/threads/manual_reset_event.h"

// The one hand-off between the user-interface thread and the audio path.
// The audio thread marks the time it spends in processEvents and
// processReplacing (a render worker only runs inside such a block). Before
// the user-interface thread replaces anything the audio path reads, it sets
// the engine's busy count and waits until a block that had already begun
// has left; from then on no block begins until the count is back to 0.
namespace tk {

struct EngineState;
namespace platform {
class UserPrompts;
}

// Longest wait for a block under way: one disk read that outlives the
// kernel's longest wait still gets through.
constexpr int kHandOffWaitMs = 12000;

class BlockGate {
public:
    explicit BlockGate(std::atomic<int>& busy) : busy_(busy) {}
    BlockGate(const BlockGate&) = delete;
    BlockGate& operator=(const BlockGate&) = delete;

    // [audio thread] Lock-free: one read-modify-write in, one out, and a
    // wake-up system call on the way out only while someone waits. False
    // (nothing entered) while the engine is busy.
    bool enter() noexcept;
    void leave() noexcept;

    // [user-interface thread, busy count already raised] Blocks until no
    // block is under way, at most `timeoutMs`; at once when none is.
    // False on time-out: a block still runs and nothing may be replaced.
    bool wait_until_left(int timeoutMs);

    // The audio thread's side as one scope.
    class Entry {
    public:
        explicit Entry(BlockGate& gate) noexcept : gate_(gate), entered_(gate.enter()) {}
        ~Entry()
        {
            if (entered_) gate_.leave();
        }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        explicit operator bool() const noexcept { return entered_; }

    private:
        BlockGate& gate_;
        bool entered_;
    };

private:
    static constexpr std::uint32_t kInBlock = 1;
    static constexpr std::uint32_t kWaiter = 2;

    std::atomic<int>& busy_;
    std::atomic<std::uint32_t> state_{0};
    platform::ManualResetEvent left_{false};
};

// [user-interface thread] Raises the engine's busy count for its lifetime and
// waits for the audio path to leave its block. Test it before touching what
// the audio path reads: false means the wait timed out, and nothing may be
// replaced (the audio path stays away until the hold ends all the same).
class EngineHold {
public:
    explicit EngineHold(EngineState& engine, int timeoutMs = kHandOffWaitMs);
    ~EngineHold();
    EngineHold(const EngineHold&) = delete;
    EngineHold& operator=(const EngineHold&) = delete;
    explicit operator bool() const { return clear_; }

private:
    EngineState& engine_;
    bool clear_;
};

// [user-interface thread] What the user is told when a hold timed out and
// the command changed nothing.
void tell_hold_timed_out(platform::UserPrompts& prompts);

}  // namespace tk
