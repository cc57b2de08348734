// Reads arbitrary bytes as a Standard MIDI File. An accepted song must hold
// only channel messages, in time order.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/midi_file.h"
#include "platform/files/byte_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tk;
    MidiSong song;
    std::string error;
    if (!read_midi_file(platform::MemorySource(data, size), song, error)) {
        if (error.empty() || !song.Events.empty()) std::abort();
        return 0;
    }
    // The length is what a render is sized by: a real number, never infinite.
    if (!std::isfinite(song.LengthSeconds) || song.LengthSeconds < 0) std::abort();
    double last = 0;
    std::int64_t lastFrame = 0;
    for (const TimedMidiEvent& event : song.Events) {
        if (event.Status < 0x80 || event.Status > 0xEF || (event.Size != 2 && event.Size != 3)) std::abort();
        if (event.Seconds < last || event.Seconds > song.LengthSeconds) std::abort();
        std::int64_t frame = frame_at(event.Seconds, 48000.0);
        if (frame < lastFrame) std::abort();
        last = event.Seconds;
        lastFrame = frame;
    }
    return 0;
}
