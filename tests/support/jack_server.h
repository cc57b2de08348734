/*
 * Starts a private jackd as a child process, with its output discarded and the dummy driver at
 * fixed settings. The constructor starts it, ready() waits until a client can reach it by name,
 * and the destructor stops it. stop() can also be called earlier, since it forgets the process id
 * once it has reaped the child.
 */
#pragma once

// A private JACK server with the dummy driver for device tests, stopped by its process id.

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace tk::test {

// Polls `done` until it holds or `seconds` pass.
inline bool eventually(const std::function<bool()>& done, int seconds = 10)
{
    // done() is tried at least once, and false comes back only after the deadline has passed with
    // done() still false.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class JackServer {
public:
    explicit JackServer(std::string name) : name_(std::move(name)) { start(); }
    ~JackServer() { stop(); }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    void start()
    {
        // If fork fails, pid_ is -1 and stop() does nothing. The child exits with 127 when jackd
        // cannot be executed, so it never goes on to run the test's code.
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("jackd", "jackd", "-n", name_.c_str(), "--no-realtime", "-d", "dummy", "-r", "44100", "-p", "1024",
                     "-C", "2", "-P", "40", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    void stop()
    {
        // A pid_ of -1 also covers a second stop(), so a destructor that runs after an explicit
        // stop() is harmless.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Waits until clients can connect.
    bool ready()
    {
        return eventually([this] {
            jack_status_t status{};
            // JackNoStartServer keeps the probe from launching a default server, and
            // JackServerName directs it to name_.
            jack_client_t* probe = jack_client_open(
                "tk-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, name_.c_str());
            if (probe) jack_client_close(probe);
            return probe != nullptr;
        });
    }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    pid_t pid_ = -1;
};

}  // namespace tk::test
