/*
 * Tests ManualResetEvent: once set, it releases current and later waiters until reset, and
 * wait(timeout) returns false only after the time has passed. Helpers read the kernel state of
 * each waiter thread from /proc, so set() is called only after every waiter is truly blocked. They
 * also read the thread's CPU time to show that a timed-out wait sleeps rather than spins. The
 * ping-pong test passes control between two events many times to expose lost wake-ups.
 */
#include "platform/threads/manual_reset_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace tk::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

milliseconds elapsed_since(Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// Scheduler state letter of one of our threads ('S' while blocked in the kernel).
char thread_state(pid_t tid)
{
    // The thread name in parentheses may itself contain spaces or ')'. So the last ')' is found
    // and the state letter sits two characters after it. A missing or short line gives '?'.
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() ? '?' : line[paren + 2];
}

// Waits until each thread has announced its tid and sleeps in the kernel. A thread sleeps
// there only inside wait() once it has announced itself, so a set() after this return
// really exercises the wake-up path instead of racing the start of the wait.
void wait_until_blocked(const std::vector<std::atomic<pid_t>>& tids)
{
    // Allows 10 s in total. A failing ASSERT inside this helper returns only from the helper, and
    // the test goes on.
    const auto start = Clock::now();
    for (const auto& tid : tids) {
        // A tid of 0 means the thread has not announced itself yet.
        while (tid.load() == 0 || thread_state(tid.load()) != 'S') {
            ASSERT_LT(elapsed_since(start), milliseconds(10000)) << "waiter never blocked";
            std::this_thread::sleep_for(milliseconds(1));
        }
    }
}

double thread_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // CPU time used by the calling thread alone, in milliseconds.
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

TEST(ManualResetEvent, SetEventReleasesEveryKindOfWaitAtOnce)
{
    // Every timeout, including 0 and -1, must return true at once on a set event, whether it was
    // set in the constructor or by set().
    for (const int timeout : {0, 1, 5000, -1}) {
        SCOPED_TRACE("timeout " + std::to_string(timeout));
        ManualResetEvent initially_set(true);
        ManualResetEvent set_later(false);
        set_later.set();
        for (ManualResetEvent* event : {&initially_set, &set_later}) {
            const auto start = Clock::now();
            EXPECT_TRUE(event->wait(timeout));
            // A second wait also succeeding shows that waiting does not clear the event.
            EXPECT_TRUE(event->wait(timeout)) << "a wait must not consume the signal";
            EXPECT_TRUE(event->is_set());
            EXPECT_LT(elapsed_since(start), milliseconds(100));
        }
    }
}

TEST(ManualResetEvent, ResetEventTimesOutOnTimeWithoutSpinning)
{
    struct Case {
        bool initially_set;  // true: set, then reset before waiting
        int timeout_ms;
    };
    // Cases where the event started set and was then reset check that reset() really clears it. A
    // timeout of 0 must also report false.
    for (const Case c : {Case{false, 0}, Case{true, 0}, Case{false, 30}, Case{true, 150}}) {
        SCOPED_TRACE("timeout " + std::to_string(c.timeout_ms));
        ManualResetEvent event(c.initially_set);
        event.reset();
        EXPECT_FALSE(event.is_set());

        const double cpu_before = thread_cpu_ms();
        const auto start = Clock::now();
        EXPECT_FALSE(event.wait(c.timeout_ms));
        const auto waited = elapsed_since(start);
        const double cpu = thread_cpu_ms() - cpu_before;

        // The wait may not end early, may overrun by at most 500 ms, and may use under 20 ms of
        // CPU.
        EXPECT_GE(waited, milliseconds(c.timeout_ms)) << "returned before the time-out";
        EXPECT_LT(waited, milliseconds(c.timeout_ms + 500));
        EXPECT_LT(cpu, 20.0) << "the wait burned CPU instead of blocking";
    }
}

TEST(ManualResetEvent, SetFromAnotherThreadWakesEveryBlockedWaiter)
{
    constexpr int kWaiters = 4;
    ManualResetEvent event(false);
    std::vector<std::atomic<pid_t>> tids(kWaiters);
    // Each waiter stores 1 if wait returned true and 2 on timeout, so 0 means it is still waiting.
    std::vector<std::atomic<int>> results(kWaiters);  // 0 running, 1 signalled, 2 timed out
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i) {
        threads.emplace_back([&, i] {
            // gettid gives the kernel thread id, which wait_until_blocked needs for the /proc
            // lookup.
            tids[static_cast<size_t>(i)] = gettid();
            results[static_cast<size_t>(i)] = event.wait(20000) ? 1 : 2;
        });
    }
    wait_until_blocked(tids);
    // All waiters being blocked with results still 0 shows that none slipped through before set().
    for (const auto& r : results) EXPECT_EQ(r.load(), 0) << "a waiter returned before the event was set";

    const auto start = Clock::now();
    // set() comes from a thread that is neither a waiter nor the test's own thread.
    std::thread setter([&] { event.set(); });
    setter.join();
    for (auto& t : threads) t.join();

    // Ending well under the 20 s timeout shows the waiters were woken by set() and not by the
    // timeout.
    EXPECT_LT(elapsed_since(start), milliseconds(2000));
    for (const auto& r : results) EXPECT_EQ(r.load(), 1);
}

TEST(ManualResetEvent, StaysSetForLaterWaitersUntilReset)
{
    ManualResetEvent event(false);
    event.set();
    // Three rounds of new waiters are each released by the single earlier set().
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> waiters;
        std::atomic<int> released{0};
        for (int i = 0; i < 3; ++i) waiters.emplace_back([&] { released += event.wait(5000) ? 1 : 0; });
        for (auto& t : waiters) t.join();
        EXPECT_EQ(released.load(), 3) << "round " << round;
    }

    event.reset();
    EXPECT_FALSE(event.is_set());
    std::atomic<bool> got{true};
    // After reset, a 50 ms wait on another thread must time out.
    std::thread late([&] { got = event.wait(50); });
    late.join();
    EXPECT_FALSE(got.load()) << "a waiter got through after reset";

    event.set();
    // Calling set() or reset() twice changes nothing more than calling it once.
    event.set();  // setting twice is the same as once
    EXPECT_TRUE(event.wait(0));
    event.reset();
    event.reset();
    EXPECT_FALSE(event.wait(0));
}

TEST(ManualResetEvent, SetThenImmediateResetStillReleasesThoseAlreadyWaiting)
{
    constexpr int kWaiters = 3;
    ManualResetEvent event(false);
    std::vector<std::atomic<pid_t>> tids(kWaiters);
    std::atomic<int> released{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i) {
        threads.emplace_back([&, i] {
            tids[static_cast<size_t>(i)] = gettid();
            released += event.wait(20000) ? 1 : 0;
        });
    }
    wait_until_blocked(tids);

    // Waiters blocked before set() must be released even though reset() follows at once. Their
    // release cannot depend on still seeing the flag set when they run.
    event.set();
    event.reset();
    for (auto& t : threads) t.join();
    EXPECT_EQ(released.load(), kWaiters);
    // A new waiter after the reset blocks and times out after 20 ms.
    EXPECT_FALSE(event.wait(20)) << "a waiter arriving after the reset must block";
}

// Two threads hand control back and forth many times; a lost wake-up shows as a time-out.
TEST(ManualResetEvent, PingPongLosesNoWakeUp)
{
    // 20000 hand-overs, with a 5 s limit on each wait, so one lost wake-up is counted as a failure
    // instead of hanging the test.
    constexpr int kRounds = 20000;
    ManualResetEvent ping(false);
    ManualResetEvent pong(false);
    std::atomic<int> failures{0};

    std::thread partner([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (!ping.wait(5000)) {
                ++failures;
                return;
            }
            // The partner resets ping before setting pong. That way the main loop's next
            // ping.set() always comes after this reset and cannot be erased by it.
            ping.reset();
            pong.set();
        }
    });
    // The loop stops early once the partner has recorded a failure.
    for (int i = 0; i < kRounds && failures == 0; ++i) {
        ping.set();
        if (!pong.wait(5000)) {
            ++failures;
            // Setting ping lets the partner get past its current wait so that join() can return.
            ping.set();  // let the partner finish
            break;
        }
        // pong is reset before the next ping.set(), so the partner's next pong.set() is a fresh
        // signal.
        pong.reset();
    }
    partner.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace tk::platform
