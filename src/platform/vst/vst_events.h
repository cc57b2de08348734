#pragma once

// Event records of the VST 2.x plug-in ABI, declared from the public numbering so that a
// 64-bit Linux host can hand us its event lists as they are. Layouts are checked below.

#include <cstddef>
#include <cstdint>

namespace tk::vst {

using VstInt32 = std::int32_t;
using VstIntPtr = std::intptr_t;

enum : VstInt32 {
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// VstMidiEvent::flags
enum : VstInt32 {
    kVstMidiEventIsRealtime = 1,
};

struct VstEvent {
    VstInt32 type;
    VstInt32 byteSize;     // hosts disagree on what it counts: never rely on it
    VstInt32 deltaFrames;  // offset into the current block
    VstInt32 flags;
    char data[16];
};

struct VstMidiEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

struct VstMidiSysexEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    char* sysexDump;
    VstIntPtr resvd2;
};

// Hosts allocate this with room for numEvents pointers; the declared two are a minimum.
struct VstEvents {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};

// Reads entry `index` of a host's list. Goes through a pointer rather than the declared
// two-element array, so bounds checkers accept the longer lists hosts actually pass.
inline VstEvent* event_at(const VstEvents& list, int index) noexcept
{
    VstEvent* const* entries = list.events;
    return entries[index];
}

static_assert(sizeof(VstEvent) == 32);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(offsetof(VstMidiEvent, noteOffVelocity) == 29);
static_assert(alignof(VstMidiEvent) <= alignof(VstEvent));
#if INTPTR_MAX == INT64_MAX
static_assert(sizeof(VstMidiSysexEvent) == 48);
static_assert(offsetof(VstMidiSysexEvent, dumpBytes) == 16);
static_assert(offsetof(VstMidiSysexEvent, resvd1) == 24);
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 32);
static_assert(offsetof(VstMidiSysexEvent, resvd2) == 40);
static_assert(offsetof(VstEvents, reserved) == 8);
static_assert(offsetof(VstEvents, events) == 16);
static_assert(sizeof(VstEvents) == 32);
#endif

// A host-side event list with fixed room for N MIDI events, for tests and our own hosts.
// It points into itself, so it is neither copied nor moved.
template <int N>
class VstEventList {
    static_assert(N > 0);

public:
    VstEventList() noexcept { clear(); }
    VstEventList(const VstEventList&) = delete;
    VstEventList& operator=(const VstEventList&) = delete;

    void clear() noexcept
    {
        storage_.list.numEvents = 0;
        storage_.list.reserved = 0;
    }

    // Returns false and changes nothing when the list is full.
    bool add(const VstMidiEvent& event) noexcept
    {
        const int index = storage_.list.numEvents;
        if (index >= N) return false;
        midi_[index] = event;
        VstEvent** slots = storage_.list.events;
        slots[index] = reinterpret_cast<VstEvent*>(&midi_[index]);
        storage_.list.numEvents = index + 1;
        return true;
    }

    bool add_midi(VstInt32 delta_frames, std::uint8_t status, std::uint8_t data1 = 0, std::uint8_t data2 = 0) noexcept
    {
        VstMidiEvent event{};
        event.type = kVstMidiType;
        event.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent));
        event.deltaFrames = delta_frames;
        event.midiData[0] = static_cast<char>(status);
        event.midiData[1] = static_cast<char>(data1);
        event.midiData[2] = static_cast<char>(data2);
        return add(event);
    }

    int size() const noexcept { return storage_.list.numEvents; }
    static constexpr int capacity() noexcept { return N; }
    bool full() const noexcept { return storage_.list.numEvents == N; }

    VstMidiEvent& midi(int index) noexcept { return midi_[index]; }
    const VstMidiEvent& midi(int index) const noexcept { return midi_[index]; }

    // What a host passes to the plug-in's processEvents.
    VstEvents* events() noexcept { return &storage_.list; }

private:
    // The ABI header followed directly by the pointer slots beyond its declared two.
    struct Storage {
        VstEvents list;
        VstEvent* more[N > 2 ? N - 2 : 1];
    };
    static_assert(offsetof(Storage, more) == offsetof(VstEvents, events) + 2 * sizeof(VstEvent*));

    Storage storage_;
    VstMidiEvent midi_[N];
};

}  // namespace tk::vst
