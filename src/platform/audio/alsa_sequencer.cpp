/*
 * Adapts the ALSA sequencer to SequencerApi. One nonblocking input client with one subscribable
 * MIDI port receives events, and each event is turned into a SequencerEvent. open() must succeed
 * before the other calls do anything: each of them checks seq_ first. readable_ports() lists the
 * ports this client could subscribe to, and connect_from() subscribes one of them to our port.
 * next_event() reads events one at a time, and close() returns to the unopened state.
 */
#include <alsa/asoundlib.h>
#include <poll.h>

#include "platform/audio/sequencer_api.h"

namespace tk::platform {

namespace {

// Copies channel, key or controller number, and value out of the union member that matches the
// event type. Any other event type leaves Kind::Other with all numbers at 0, and callers turn
// Other into no bytes.
SequencerEvent decoded(const snd_seq_event_t& e)
{
    using Kind = SequencerEvent::Kind;
    SequencerEvent out;
    switch (e.type) {
    case SND_SEQ_EVENT_NOTEON:
    case SND_SEQ_EVENT_NOTEOFF:
    case SND_SEQ_EVENT_KEYPRESS:
        // The three note kinds share the note layout, so only the kind differs between them; for
        // all three the velocity goes into Value.
        out.Type = e.type == SND_SEQ_EVENT_NOTEON    ? Kind::NoteOn
                   : e.type == SND_SEQ_EVENT_NOTEOFF ? Kind::NoteOff
                                                     : Kind::KeyPressure;
        out.Channel = e.data.note.channel;
        out.Param = e.data.note.note;
        out.Value = e.data.note.velocity;
        break;
    case SND_SEQ_EVENT_CONTROLLER:
    case SND_SEQ_EVENT_PGMCHANGE:
    case SND_SEQ_EVENT_CHANPRESS:
    case SND_SEQ_EVENT_PITCHBEND:
        // For program change and channel pressure, the meaningful number is in value, not param.
        // Pitch bend arrives signed, from -8192 to 8191, and is stored that way.
        out.Type = e.type == SND_SEQ_EVENT_CONTROLLER  ? Kind::Controller
                   : e.type == SND_SEQ_EVENT_PGMCHANGE ? Kind::Program
                   : e.type == SND_SEQ_EVENT_CHANPRESS ? Kind::ChannelPressure
                                                       : Kind::PitchBend;
        out.Channel = e.data.control.channel;
        out.Param = static_cast<int>(e.data.control.param);
        out.Value = e.data.control.value;
        break;
    default:
        break;
    }
    return out;
}

class AlsaSequencer final : public SequencerApi {
public:
    ~AlsaSequencer() override { close(); }

    std::string open(const std::string& clientName) override
    {
        // Reopening replaces any earlier client, so a second open never leaks a handle.
        close();
        // With SND_SEQ_NONBLOCK, input calls return at once when nothing is queued; next_event
        // then does its own waiting with poll().
        int error = snd_seq_open(&seq_, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
        if (error < 0) {
            seq_ = nullptr;
            return snd_strerror(error);
        }
        snd_seq_set_client_name(seq_, clientName.c_str());
        // WRITE plus SUBS_WRITE lets other clients send to this port and lets it be subscribed
        // from them. The return value is the port number, or a negative error code.
        port_ = snd_seq_create_simple_port(seq_, "midi_in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (port_ < 0) {
            // The message text is taken before close(), because close() resets port_ to -1.
            const std::string text = snd_strerror(port_);
            close();
            return text;
        }
        return {};
    }

    std::vector<SequencerPort> readable_ports() override
    {
        std::vector<SequencerPort> ports;
        if (!seq_) return ports;
        snd_seq_client_info_t* client = nullptr;
        snd_seq_port_info_t* port = nullptr;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        // A client id of -1 makes the query return the first client. Each later query advances
        // from the id now stored in the info.
        snd_seq_client_info_set_client(client, -1);
        const int self = snd_seq_client_id(seq_);
        while (snd_seq_query_next_client(seq_, client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            // Our own client is skipped, so our input port never offers itself as a source.
            if (id == self) continue;
            snd_seq_port_info_set_client(port, id);
            // The port id is reset to -1 for each client, so the port walk restarts at that
            // client's first port.
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(seq_, port) >= 0) {
                const unsigned caps = snd_seq_port_info_get_capability(port);
                // Both bits are required: a port must be readable and must also accept
                // subscriptions before connect_from() can use it.
                const unsigned wanted = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
                if ((caps & wanted) != wanted) continue;
                ports.push_back(
                    {id, snd_seq_port_info_get_port(port),
                     std::string(snd_seq_client_info_get_name(client)) + ":" + snd_seq_port_info_get_name(port)});
            }
        }
        return ports;
    }

    bool connect_from(const SequencerPort& from) override
    {
        // This subscribes the sender's port to our port. It fails when no client is open, because
        // port_ is then -1.
        return seq_ && snd_seq_connect_from(seq_, port_, from.Client, from.Port) >= 0;
    }

    bool next_event(int timeoutMs, SequencerEvent& event) override
    {
        if (!seq_) return false;
        snd_seq_event_t* e = nullptr;
        // The fast path reads an already queued event without waiting. Only when the queue is
        // empty does the code poll the descriptors for up to timeoutMs and then try exactly one
        // more read.
        if (snd_seq_event_input(seq_, &e) < 0 || !e) {
            pollfd fds[4];
            const int n = snd_seq_poll_descriptors(seq_, fds, 4, POLLIN);
            // A timeout, or an error from poll, reports that no event came, and receive_loop
            // simply asks again.
            if (::poll(fds, static_cast<nfds_t>(n), timeoutMs) <= 0) return false;
            if (snd_seq_event_input(seq_, &e) < 0 || !e) return false;
        }
        event = decoded(*e);
        return true;
    }

    void close() override
    {
        // Both fields are reset whether or not a client was open, so close() can be repeated and
        // the destructor can always call it.
        if (seq_) snd_seq_close(seq_);
        seq_ = nullptr;
        port_ = -1;
    }

private:
    snd_seq_t* seq_ = nullptr;
    int port_ = -1;
};

}  // namespace

std::unique_ptr<SequencerApi> make_alsa_sequencer() { return std::make_unique<AlsaSequencer>(); }

}  // namespace tk::platform
