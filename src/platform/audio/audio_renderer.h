#pragma once

#include <cstdint>

namespace tk::platform {

// One short MIDI message that arrived during a block, at `Offset` frames into it.
struct RawMidiEvent {
    int Offset = 0;
    std::uint8_t Bytes[3] = {};
};

// What an output device asks of the program that feeds it.
class AudioRenderer {
public:
    virtual ~AudioRenderer() = default;
    // [audio thread] Overwrites `channelCount` planar buffers with `frames` frames. `midi`
    // holds what the device's own MIDI port received for this block, in time order.
    virtual void render(float* const* channels, int channelCount, int frames, const RawMidiEvent* midi,
                        int midiCount) noexcept = 0;
};

}  // namespace tk::platform
