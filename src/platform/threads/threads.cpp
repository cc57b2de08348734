/*
 * Starts named threads and moves threads to SCHED_FIFO through pthreads. Every priority request
 * goes through set_fifo, which clamps it into the range the system reports. ScopedRealtimePriority
 * records the calling thread's policy and priority first, and its destructor puts them back only
 * when the request was granted.
 */
#include "platform/threads/threads.h"

#include <algorithm>
#include <string>
#include <utility>

#include <pthread.h>
#include <sched.h>

namespace tk::platform {

namespace {

bool set_fifo(pthread_t thread, int priority) noexcept
{
    const int lowest = sched_get_priority_min(SCHED_FIFO);
    const int highest = sched_get_priority_max(SCHED_FIFO);
    // A negative bound means the system reports no SCHED_FIFO range, so nothing is attempted.
    if (lowest < 0 || highest < 0) return false;
    sched_param param{};
    param.sched_priority = std::clamp(priority, lowest, highest);
    return pthread_setschedparam(thread, SCHED_FIFO, &param) == 0;
}

}  // namespace

std::thread start_thread(std::function<void()> body, std::string_view name)
{
    // The kernel keeps 15 characters plus the terminator.
    std::string short_name(name.substr(0, 15));
    return std::thread([body = std::move(body), short_name = std::move(short_name)] {
        // The new thread names itself before running body.
        if (!short_name.empty()) pthread_setname_np(pthread_self(), short_name.c_str());
        body();
    });
}

bool set_realtime_priority(std::thread& thread, int priority) noexcept
{
    if (!thread.joinable()) return false;
    return set_fifo(thread.native_handle(), priority);
}

bool set_current_thread_realtime_priority(int priority) noexcept { return set_fifo(pthread_self(), priority); }

ScopedRealtimePriority::ScopedRealtimePriority(int priority) noexcept
{
    sched_param param{};
    // When the current scheduling cannot be read, granted_ stays false and the destructor restores
    // nothing.
    if (pthread_getschedparam(pthread_self(), &policy_, &param) != 0) return;
    priority_ = param.sched_priority;
    granted_ = set_fifo(pthread_self(), priority);
}

ScopedRealtimePriority::~ScopedRealtimePriority()
{
    if (!granted_) return;
    sched_param param{};
    param.sched_priority = priority_;
    pthread_setschedparam(pthread_self(), policy_, &param);
}

}  // namespace tk::platform
