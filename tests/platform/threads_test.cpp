#include "platform/threads/threads.h"

#include "platform/threads/manual_reset_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>

#include <pthread.h>
#include <sched.h>

namespace tk::platform {
namespace {

TEST(Threads, StartThreadRunsTheBodyUnderItsName)
{
    struct Case {
        std::string requested;
        std::string seen;  // the kernel keeps 15 characters
    };
    for (const Case& c : {Case{"tk-render-1", "tk-render-1"}, Case{"tk-a-very-long-thread-name", "tk-a-very-long-"}}) {
        std::string name;
        std::atomic<bool> ran{false};
        std::thread t = start_thread(
            [&] {
                char buffer[32] = {};
                pthread_getname_np(pthread_self(), buffer, sizeof buffer);
                name = buffer;
                ran = true;
            },
            c.requested);
        t.join();
        EXPECT_TRUE(ran.load());
        EXPECT_EQ(name, c.seen);
    }
}

// Whether SCHED_FIFO is granted depends on the machine; either way the answer must be true
// to what the thread got.
TEST(Threads, RealtimePriorityIsReportedTruthfully)
{
    ManualResetEvent stop(false);
    std::thread t = start_thread([&] { stop.wait(); });
    const bool granted = set_realtime_priority(t, std::numeric_limits<int>::max());

    int policy = -1;
    sched_param param{};
    ASSERT_EQ(pthread_getschedparam(t.native_handle(), &policy, &param), 0);
    stop.set();
    t.join();

    if (granted) {
        EXPECT_EQ(policy, SCHED_FIFO);
        EXPECT_EQ(param.sched_priority, sched_get_priority_max(SCHED_FIFO)) << "not clamped";
    } else {
        EXPECT_EQ(policy, SCHED_OTHER);
    }

    std::thread not_started;
    EXPECT_FALSE(set_realtime_priority(not_started, 10));
}

// The render host holds its audio thread at real-time priority while it renders; the
// threads it starts meanwhile inherit that, and the thread gets its old scheduling back.
TEST(Threads, ScopedRealtimePriorityIsInheritedAndUndone)
{
    std::thread t = start_thread([] {
        int policy = -1, inherited = -1;
        sched_param param{}, inheritedParam{};
        bool granted = false;
        {
            ScopedRealtimePriority realtime(15);
            granted = realtime.granted();
            std::thread child([&] { pthread_getschedparam(pthread_self(), &inherited, &inheritedParam); });
            child.join();
            pthread_getschedparam(pthread_self(), &policy, &param);
            EXPECT_EQ(policy, granted ? SCHED_FIFO : SCHED_OTHER);
            EXPECT_EQ(inherited, policy);
            EXPECT_EQ(inheritedParam.sched_priority, granted ? 15 : 0);
        }
        pthread_getschedparam(pthread_self(), &policy, &param);
        EXPECT_EQ(policy, SCHED_OTHER);
        EXPECT_EQ(param.sched_priority, 0);
    });
    t.join();
}

#if defined(__SSE__)
TEST(Threads, DenormalGuardFlushesAndRestores)
{
    // volatile keeps the arithmetic at run time, under whatever MXCSR holds then.
    volatile float tiny = 1e-30f;
    volatile float scale = 1e-10f;
    volatile float denormal = std::numeric_limits<float>::denorm_min() * 64.0f;
    volatile float one = 1.0f;

    // Compare control bits only: the status bits below them collect the exceptions raised.
    constexpr unsigned int kControl = ~0x3Fu;
    const unsigned int before = _mm_getcsr() & kControl;
    ASSERT_NE(tiny * scale, 0.0f) << "the thread already flushes denormals";
    {
        ScopedDenormalGuard guard;
        EXPECT_EQ(tiny * scale, 0.0f) << "a denormal result was not flushed";
        EXPECT_EQ(denormal * one, 0.0f) << "a denormal operand was not treated as zero";
        {
            ScopedDenormalGuard nested;
            EXPECT_EQ(tiny * scale, 0.0f);
        }
        EXPECT_EQ(tiny * scale, 0.0f) << "the inner guard undid the outer one";
    }
    EXPECT_EQ(_mm_getcsr() & kControl, before);
    EXPECT_NE(tiny * scale, 0.0f);
    EXPECT_NE(denormal * one, 0.0f);
}
#endif

}  // namespace
}  // namespace tk::platform
