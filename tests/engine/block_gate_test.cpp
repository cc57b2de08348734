/*
 * Tests the gate between audio blocks and other threads: an audio block enters through
 * BlockGate::Entry, and an EngineHold waits for a block under way to leave, then keeps new blocks
 * out until it ends. Holds nest, one given a wait time can time out without harming the running
 * block, and renderer suspend and resume act as one hold, shown through engine.Busy.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/block_gate.h"
#include "engine/engine_state.h"
#include "support/engine_fixtures.h"

namespace tk {
namespace {

// The audio side of a test: a block that stays entered until told to leave.
class HeldBlock {
public:
    // The constructor returns only once the thread has tried to enter, whether or not it got in,
    // so entered() is already settled.
    explicit HeldBlock(EngineState& engine)
        : thread_([this, &engine] {
              // The entry lives to the end of the lambda, so the block stays inside the gate until
              // leave_ is set.
              BlockGate::Entry entry(engine.Gate);
              entered_ = static_cast<bool>(entry);
              inside_.set();
              leave_.wait();
              wrote_ = 1;  // the last thing the block does
          })
    {
        inside_.wait();
    }
    // Finishing in the destructor joins the thread even when an assertion ends the test early.
    ~HeldBlock() { finish(); }
    // Safe to call twice: setting leave_ again is harmless and the join is skipped once the thread
    // is joined.
    void finish()
    {
        leave_.set();
        if (thread_.joinable()) thread_.join();
    }
    bool entered() const { return entered_; }
    int wrote() const { return wrote_; }  // plain on purpose: the hold must order it

private:
    platform::ManualResetEvent inside_, leave_;
    bool entered_ = false;
    int wrote_ = 0;
    std::thread thread_;
};

TEST(BlockGate, AHoldWithNoBlockUnderWayIsAtOnceAndKeepsTheAudioPathOut)
{
    EngineState engine;
    {
        EngineHold hold(engine, 0);  // no time to wait at all: nothing runs
        EXPECT_TRUE(hold);
        EXPECT_FALSE(BlockGate::Entry(engine.Gate)) << "no block begins while held";
        {
            EngineHold nested(engine, 0);
            EXPECT_TRUE(nested);
        }
        EXPECT_FALSE(BlockGate::Entry(engine.Gate)) << "the outer hold still stands";
        // The block's thread runs while the hold stands and is refused entry.
        HeldBlock refused(engine);
        EXPECT_FALSE(refused.entered());
    }
    // Busy falls back to 0 once all holds have ended.
    EXPECT_EQ(engine.Busy.load(), 0);
    EXPECT_TRUE(BlockGate::Entry(engine.Gate));
}

TEST(BlockGate, AHoldWaitsForTheBlockUnderWayToLeave)
{
    EngineState engine;
    HeldBlock block(engine);
    ASSERT_TRUE(block.entered());
    std::atomic<bool> held{false};
    std::thread ui([&] {
        // No wait time given: this hold waits until the block is finished.
        EngineHold hold(engine);
        held = static_cast<bool>(hold);
        EXPECT_EQ(block.wrote(), 1) << "the hold returned before the block left";
    });
    // Gives the hold 50 ms in which it could wrongly return while the block is still inside.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(held) << "the hold must wait while the block runs";
    block.finish();
    ui.join();
    EXPECT_TRUE(held);
}

TEST(BlockGate, AHoldThatTimesOutChangesNothingAndEndsCleanly)
{
    EngineState engine;
    HeldBlock block(engine);
    {
        EngineHold hold(engine, 30);
        EXPECT_FALSE(hold);
        // The timed-out hold leaves the block running; it has not yet written.
        EXPECT_EQ(block.wrote(), 0);
    }
    block.finish();
    EXPECT_EQ(engine.Busy.load(), 0);
    EngineHold after(engine, 0);
    EXPECT_TRUE(after) << "a later hold finds the block gone";
}

TEST(BlockGate, SuspensionIsAHoldUntilResume)
{
    test::Rig rig;
    rig.renderer->suspend();
    rig.renderer->suspend();  // hosts may repeat it
    // Two suspends count as one: Busy is 1, not 2.
    EXPECT_EQ(rig.engine.Busy.load(), 1);
    EXPECT_FALSE(BlockGate::Entry(rig.engine.Gate));
    rig.renderer->resume();
    rig.renderer->resume();
    // Likewise a single resume's worth clears it; the second resume leaves Busy at 0.
    EXPECT_EQ(rig.engine.Busy.load(), 0);
    EXPECT_TRUE(BlockGate::Entry(rig.engine.Gate));
}

}  // namespace
}  // namespace tk
