/*
 * Builds a plain-text listing of every instrument in use in the engine's pool. Each instrument
 * gets a line with its file path. Under it, each preset gets a bank:program header with its name,
 * followed by one indented line per zone. A zone line gives the key and velocity ranges, root key,
 * loop mode, group, condition count and sample name. All lines end in CR LF.
 */
#include "plugin/zone_dump.h"

#include <cstdio>

#include "engine/engine_state.h"

namespace tk {

namespace {

void append_zone(std::string& out, const Instrument& instrument, const Zone& z)
{
    // An index outside the instrument's sample list, negative included, prints "(none)" instead of
    // reading past the list.
    const bool known = z.SampleIndex >= 0 && z.SampleIndex < static_cast<int>(instrument.Samples.size());
    const std::string sample = known ? instrument.Samples[static_cast<std::size_t>(z.SampleIndex)].Name : "(none)";
    char line[160];
    std::snprintf(line, sizeof line, "    keys %3d-%3d  vel %3d-%3d  root %3d  loop %d  group %d  conditions %d  sample ",
                  z.LowKey, z.HighKey, z.LowVelocity, z.HighVelocity, z.RootKey, z.LoopMode, z.GroupNumber,
                  z.ConditionCount);
    out += line + sample + "\r\n";
}

}  // namespace

std::string zone_dump(const EngineState& engine)
{
    std::string out;
    for (const Instrument& instrument : engine.InstrumentPool) {
        if (instrument.is_free()) continue;
        out += "Instrument " + instrument.FilePath + "\r\n";
        for (const Preset& preset : instrument.Presets) {
            char head[48];
            std::snprintf(head, sizeof head, "  Preset %03d:%03d  ", preset.MidiBank, preset.MidiProgram);
            out += head + preset.Name + "\r\n";
            for (const Zone& z : preset.Zones) append_zone(out, instrument, z);
        }
    }
    return out;
}

}  // namespace tk
