/*
 * Turns the current part's preset into what the zone strip above the keyboard and the status bar
 * show. build_zone_strip splits the keys into segments over which the count of covering zones is
 * constant, collects root markers per key and marks keyswitch keys. held_key_status lists the
 * samples that a key and velocity would trigger. Both give an empty result when the part has no
 * preset.
 */
#include <algorithm>

#include "editor/part_panel/zone_strip.h"

#include <bitset>

#include "editor/part_panel/keyboard_geometry.h"
#include "engine/engine_state.h"
#include "engine/voice.h"
#include "engine/voice_allocation.h"
#include "platform/text/text.h"

namespace tk::editor {

namespace {

bool is_stereo(const SampleInfo& sample) { return sample.Channels == 2 || sample.TwoStreams == 1; }

ui::Pixel root_colour(const Instrument& instrument, const Zone& zone)
{
    // An out-of-range sample index shows red, a stereo sample blue and a mono one black.
    if (zone.SampleIndex < 0 || zone.SampleIndex >= static_cast<int>(instrument.Samples.size()))
        return ui::rgb(255, 0, 0);
    return is_stereo(instrument.Samples[static_cast<std::size_t>(zone.SampleIndex)]) ? ui::rgb(32, 32, 160)
                                                                                     : ui::rgb(0, 0, 0);
}

void mark_keyswitches(ZoneStrip& strip, const Zone& zone)
{
    // Only zones with conditions carry keyswitches; the range is clamped to 0..127 and an inverted
    // one is ignored.
    if (zone.ConditionCount == 0 || zone.KeyswitchLow > zone.KeyswitchHigh) return;
    for (int k = std::max(zone.KeyswitchLow, 0); k <= std::min(zone.KeyswitchHigh, 127); ++k) strip.Keyswitches.set(k);
    strip.HasKeyswitches = true;
}

std::string sample_format(const SampleInfo& sample)
{
    const char* mono = is_stereo(sample) ? "S" : "M";
    std::string text;
    // A Bits value of 33 is written out as 32-bit float.
    if (sample.Bits == 33)
        append_format(text, "32-bit float/%s", mono);
    else
        append_format(text, "%i-bit/%s", sample.Bits, mono);
    return text;
}

}  // namespace

ZoneStrip build_zone_strip(EngineState& engine, int part)
{
    ZoneStrip strip;
    const Preset* preset = current_preset(engine, part);
    if (!preset || preset->Zones.empty()) return strip;
    const Instrument& instrument = *engine.Parts[static_cast<std::size_t>(part)].Instrument;
    // 129 bits, because a zone ending at key 127 marks 128 as its end.
    std::bitset<129> boundaries;
    std::array<int, 128> covered{};
    for (const Zone& zone : preset->Zones) {
        int low = std::clamp<int>(zone.LowKey, 0, 127);
        int high = std::clamp<int>(zone.HighKey, 0, 127);
        if (low > high) continue;
        boundaries.set(static_cast<std::size_t>(low));
        boundaries.set(static_cast<std::size_t>(high + 1));
        for (int k = low; k <= high; ++k) ++covered[static_cast<std::size_t>(k)];
        if (zone.RootKey >= 0 && zone.RootKey <= 127) {
            auto root = static_cast<std::size_t>(zone.RootKey);
            // Past kMaxRootMarkers roots on one key, any further ones are dropped.
            if (strip.RootCount[root] < kMaxRootMarkers)
                strip.Roots[root][static_cast<std::size_t>(strip.RootCount[root]++)] = root_colour(instrument, zone);
        }
        mark_keyswitches(strip, zone);
    }
    int start = -1;
    // Coverage only changes at boundaries, so each span between consecutive ones is kept when its
    // first key is covered: zones 0-59 and 40-80 give segments 0-39, 40-59 and 60-80.
    for (int k = 0; k <= 128; ++k) {
        if (!boundaries.test(static_cast<std::size_t>(k))) continue;
        if (start >= 0 && covered[static_cast<std::size_t>(start)] > 0) strip.Segments.push_back({start, k - 1});
        start = k;
    }
    return strip;
}

HeldKeyStatus held_key_status(EngineState& engine, int part, int key, int velocity, int middleC)
{
    const Preset* preset = current_preset(engine, part);
    if (!preset) return {};
    const PartSlot& slot = engine.Parts[static_cast<std::size_t>(part)];
    const Instrument& instrument = *slot.Instrument;
    std::string samples;
    for (const Zone& zone : preset->Zones) {
        if (key < zone.LowKey || key > zone.HighKey || velocity < zone.LowVelocity || velocity > zone.HighVelocity)
            continue;
        // Conditional zones must also pass their conditions as they would for a note trigger.
        if (zone.ConditionCount != 0 && !zone_conditions_pass(engine, zone, slot, key, *preset, kTriggerNote)) continue;
        if (zone.SampleIndex < 0 || zone.SampleIndex >= static_cast<int>(instrument.Samples.size())) continue;
        const SampleInfo& sample = instrument.Samples[static_cast<std::size_t>(zone.SampleIndex)];
        // Each qualifying zone adds text such as "  'name' 44.1kHz/16-bit/S"; external samples
        // show their path instead of their name.
        append_format(samples, "  '%s' %.1fkHz/%s", (sample.External ? sample.Path : sample.Name).c_str(),
                      static_cast<double>(sample.SampleRate) / 1000.0, sample_format(sample).c_str());
    }
    if (samples.empty()) return {};
    HeldKeyStatus status{"SAMPLE  " + key_name(key, middleC), {}, std::move(samples)};
    // Key 60 at velocity 100 reads "060:100".
    append_format(status.KeyVelocity, "%03i:%03i", key, velocity);
    return status;
}

}  // namespace tk::editor
