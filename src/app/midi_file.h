#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tk {

namespace platform {
class ByteSource;
}

// One channel message of a song at its time.
struct TimedMidiEvent {
    double Seconds = 0;
    std::int64_t Tick = 0;
    std::uint8_t Status = 0;  // 0x80..0xEF
    std::uint8_t Data1 = 0;
    std::uint8_t Data2 = 0;  // 0 for the two-byte messages
    std::uint8_t Size = 0;   // 2 or 3 bytes
};

// A Standard MIDI File, format 0 or 1, as a single list of channel messages in
// time order; events at the same time keep the order of their tracks (track
// by track, each in file order). Meta and SysEx events are left out.
struct MidiSong {
    int Format = 0;
    int TrackCount = 0;
    int Division = 0;          // ticks per quarter note, or the raw SMPTE word when negative
    double LengthSeconds = 0;  // the end of the longest track
    std::vector<TimedMidiEvent> Events;
};

// Reads a song. On failure returns false with a one-line reason in `error`
// and leaves `song` empty. Memory stays in proportion to the file's size.
bool read_midi_file(const platform::ByteSource& file, MidiSong& song, std::string& error);
bool read_midi_file(const std::filesystem::path& path, MidiSong& song, std::string& error);

// The frame at which something at `seconds` happens at `sampleRate`.
std::int64_t frame_at(double seconds, double sampleRate);

}  // namespace tk
