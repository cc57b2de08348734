#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/sequencer_api.h"

namespace tk::platform {

// Receives each short MIDI message of the input, on the input's own thread.
class MidiMessageSink {
public:
    virtual ~MidiMessageSink() = default;
    virtual void midi_message(const std::uint8_t bytes[3]) noexcept = 0;
};

// The bytes of a short MIDI message for `event`; 0 for events a MIDI input does not play.
int midi_bytes(const SequencerEvent& event, std::uint8_t bytes[3]);

// The port that `wanted` names: "client:port" in numbers, or a port's full name, or else
// the first port whose name contains it; null when none.
const SequencerPort* find_port(const std::vector<SequencerPort>& ports, const std::string& wanted);

// One MIDI input: a sequencer client of ours connected from one port, whose events a
// thread hands to a sink as MIDI bytes.
class SequencerInput {
public:
    explicit SequencerInput(std::unique_ptr<SequencerApi> api) : api_(std::move(api)) {}
    ~SequencerInput() { close(); }
    SequencerInput(const SequencerInput&) = delete;
    SequencerInput& operator=(const SequencerInput&) = delete;

    // [user-interface thread] The ports there are to choose from (opens the client when needed).
    std::vector<SequencerPort> ports();
    // [user-interface thread] Connects from the port `wanted` names and starts passing its
    // messages to `sink`. Empty on success, else why not. `name` is then the port's name.
    std::string open(const std::string& wanted, MidiMessageSink& sink, std::string& name);
    // [user-interface thread] Stops passing messages and leaves the sequencer.
    void close();
    bool is_open() const { return thread_.joinable(); }

private:
    std::string ensure_client();
    void receive_loop(MidiMessageSink& sink);

    std::unique_ptr<SequencerApi> api_;
    bool clientOpen_ = false;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

}  // namespace tk::platform
