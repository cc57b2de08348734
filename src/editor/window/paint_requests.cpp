/*
 * Turns engine notifications into repaint bits and the figures behind them: a sounding-voice
 * count, a part's lamp bit, or the instrument column. Unknown kinds request nothing.
 */
#include "editor/window/paint_requests.h"

#include "engine/voice.h"

namespace tk::editor {

void PaintRequests::engine_notification(int kind, int part)
{
    unsigned bits = 0;
    if (kind == kNotifyRefresh) {
        int count = 0;
        for (int i = 0; i < kVoiceCount; ++i) count += engine_.Voices[static_cast<std::size_t>(i)].sounding() ? 1 : 0;
        voices_.store(count, std::memory_order_relaxed);
        bits = kVoiceCounter;
    } else if (kind == kNotifyKeyDisplay && valid_part(part)) {
        unsigned mask = 1u << part;
        if (engine_.PartKeyHeld[part])
            lamps_.fetch_or(mask, std::memory_order_relaxed);
        else
            lamps_.fetch_and(~mask, std::memory_order_relaxed);
        bits = mask;
    } else if (kind == kNotifyRedraw) {
        bits = kInstrumentColumn;
    }
    // Release order pairs with the acquire in take(), so the user-interface thread sees the counts
    // and lamps stored before the bits.
    if (bits) pending_.fetch_or(bits, std::memory_order_release);
}

}  // namespace tk::editor
