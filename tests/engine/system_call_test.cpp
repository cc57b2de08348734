#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "support/steady_workload.h"

namespace tk {
namespace {

// Runs `body` on a thread of its own under a seccomp filter that hands every
// system call of that thread, and of the threads it starts, to this thread
// first, which notes the call's number while `counting` is set and then lets
// the call run as it would have. Returns the numbers noted, or -errno alone
// when the kernel refuses the filter.
class SystemCallLog {
public:
    std::atomic<bool> counting{false};

    std::vector<long> run(const std::function<void()>& body)
    {
        std::thread filtered([&] {
            listener_ = install_filter();
            if (listener_ >= 0) body();
        });
        int listener;
        while ((listener = listener_.load()) == kNotYet) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (listener < 0) {
            filtered.join();
            return {listener};
        }
        serve(listener);
        filtered.join();
        close(listener);
        return calls_;
    }

private:
    static constexpr int kNotYet = -100000;

    static int install_filter()
    {
        sock_filter everything[] = {BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF)};
        sock_fprog program{1, everything};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -errno;
        long fd = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program);
        return fd < 0 ? -errno : static_cast<int>(fd);
    }

    // Until every filtered thread has ended.
    void serve(int listener)
    {
        seccomp_notif_sizes sizes{};
        syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes);
        std::vector<unsigned char> request(std::max<std::size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
        std::vector<unsigned char> response(
            std::max<std::size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)));
        for (;;) {
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, -1) < 0 && errno == EINTR) continue;
            if (!(p.revents & POLLIN)) return;  // hung up: no filtered thread is left
            std::fill(request.begin(), request.end(), 0);
            auto* req = reinterpret_cast<seccomp_notif*>(request.data());
            if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, req) != 0) continue;
            if (counting) calls_.push_back(req->data.nr);
            std::fill(response.begin(), response.end(), 0);
            auto* resp = reinterpret_cast<seccomp_notif_resp*>(response.data());
            resp->id = req->id;
            resp->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, resp);  // fails only when the caller has gone
        }
    }

    std::atomic<int> listener_{kNotYet};
    std::vector<long> calls_;
};

// In steady state, note-ons included, the audio thread makes no system call;
// with render workers the only ones are the futex waits and wake-ups of the
// hand-off, at most one wake-up and one wait per side, worker and block.
TEST(RealTimePath, SteadyRenderingAndMidiMakeNoSystemCallButTheHandOff)
{
    constexpr int kCountedBlocks = 300;
    for (int workers : {0, 2, 4}) {
        SystemCallLog log;
        std::vector<long> calls = log.run([&] {
            test::SteadyWorkload song(workers);
            int i = 0;
            for (; i < test::SteadyWorkload::kWarmUpBlocks; ++i) song.block(i);
            log.counting = true;
            for (; i < test::SteadyWorkload::kWarmUpBlocks + kCountedBlocks; ++i) song.block(i);
            log.counting = false;
        });
        if (calls.size() == 1 && calls[0] < 0) GTEST_SKIP() << "no seccomp user notification here: " << -calls[0];

        long futexes = 0;
        std::vector<long> others;
        for (long nr : calls) {
            if (nr == SYS_futex)
                ++futexes;
            else
                others.push_back(nr);
        }
        EXPECT_TRUE(others.empty()) << workers << " workers: " << others.size() << " calls, the first number "
                                    << (others.empty() ? 0 : others[0]);
        if (workers == 0) {
            EXPECT_EQ(futexes, 0);
        } else {
            EXPECT_LE(futexes, 4L * (workers - 1) * kCountedBlocks) << workers << " workers";
        }
    }
}

}  // namespace
}  // namespace tk
