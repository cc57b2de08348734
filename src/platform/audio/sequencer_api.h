#pragma once

#include <memory>
#include <string>
#include <vector>

// The few things the MIDI input needs from the ALSA sequencer, behind an interface so
// that the input can be tested where no sequencer opens.
namespace tk::platform {

struct SequencerPort {
    int Client = 0;
    int Port = 0;
    std::string Name;  // "client name:port name"
};

// One event as the sequencer decodes it; only what a MIDI input plays is kept.
struct SequencerEvent {
    enum class Kind { NoteOn, NoteOff, KeyPressure, Controller, Program, ChannelPressure, PitchBend, Other };
    Kind Type = Kind::Other;
    int Channel = 0;
    int Param = 0;  // key or controller number
    int Value = 0;  // velocity, controller value, program, pressure, bend -8192..8191
};

class SequencerApi {
public:
    virtual ~SequencerApi() = default;
    // Opens a client named `clientName` with one writable input port. Empty on success.
    virtual std::string open(const std::string& clientName) = 0;
    // The ports that other clients may read from, ours left out.
    virtual std::vector<SequencerPort> readable_ports() = 0;
    // Makes `from` send to our port. False when the sequencer refuses.
    virtual bool connect_from(const SequencerPort& from) = 0;
    // Waits up to `timeoutMs` for the next event. False when none came.
    virtual bool next_event(int timeoutMs, SequencerEvent& event) = 0;
    virtual void close() = 0;
};

// The real sequencer of libasound.
std::unique_ptr<SequencerApi> make_alsa_sequencer();

}  // namespace tk::platform
