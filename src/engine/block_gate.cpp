#include "engine/block_gate.h"

#include <chrono>

#include "engine/engine_state.h"
#include "platform/prompts/user_prompts.h"

namespace tk {

// The block marker and the busy count are two words, so both sides use
// sequentially consistent order: the audio thread marks, then reads the
// count; the user-interface thread raises the count, then reads the mark.
// At least one of them sees the other's write.
bool BlockGate::enter() noexcept
{
    state_.fetch_or(kInBlock, std::memory_order_seq_cst);
    if (busy_.load(std::memory_order_seq_cst) == 0) return true;
    leave();
    return false;
}

void BlockGate::leave() noexcept
{
    if (state_.exchange(0, std::memory_order_seq_cst) & kWaiter) left_.set();
}

bool BlockGate::wait_until_left(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Reset before looking: a leave() after the look sets it again.
        left_.reset();
        std::uint32_t state = state_.load(std::memory_order_seq_cst);
        if (!(state & kInBlock)) return true;
        if (!(state & kWaiter) && !state_.compare_exchange_strong(state, state | kWaiter, std::memory_order_seq_cst))
            continue;  // the block left (or a refused entry came and went) meanwhile
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (remaining <= 0) return false;
        left_.wait(static_cast<int>(remaining));
    }
}

EngineHold::EngineHold(EngineState& engine, int timeoutMs) : engine_(engine)
{
    engine_.Busy.fetch_add(1, std::memory_order_seq_cst);
    clear_ = engine_.Gate.wait_until_left(timeoutMs);
}

EngineHold::~EngineHold() { engine_.Busy.fetch_sub(1, std::memory_order_seq_cst); }

void tell_hold_timed_out(platform::UserPrompts& prompts)
{
    prompts.message("Tonekeeper", "The audio engine did not finish its block in time; nothing was changed.",
                    platform::MessageKind::Error);
}

}  // namespace tk
