/*
 * Checks that the VST event declarations match the byte layout a 64-bit host writes, and that both
 * hand-built and VstEventList-built lists read back through event_at. The layout test pins offsets
 * and sizes. The raw-memory test writes each field by byte offset with memcpy, so a layout change
 * shows up as wrong values. The list tests fill a VstEventList with add_midi or add and read it
 * back two ways: through events() as a host would, and through midi(i). Both must reach the same
 * storage.
 */
#include "platform/vst/vst_events.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tk::vst {
namespace {

// Offsets a 64-bit Linux host uses; a plug-in built from other declarations of the same
// ABI must read the same bytes.
TEST(VstAbi, FieldOffsetsMatchTheHostLayout)
{
    // Each entry pairs a measured offset with the expected one, so one loop checks every field and
    // names the one that moved.
    struct Field {
        const char* name;
        std::size_t offset;
        std::size_t expected;
    };
    // detune at 28 and noteOffVelocity at 29 are single bytes, which keeps the whole MIDI event at
    // 32 bytes; the 8-byte steps among the sysex and list-header fields follow 64-bit widths and
    // padding.
    const Field fields[] = {
        {"VstEvent::type", offsetof(VstEvent, type), 0},
        {"VstEvent::byteSize", offsetof(VstEvent, byteSize), 4},
        {"VstEvent::deltaFrames", offsetof(VstEvent, deltaFrames), 8},
        {"VstEvent::flags", offsetof(VstEvent, flags), 12},
        {"VstEvent::data", offsetof(VstEvent, data), 16},
        {"VstMidiEvent::deltaFrames", offsetof(VstMidiEvent, deltaFrames), 8},
        {"VstMidiEvent::flags", offsetof(VstMidiEvent, flags), 12},
        {"VstMidiEvent::noteLength", offsetof(VstMidiEvent, noteLength), 16},
        {"VstMidiEvent::noteOffset", offsetof(VstMidiEvent, noteOffset), 20},
        {"VstMidiEvent::midiData", offsetof(VstMidiEvent, midiData), 24},
        {"VstMidiEvent::detune", offsetof(VstMidiEvent, detune), 28},
        {"VstMidiEvent::noteOffVelocity", offsetof(VstMidiEvent, noteOffVelocity), 29},
        {"VstMidiEvent::reserved2", offsetof(VstMidiEvent, reserved2), 31},
        {"VstMidiSysexEvent::dumpBytes", offsetof(VstMidiSysexEvent, dumpBytes), 16},
        {"VstMidiSysexEvent::resvd1", offsetof(VstMidiSysexEvent, resvd1), 24},
        {"VstMidiSysexEvent::sysexDump", offsetof(VstMidiSysexEvent, sysexDump), 32},
        {"VstMidiSysexEvent::resvd2", offsetof(VstMidiSysexEvent, resvd2), 40},
        {"VstEvents::numEvents", offsetof(VstEvents, numEvents), 0},
        {"VstEvents::reserved", offsetof(VstEvents, reserved), 8},
        {"VstEvents::events", offsetof(VstEvents, events), 16},
    };
    // The streamed name is the only thing telling which field differs when a check fails.
    for (const Field& f : fields) EXPECT_EQ(f.offset, f.expected) << f.name;
    // VstMidiEvent has the same size as VstEvent, so a MIDI event can sit wherever a list points
    // at a generic event.
    EXPECT_EQ(sizeof(VstEvent), 32u);
    EXPECT_EQ(sizeof(VstMidiEvent), 32u);
    EXPECT_EQ(sizeof(VstMidiSysexEvent), 48u);
    // These codes are what the plug-in compares event->type against, so they must equal the
    // numbers hosts write.
    EXPECT_EQ(kVstMidiType, 1);
    EXPECT_EQ(kVstSysExType, 6);
}

// A host hands over raw memory: a header with as many pointers as events, past the
// declared two, and each event's bytes at the offsets above.
TEST(VstAbi, ReadsAHostBuiltListLongerThanTheDeclaredArray)
{
    // kCount sets both the header length and the loop bounds; changing it only resizes the raw
    // buffers.
    constexpr int kCount = 5;
    // Zero-filled, so every field not written below reads as 0; alignas keeps the later cast to
    // VstMidiEvent on an aligned address.
    alignas(VstMidiEvent) unsigned char events[kCount][32] = {};
    // 16 header bytes for numEvents and reserved, then one pointer per event: 16 + 5 * 8 = 56
    // bytes on a 64-bit build.
    alignas(VstEvents) unsigned char header[16 + kCount * sizeof(void*)] = {};

    for (int i = 0; i < kCount; ++i) {
        // Delta grows by 10 per event (0, 10, 20, 30, 40), so reading the wrong index shows as a
        // wrong delta.
        const std::int32_t type = kVstMidiType, size = 32, delta = 10 * i;
        // Writing at raw offsets 0, 4 and 8 instead of through struct fields keeps this check
        // independent of the declarations under test.
        std::memcpy(&events[i][0], &type, 4);
        std::memcpy(&events[i][4], &size, 4);
        std::memcpy(&events[i][8], &delta, 4);
        // Bytes 24 to 26 are midiData (status 0x90, note 60 + i, velocity 100); byte 29 is
        // noteOffVelocity.
        events[i][24] = 0x90;
        events[i][25] = static_cast<unsigned char>(60 + i);
        events[i][26] = 100;
        events[i][29] = 64;
        void* pointer = events[i];
        // Pointer i goes at 16 + i * 8, where the events field starts in the layout test.
        std::memcpy(&header[16 + static_cast<std::size_t>(i) * sizeof(void*)], &pointer, sizeof pointer);
    }
    const std::int32_t count = kCount;
    // numEvents is the first 4 bytes; reserved at offset 8 stays zero.
    std::memcpy(header, &count, 4);

    const auto* list = reinterpret_cast<const VstEvents*>(header);
    ASSERT_EQ(list->numEvents, kCount);
    for (int i = 0; i < kCount; ++i) {
        const VstEvent* event = event_at(*list, i);
        ASSERT_EQ(event->type, kVstMidiType);
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        EXPECT_EQ(midi->deltaFrames, 10 * i);
        // 0x90 is above 127, so the char status byte is cast to unsigned char before comparing;
        // note and velocity stay below 128 and compare as they are.
        EXPECT_EQ(static_cast<unsigned char>(midi->midiData[0]), 0x90);
        EXPECT_EQ(midi->midiData[1], 60 + i);
        EXPECT_EQ(midi->midiData[2], 100);
        EXPECT_EQ(midi->noteOffVelocity, 64);
    }
}

TEST(VstEventList, BuildsAListAPlugInCanWalk)
{
    VstEventList<8> list;
    ASSERT_TRUE(list.add_midi(0, 0x90, 60, 100));
    ASSERT_TRUE(list.add_midi(17, 0xB3, 7, 127));
    // Omitted data bytes come out as zero, as the 0 entries of the expected table show; this call
    // passes one data byte and the next none.
    ASSERT_TRUE(list.add_midi(255, 0xC0, 5));
    ASSERT_TRUE(list.add_midi(511, 0xFE));

    struct Expected {
        std::int32_t delta;
        unsigned char status, data1, data2;
    };
    // Mirrors the four add_midi calls, in the same order.
    const Expected expected[] = {{0, 0x90, 60, 100}, {17, 0xB3, 7, 127}, {255, 0xC0, 5, 0}, {511, 0xFE, 0, 0}};

    VstEvents* events = list.events();
    ASSERT_EQ(events->numEvents, 4);
    EXPECT_EQ(events->reserved, 0);
    for (int i = 0; i < events->numEvents; ++i) {
        SCOPED_TRACE(i);
        const VstEvent* event = event_at(*events, i);
        EXPECT_EQ(event->type, kVstMidiType);
        // Each built event announces sizeof(VstMidiEvent), 32 bytes per the layout test.
        EXPECT_EQ(event->byteSize, static_cast<std::int32_t>(sizeof(VstMidiEvent)));
        EXPECT_EQ(event->flags, 0);
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        // The list's pointer is the address of its own stored event, so a change made through
        // midi(i) is what a plug-in walking events() reads.
        EXPECT_EQ(midi, &list.midi(i));
        const Expected& e = expected[i];
        EXPECT_EQ(midi->deltaFrames, e.delta);
        EXPECT_EQ(static_cast<unsigned char>(midi->midiData[0]), e.status);
        EXPECT_EQ(static_cast<unsigned char>(midi->midiData[1]), e.data1);
        EXPECT_EQ(static_cast<unsigned char>(midi->midiData[2]), e.data2);
        // Every field add_midi does not set reads as zero.
        EXPECT_EQ(midi->midiData[3], 0);
        EXPECT_EQ(midi->noteLength, 0);
        EXPECT_EQ(midi->noteOffset, 0);
        EXPECT_EQ(midi->detune, 0);
        EXPECT_EQ(midi->noteOffVelocity, 0);
    }
}

TEST(VstEventList, RefusesWhenFullAndStartsOverAfterClear)
{
    VstEventList<3> list;
    EXPECT_EQ(list.capacity(), 3);
    // Three adds fill a capacity of 3 exactly.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(list.add_midi(i, 0x80, static_cast<std::uint8_t>(i)));
    EXPECT_TRUE(list.full());
    // The refused fourth add must leave size, numEvents and the stored events as they were.
    EXPECT_FALSE(list.add_midi(9, 0x90, 99, 99));
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(list.events()->numEvents, 3);
    EXPECT_EQ(list.midi(2).midiData[1], 2) << "a refused event must not overwrite the last";

    // clear resets both size() and the numEvents header, so the same storage is refilled from
    // index 0.
    list.clear();
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.events()->numEvents, 0);
    EXPECT_FALSE(list.full());

    // add copies a whole caller-built event, keeping fields add_midi never sets, such as detune
    // and flags.
    VstMidiEvent custom{};
    custom.type = kVstMidiType;
    custom.byteSize = sizeof(VstMidiEvent);
    custom.deltaFrames = 42;
    custom.midiData[0] = static_cast<char>(0xE0);
    custom.detune = -12;
    custom.flags = kVstMidiEventIsRealtime;
    ASSERT_TRUE(list.add(custom));
    const auto* midi = reinterpret_cast<const VstMidiEvent*>(event_at(*list.events(), 0));
    EXPECT_EQ(midi->deltaFrames, 42);
    EXPECT_EQ(midi->detune, -12);
    EXPECT_EQ(midi->flags, kVstMidiEventIsRealtime);
}

TEST(VstEventList, SingleEventListKeepsTheAbiHeaderShape)
{
    VstEventList<1> list;
    ASSERT_TRUE(list.add_midi(3, 0x90, 1, 2));
    EXPECT_FALSE(list.add_midi(4, 0x90, 1, 2));
    // Reads the header as plain bytes, as code built from other declarations would: count at
    // offset 0, first pointer at 16.
    const auto* bytes = reinterpret_cast<const unsigned char*>(list.events());
    std::int32_t count = 0;
    std::memcpy(&count, bytes, 4);
    void* first = nullptr;
    std::memcpy(&first, bytes + 16, sizeof first);
    EXPECT_EQ(count, 1);
    // The header holds a pointer into the list's own storage, not to a separate copy.
    EXPECT_EQ(first, static_cast<void*>(&list.midi(0)));
}

}  // namespace
}  // namespace tk::vst
