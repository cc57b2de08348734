/*
 * Checks the path from sequencer to MIDI. midi_bytes packs an event into status and data bytes,
 * and find_port picks a port from a list. SequencerInput runs over a FakeSequencer whose Shared
 * state the test sets up and inspects; it connects the chosen port and hands playable events to a
 * MidiMessageSink. open() reports failures as message strings, and an empty string means success.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/audio/sequencer_input.h"
#include "standalone/fake_sequencer.h"

namespace tk::platform {
namespace {

using test::FakeSequencer;
using Kind = SequencerEvent::Kind;

TEST(SequencerInput, EventsBecomeMidiBytes)
{
    struct Case {
        SequencerEvent event;
        int count;
        std::uint8_t bytes[3];
    };
    const Case cases[] = {
        {{Kind::NoteOn, 0, 60, 100}, 3, {0x90, 60, 100}},
        {{Kind::NoteOff, 15, 60, 0}, 3, {0x8F, 60, 0}},
        {{Kind::KeyPressure, 2, 61, 7}, 3, {0xA2, 61, 7}},
        {{Kind::Controller, 1, 7, 127}, 3, {0xB1, 7, 127}},
        {{Kind::Program, 9, 0, 5}, 2, {0xC9, 5, 0}},
        {{Kind::ChannelPressure, 3, 0, 64}, 2, {0xD3, 64, 0}},
        {{Kind::PitchBend, 0, 0, -8192}, 3, {0xE0, 0, 0}},
        {{Kind::PitchBend, 0, 0, 8191}, 3, {0xE0, 0x7F, 0x7F}},
        {{Kind::PitchBend, 0, 0, 0}, 3, {0xE0, 0, 0x40}},
        {{Kind::Other, 0, 0, 0}, 0, {}},  // clock, sense, sysex: not played
    };
    for (const Case& c : cases) {
        std::uint8_t bytes[3] = {};
        // Only the first count bytes are compared, so the unused third byte of two-byte messages
        // is never checked. Pitch bend 0 shows the offset of 8192 split into the low 7 bits first
        // and the high 7 bits second (0x00, 0x40).
        ASSERT_EQ(midi_bytes(c.event, bytes), c.count);
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(bytes[i], c.bytes[i]) << "byte " << i;
    }
}

TEST(SequencerInput, PortsAreFoundByNumberNameOrPart)
{
    const std::vector<SequencerPort> ports = {
        {14, 0, "Midi Through:Midi Through Port-0"}, {20, 0, "USB Keys:USB Keys MIDI 1"}, {128, 1, "Sequencer:out"}};
    struct Case {
        const char* wanted;
        int client;  // -1: none
    };
    const Case cases[] = {{"20:0", 20}, {"128:1", 128},  {"128:0", -1},   {"USB Keys:USB Keys MIDI 1", 20},
                          {"Keys", 20}, {"Through", 14}, {"Nothing", -1}, {"", -1}};
    // A port matches by its client:port numbers, its full name or a part of it. "128:0" misses
    // because client 128 has only port 1 here, and an empty request matches nothing.
    for (const Case& c : cases) {
        const SequencerPort* port = find_port(ports, c.wanted);
        EXPECT_EQ(port ? port->Client : -1, c.client) << c.wanted;
    }
}

// Stores each message as a three-byte vector; the test polls count() while input arrives, so both
// paths go through the mutex.
class CollectingSink final : public MidiMessageSink {
public:
    void midi_message(const std::uint8_t bytes[3]) noexcept override
    {
        std::lock_guard<std::mutex> hold(lock);
        received.push_back({bytes[0], bytes[1], bytes[2]});
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return received.size();
    }
    std::mutex lock;
    std::vector<std::vector<std::uint8_t>> received;
};

TEST(SequencerInput, PassesPlayableEventsOfTheChosenPortToTheSink)
{
    FakeSequencer::Shared shared;
    shared.events = {{Kind::NoteOn, 0, 60, 90}, {Kind::Other, 0, 0, 0}, {Kind::Controller, 1, 7, 100}};
    SequencerInput input(std::make_unique<FakeSequencer>(shared));
    CollectingSink sink;
    std::string name;
    ASSERT_EQ(input.open("Pads", sink, name), "");
    EXPECT_EQ(name, "Pads:in");
    EXPECT_EQ(shared.connected, (std::vector<std::pair<int, int>>{{24, 1}}));
    // Waits at most 400 × 5 ms = 2 s for the two playable events; the Other event between them is
    // never delivered.
    for (int i = 0; i < 400 && sink.count() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    input.close();
    EXPECT_FALSE(input.is_open());
    EXPECT_EQ(sink.received, (std::vector<std::vector<std::uint8_t>>{{0x90, 60, 90}, {0xB1, 7, 100}}));
    // close() reaches the fake sequencer exactly once.
    EXPECT_EQ(shared.closes, 1);
}

TEST(SequencerInput, FailuresAreToldAndLeaveItClosed)
{
    FakeSequencer::Shared shared;
    SequencerInput input(std::make_unique<FakeSequencer>(shared));
    CollectingSink sink;
    std::string name;
    EXPECT_EQ(input.open("Drums", sink, name), "no MIDI port \"Drums\"");
    EXPECT_FALSE(input.is_open());

    // Set before the second input is built, so its sequencer fails to open; open() returns that
    // failure text unchanged, and no ports are listed.
    shared.openProblem = "No such file or directory";
    SequencerInput noSequencer(std::make_unique<FakeSequencer>(shared));
    EXPECT_EQ(noSequencer.open("Keys", sink, name), "No such file or directory");
    EXPECT_TRUE(noSequencer.ports().empty());
}

}  // namespace
}  // namespace tk::platform
