/*
 * Runs a JACK client for tests: the constructor opens it on a named server without starting one,
 * registers a MIDI output and two audio inputs, and activates it only when all three ports exist.
 * Each JACK cycle, process writes a requested note-on and adds the squared input samples to a
 * total that the test thread reads.
 */
#include "jack_listener.h"

#include <cstdlib>

namespace tk::test {

JackListener::JackListener(const std::string& server)
{
    jack_status_t status{};
    client_ = jack_client_open("tk_listener", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                               server.c_str());
    // With no client, the ports stay null and active_ stays false, so the object tests false and
    // the destructor closes nothing.
    if (!client_) return;
    midi_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    in_[0] = jack_port_register(client_, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    in_[1] = jack_port_register(client_, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, process, this);
    // Activation comes last so process never runs before the ports exist; a failed registration
    // skips jack_activate through the short-circuit.
    active_ = midi_ && in_[0] && in_[1] && jack_activate(client_) == 0;
}

JackListener::~JackListener()
{
    if (client_) jack_client_close(client_);
}

std::string JackListener::port_named(const std::string& pattern) const
{
    const char** ports = jack_get_ports(client_, pattern.c_str(), nullptr, 0);
    std::string name = ports && ports[0] ? ports[0] : "";
    // The name is copied out before the list from jack_get_ports is freed with jack_free.
    if (ports) jack_free(ports);
    return name;
}

bool JackListener::connect(const std::string& midiIn, const std::string& left, const std::string& right)
{
    // Each connection runs source to destination: our MIDI output feeds midiIn, the peer's outputs
    // feed our inputs; the first failure stops the rest.
    return jack_connect(client_, jack_port_name(midi_), midiIn.c_str()) == 0 &&
           jack_connect(client_, left.c_str(), jack_port_name(in_[0])) == 0 &&
           jack_connect(client_, right.c_str(), jack_port_name(in_[1])) == 0;
}

int JackListener::process(jack_nframes_t frames, void* arg)
{
    auto& self = *static_cast<JackListener*>(arg);
    void* midi = jack_port_get_buffer(self.midi_, frames);
    // Clearing each cycle keeps an old event from repeating, and exchange takes the request once,
    // so one send_note gives one note-on at frame 0 of the next cycle.
    jack_midi_clear_buffer(midi);
    if (self.noteWanted_.exchange(false)) {
        const jack_midi_data_t noteOn[3] = {0x90, 60, 110};
        jack_midi_event_write(midi, 0, noteOn, 3);
    }
    double sum = 0;
    for (jack_port_t* port : self.in_) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(port, frames));
        // For example, 512 frames of 0.5 on both inputs add 2 × 512 × 0.25 = 256.
        for (jack_nframes_t i = 0; i < frames; ++i) sum += static_cast<double>(in[i]) * static_cast<double>(in[i]);
    }
    self.energy_.store(self.energy_.load() + sum);
    return 0;
}

bool program_installed(const char* program)
{
    return std::system(("command -v " + std::string(program) + " >/dev/null").c_str()) == 0;
}

}  // namespace tk::test
