#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/audio_renderer.h"
#include "platform/threads/midi_queue.h"
#include "platform/vst/vst_abi.h"
#include "platform/vst/vst_events.h"
#include "standalone/cpu_meter.h"
#include "standalone/output_routing.h"

namespace tk {

// The last MIDI message played and when, for the status bar.
struct MidiActivity {
    std::atomic<std::uint32_t> Bytes{0};  // status, data 1, data 2 from the high byte down
    std::atomic<std::int64_t> AtMs{-1};   // steady clock, -1 before the first message

    void note(const std::uint8_t bytes[3]) noexcept;
};

// Pulls audio from the plug-in for whichever device runs: hands it the MIDI that came in,
// calls processReplacing and routes its outputs onto the device's channels. Unless tagged,
// [audio thread].
class DeviceRenderer final : public platform::AudioRenderer {
public:
    static constexpr int kMaxEvents = 1024;

    // One queue per producer: the MIDI input's thread and the user-interface thread.
    DeviceRenderer(MidiQueue& input, MidiQueue& window, MidiActivity& activity);

    // [user-interface thread, no device running] Drops what came in while nothing played,
    // so that it does not sound as a burst when a device starts.
    void discard_queued_midi() noexcept;

    // [user-interface thread, no device running] Sizes the plug-in buffers for blocks of
    // up to `blockSize` frames (they only grow) and clears them.
    void prepare(vst::AEffect* effect, int blockSize, float sampleRate);
    // [any thread] Takes effect from the next block.
    void set_routing(const RoutingTable& routing) noexcept;

    void render(float* const* channels, int channelCount, int frames, const platform::RawMidiEvent* midi,
                int midiCount) noexcept override;

    CpuMeter& meter() { return meter_; }

private:
    void hand_over_midi(const platform::RawMidiEvent* midi, int midiCount, int frames) noexcept;

    MidiQueue& input_;
    MidiQueue& window_;
    MidiActivity& activity_;
    vst::AEffect* effect_ = nullptr;
    int blockSize_ = 0;
    float sampleRate_ = 44100.0f;
    std::vector<std::vector<float>> buffers_;
    std::vector<float*> pointers_;
    std::array<std::atomic<int>, kRoutedOutputs> routing_{};
    RoutingTable current_;  // [audio thread] the table of this block
    std::unique_ptr<vst::VstEventList<kMaxEvents>> events_;
    CpuMeter meter_;
};

}  // namespace tk
