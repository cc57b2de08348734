/*
 * Turns ALSA sequencer events into MIDI bytes on a thread of its own. The client is opened once
 * and reused. open() connects one readable port and starts receive_loop, which waits in slices of
 * kWaitMs, converts each event with midi_bytes() and hands it to the sink. close() stops and joins
 * that thread before the client closes, so the API is never closed under a running read.
 */
#include "platform/audio/sequencer_input.h"

#include <algorithm>
#include <cstdio>

#include "platform/threads/threads.h"

namespace tk::platform {

namespace {

// Each next_event wait is limited to this, so close() waits at most about this long for the thread
// to notice quit_.
constexpr int kWaitMs = 50;  // how late a close is noticed

// Data bytes must lie from 0 to 127; out-of-range values are clamped to that range.
std::uint8_t data_byte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 127)); }

}  // namespace

int midi_bytes(const SequencerEvent& event, std::uint8_t bytes[3])
{
    using Kind = SequencerEvent::Kind;
    // Only the low 4 bits are kept, so channel 17 becomes channel 1.
    const int channel = event.Channel & 0x0F;
    auto put = [&](int status, int a, int b, int count) {
        bytes[0] = static_cast<std::uint8_t>(status | channel);
        bytes[1] = data_byte(a);
        bytes[2] = data_byte(b);
        return count;
    };
    switch (event.Type) {
    case Kind::NoteOn:
        return put(0x90, event.Param, event.Value, 3);
    case Kind::NoteOff:
        return put(0x80, event.Param, event.Value, 3);
    case Kind::KeyPressure:
        return put(0xA0, event.Param, event.Value, 3);
    case Kind::Controller:
        return put(0xB0, event.Param, event.Value, 3);
    case Kind::Program:
        // Program change and channel pressure carry their number in Value and use 2 bytes;
        // bytes[2] is set to 0.
        return put(0xC0, event.Value, 0, 2);
    case Kind::ChannelPressure:
        return put(0xD0, event.Value, 0, 2);
    case Kind::PitchBend: {
        // The bend is moved into 0..16383 and split into 7-bit halves. For example, 0 gives 8192,
        // which is 0x00 then 0x40, and 8191 gives 0x7F 0x7F.
        const int bend = std::clamp(event.Value, -8192, 8191) + 8192;
        return put(0xE0, bend & 0x7F, bend >> 7, 3);
    }
    case Kind::Other:
        break;
    }
    return 0;
}

const SequencerPort* find_port(const std::vector<SequencerPort>& ports, const std::string& wanted)
{
    int client = -1, port = -1;
    char rest = 0;
    // The trailing %c makes "20:0x" count 3, which is not numeric, so only text with nothing after
    // "a:b" is taken as numbers.
    const bool numeric = std::sscanf(wanted.c_str(), "%d:%d%c", &client, &port, &rest) == 2;
    auto matches = [&](auto&& test) {
        auto it = std::find_if(ports.begin(), ports.end(), test);
        return it == ports.end() ? nullptr : &*it;
    };
    // Numeric text that matches no port returns null, without falling back to name matching.
    if (numeric) return matches([&](const SequencerPort& p) { return p.Client == client && p.Port == port; });
    if (auto* exact = matches([&](const SequencerPort& p) { return p.Name == wanted; })) return exact;
    // Every name contains the empty string, so empty text may only match exactly.
    if (wanted.empty()) return nullptr;
    return matches([&](const SequencerPort& p) { return p.Name.find(wanted) != std::string::npos; });
}

std::string SequencerInput::ensure_client()
{
    if (clientOpen_) return {};
    // A failed open leaves clientOpen_ false, so the next call tries again.
    std::string problem = api_->open("Tonekeeper");
    clientOpen_ = problem.empty();
    return problem;
}

std::vector<SequencerPort> SequencerInput::ports()
{
    if (!ensure_client().empty()) return {};
    return api_->readable_ports();
}

std::string SequencerInput::open(const std::string& wanted, MidiMessageSink& sink, std::string& name)
{
    // Closing first joins any earlier thread and closes the client. ensure_client() then opens a
    // fresh one.
    close();
    if (std::string problem = ensure_client(); !problem.empty()) return problem;
    const std::vector<SequencerPort> all = api_->readable_ports();
    const SequencerPort* port = find_port(all, wanted);
    if (!port) return "no MIDI port \"" + wanted + "\"";
    if (!api_->connect_from(*port)) return "cannot connect from " + port->Name;
    name = port->Name;
    quit_ = false;
    // The thread keeps `sink` by reference, so the sink must outlive this input until close().
    thread_ = start_thread([this, &sink] { receive_loop(sink); }, "tk-midi-in");
    return {};
}

void SequencerInput::close()
{
    // The thread is joined before api_->close(), so no next_event call can still be running when
    // the client closes.
    quit_ = true;
    if (thread_.joinable()) thread_.join();
    if (clientOpen_) api_->close();
    clientOpen_ = false;
}

void SequencerInput::receive_loop(MidiMessageSink& sink)
{
    while (!quit_.load(std::memory_order_acquire)) {
        SequencerEvent event;
        if (!api_->next_event(kWaitMs, event)) continue;
        std::uint8_t bytes[3];
        // Events that give 0 bytes, such as Kind::Other, never reach the sink.
        if (midi_bytes(event, bytes) > 0) sink.midi_message(bytes);
    }
}

}  // namespace tk::platform
