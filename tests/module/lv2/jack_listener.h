#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <string>

namespace tk::test {

// A JACK client of the test beside a host under test: a MIDI output that sends one note
// when asked, and two inputs whose energy it adds up.
class JackListener {
public:
    explicit JackListener(const std::string& server);
    ~JackListener();
    JackListener(const JackListener&) = delete;
    JackListener& operator=(const JackListener&) = delete;

    explicit operator bool() const { return active_; }
    // The full name of the first port whose name matches `pattern`; empty when none does.
    std::string port_named(const std::string& pattern) const;
    // Our MIDI output into `midiIn`, `left` and `right` into our inputs.
    bool connect(const std::string& midiIn, const std::string& left, const std::string& right);
    void send_note() { noteWanted_ = true; }
    double energy() const { return energy_.load(); }

private:
    static int process(jack_nframes_t frames, void* arg);

    jack_client_t* client_ = nullptr;
    jack_port_t* midi_ = nullptr;
    jack_port_t* in_[2] = {};
    bool active_ = false;
    std::atomic<bool> noteWanted_{false};
    std::atomic<double> energy_{0.0};
};

// Whether `program` is on the search path.
bool program_installed(const char* program);

}  // namespace tk::test
