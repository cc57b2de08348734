#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace tk::test {

// A FIFO where a file should be. Opening it for reading without O_NONBLOCK
// waits for a writer; should the code under test do that, a watchdog plays
// the writer after a while (the reader then sees an empty file), so the test
// fails on `reader_was_stuck()` instead of hanging.
class Fifo {
public:
    explicit Fifo(std::filesystem::path path) : path_(std::move(path))
    {
        std::filesystem::remove(path_);
        ::mkfifo(path_.c_str(), 0600);
        watchdog_ = std::thread([this] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!done_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (std::chrono::steady_clock::now() < deadline) continue;
                // Succeeds only while someone has the FIFO open for reading.
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) continue;
                stuck_ = true;
                ::close(fd);
            }
        });
    }
    ~Fifo()
    {
        done_ = true;
        watchdog_.join();
        std::filesystem::remove(path_);
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool reader_was_stuck() const { return stuck_; }

private:
    std::filesystem::path path_;
    std::atomic<bool> done_{false}, stuck_{false};
    std::thread watchdog_;
};

}  // namespace tk::test
