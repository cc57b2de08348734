#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/audio/audio_renderer.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace tk::platform {

// The low-latency output path: a client of a JACK server with one float output port per
// channel of the server's playback device and one MIDI input port. The server's thread
// calls the renderer once per period.
class JackOutput {
public:
    static constexpr int kMaxChannels = 64;
    static constexpr int kMaxMidiEvents = 512;

    JackOutput() = default;
    ~JackOutput() { stop(); }
    JackOutput(const JackOutput&) = delete;
    JackOutput& operator=(const JackOutput&) = delete;

    // [user-interface thread] Connects to server `server` (never starting one) as
    // `clientName` and registers the ports. Empty on success, else why not.
    std::string open(const std::string& server, const std::string& clientName);
    // [user-interface thread] Starts calling `renderer` and connects our ports to the
    // server's playback ports. Empty on success.
    std::string activate(AudioRenderer& renderer);
    // [user-interface thread] Leaves the server; does nothing when not connected.
    void stop();

    bool running() const { return client_ != nullptr; }
    int block_size() const { return blockSize_; }
    int sample_rate() const { return sampleRate_; }
    int channel_count() const { return channelCount_; }
    // Full names of our output ports and of the MIDI port, for whoever connects to them.
    std::vector<std::string> output_port_names() const;
    std::string midi_port_name() const;

    // Set when the server went away; the client is then dead until stop().
    bool lost() const { return lost_.load(std::memory_order_acquire); }
    const char* lost_reason() const { return lostReason_; }
    // Set when the server changed its period size; the client must be reopened.
    bool block_size_changed() const { return blockSizeChanged_.load(std::memory_order_acquire); }

private:
    static int process(unsigned frames, void* self);
    static int buffer_size_changed(unsigned frames, void* self);
    static void shut_down(int status, const char* reason, void* self);
    int gather_midi(unsigned frames);

    jack_client_t* client_ = nullptr;
    AudioRenderer* renderer_ = nullptr;
    jack_port_t* outputs_[kMaxChannels] = {};
    jack_port_t* midiIn_ = nullptr;
    float* buffers_[kMaxChannels] = {};
    RawMidiEvent midi_[kMaxMidiEvents];
    int channelCount_ = 0;
    int blockSize_ = 0;
    int sampleRate_ = 0;
    std::atomic<bool> lost_{false};
    std::atomic<bool> blockSizeChanged_{false};
    char lostReason_[256] = {};
};

// The JACK servers of this user that answer, by name, from the sockets in `folder`.
std::vector<std::string> running_jack_servers(const std::string& folder = "/dev/shm");

// The JACK servers to offer: the one named by JACK_DEFAULT_SERVER (else "default"),
// the others running, then `known` when it is none of them.
std::vector<std::string> jack_server_names(const std::string& known);

}  // namespace tk::platform
