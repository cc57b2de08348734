/*
 * Feeds a VST effect from an audio device callback. MIDI queued by the input and window threads,
 * plus the device's own timed events, is packed into one event list and dispatched. Then
 * processReplacing fills the renderer's own buffers, timed by the CPU meter. mix_routed copies
 * those buffers onto the device channels by a routing table that other threads publish through
 * atomics. prepare must run, while no device plays, before render produces sound.
 */
#include "standalone/device_renderer.h"

#include <algorithm>
#include <chrono>

namespace tk {

namespace {

std::int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(CpuMeter::Clock::now().time_since_epoch()).count();
}

}  // namespace

void MidiActivity::note(const std::uint8_t bytes[3]) noexcept
{
    // Status goes in bits 16-23, data 1 in 8-15 and data 2 in 0-7. The release store of the time
    // after it lets a reader that acquires AtMs see these bytes or later ones.
    Bytes.store(static_cast<std::uint32_t>(bytes[0]) << 16 | static_cast<std::uint32_t>(bytes[1]) << 8 | bytes[2],
                std::memory_order_relaxed);
    AtMs.store(now_ms(), std::memory_order_release);
}

DeviceRenderer::DeviceRenderer(MidiQueue& input, MidiQueue& window, MidiActivity& activity)
    : input_(input), window_(window), activity_(activity), events_(std::make_unique<vst::VstEventList<kMaxEvents>>())
{
    set_routing(RoutingTable::stereo_fold());
}

void DeviceRenderer::prepare(vst::AEffect* effect, int blockSize, float sampleRate)
{
    effect_ = effect;
    sampleRate_ = sampleRate;
    const int outputs = effect ? effect->numOutputs : 0;
    // Buffers only grow: frames is the larger of the new and previous block size, and assign keeps
    // a longer buffer at its size while zeroing it.
    const auto frames = static_cast<std::size_t>(std::max(blockSize, blockSize_));
    buffers_.resize(static_cast<std::size_t>(outputs));
    pointers_.clear();
    for (auto& buffer : buffers_) {
        buffer.assign(std::max(frames, buffer.size()), 0.0f);
        pointers_.push_back(buffer.data());
    }
    blockSize_ = blockSize;
}

void DeviceRenderer::discard_queued_midi() noexcept
{
    auto drop = [](const std::uint8_t*) {};
    input_.drain(drop);
    window_.drain(drop);
}

void DeviceRenderer::set_routing(const RoutingTable& routing) noexcept
{
    for (int i = 0; i < kRoutedOutputs; ++i)
        routing_[static_cast<std::size_t>(i)].store(routing.Channel[static_cast<std::size_t>(i)],
                                                    std::memory_order_relaxed);
}

void DeviceRenderer::hand_over_midi(const platform::RawMidiEvent* midi, int midiCount, int frames) noexcept
{
    events_->clear();
    // Queued messages carry no timing and go at offset 0. Device events keep their offset, clamped
    // into the block, and only those the list accepted are shown as activity.
    auto add = [this](const std::uint8_t* bytes) { events_->add_midi(0, bytes[0], bytes[1], bytes[2]); };
    input_.drain(add);
    window_.drain(add);
    for (int i = 0; i < midiCount; ++i) {
        const platform::RawMidiEvent& e = midi[i];
        if (events_->add_midi(std::clamp(e.Offset, 0, frames - 1), e.Bytes[0], e.Bytes[1], e.Bytes[2]))
            activity_.note(e.Bytes);
    }
    // Nothing is dispatched for a block with no events.
    if (events_->size() > 0) effect_->dispatcher(effect_, vst::effProcessEvents, 0, 0, events_->events(), 0.0f);
}

void DeviceRenderer::render(float* const* channels, int channelCount, int frames, const platform::RawMidiEvent* midi,
                            int midiCount) noexcept
{
    // With no effect, or a block larger than prepare sized the buffers for, the device gets
    // silence and the queued MIDI stays queued.
    if (!effect_ || frames <= 0 || frames > blockSize_) {
        for (int c = 0; c < channelCount; ++c) std::fill_n(channels[c], std::max(frames, 0), 0.0f);
        return;
    }
    hand_over_midi(midi, midiCount, frames);
    const auto start = CpuMeter::Clock::now();
    effect_->processReplacing(effect_, nullptr, pointers_.data(), frames);
    meter_.add(start, CpuMeter::Clock::now(), frames, sampleRate_);
    // The routing is copied once per block, so a set_routing from another thread cannot change it
    // partway through the mix.
    for (int i = 0; i < kRoutedOutputs; ++i)
        current_.Channel[static_cast<std::size_t>(i)] =
            routing_[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
    mix_routed(current_, pointers_.data(), static_cast<int>(pointers_.size()), channels, channelCount, frames);
}

}  // namespace tk
