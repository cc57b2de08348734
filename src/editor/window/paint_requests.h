#pragma once

#include <atomic>

#include "engine/engine_state.h"

namespace tk::editor {

// What the audio path asks the editor to repaint (the voice counter, a part's activity
// lamp, the instrument column) and the figures to show, read on the audio thread and
// handed over in atomics: no lock, no allocation. The user-interface thread takes the
// requests on its next idle call or timer tick.
class PaintRequests final : public EngineListener {
public:
    static constexpr unsigned kVoiceCounter = 1u << 16;
    static constexpr unsigned kInstrumentColumn = 1u << 17;  // the low 16 bits: part lamps

    explicit PaintRequests(const EngineState& engine) : engine_(engine) {}

    // [audio thread]
    void engine_notification(int kind, int part) override;

    // [user-interface thread] The requests since the last take, cleared.
    unsigned take() { return pending_.exchange(0, std::memory_order_acquire); }
    int sounding_voices() const { return voices_.load(std::memory_order_relaxed); }
    bool part_sounding(int part) const { return (lamps_.load(std::memory_order_relaxed) >> part) & 1u; }

private:
    const EngineState& engine_;
    std::atomic<unsigned> pending_{0};
    std::atomic<int> voices_{0};
    std::atomic<unsigned> lamps_{0};
};

}  // namespace tk::editor
