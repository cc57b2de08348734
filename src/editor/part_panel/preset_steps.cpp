/*
 * Picks the preset a step button or the keypad's + and - lead to. Presets count as ordered by a
 * bank-and-program key, with equal keys ordered by index. Preset steps first walk through
 * duplicates of the current key, then jump to the nearest key; bank steps keep the program.
 * Nothing wraps: with no candidate the current index comes back.
 */
#include "editor/part_panel/preset_steps.h"

#include "engine/records.h"

namespace tk::editor {

namespace {

// Bank outranks program: bank 2 program 5 gives 131077, above bank 1 with any program below 65536.
long long key_of(const Preset& p) { return static_cast<long long>(p.MidiBank) * 65536 + p.MidiProgram; }

int next_preset(const std::vector<Preset>& presets, int current)
{
    const int n = static_cast<int>(presets.size());
    long long key = key_of(presets[static_cast<std::size_t>(current)]);
    for (int i = current + 1; i < n; ++i)
        if (key_of(presets[static_cast<std::size_t>(i)]) == key) return i;
    int best = current;
    for (int i = 0; i < n; ++i) {
        long long k = key_of(presets[static_cast<std::size_t>(i)]);
        // The strict `<` keeps the lowest index among several presets sharing the smallest higher
        // key.
        if (k > key && (best == current || k < key_of(presets[static_cast<std::size_t>(best)]))) best = i;
    }
    return best;
}

int previous_preset(const std::vector<Preset>& presets, int current)
{
    const int n = static_cast<int>(presets.size());
    long long key = key_of(presets[static_cast<std::size_t>(current)]);
    for (int i = current - 1; i >= 0; --i)
        if (key_of(presets[static_cast<std::size_t>(i)]) == key) return i;
    int best = current;
    for (int i = 0; i < n; ++i) {
        long long k = key_of(presets[static_cast<std::size_t>(i)]);
        // `>=` keeps the highest index among equal keys, so a backward step enters a group of
        // duplicates at its last member.
        if (k < key && (best == current || k >= key_of(presets[static_cast<std::size_t>(best)]))) best = i;
    }
    return best;
}

int bank_step(const std::vector<Preset>& presets, int current, bool up)
{
    const int n = static_cast<int>(presets.size());
    const Preset& here = presets[static_cast<std::size_t>(current)];
    const int step = up ? 1 : -1;
    for (int i = current + step; i >= 0 && i < n; i += step) {
        const Preset& p = presets[static_cast<std::size_t>(i)];
        if (p.MidiBank == here.MidiBank && p.MidiProgram == here.MidiProgram) return i;
    }
    // The lowest index with the same program in a higher bank, or the highest in a lower one.
    for (int i = up ? 0 : n - 1; i >= 0 && i < n; i += step) {
        const Preset& p = presets[static_cast<std::size_t>(i)];
        if (p.MidiProgram == here.MidiProgram && (up ? p.MidiBank > here.MidiBank : p.MidiBank < here.MidiBank))
            return i;
    }
    return current;
}

}  // namespace

int stepped_preset(const std::vector<Preset>& presets, int current, PresetStep step)
{
    // Fewer than two presets, or a current index outside the list, leave it unchanged.
    if (presets.size() < 2 || current < 0 || current >= static_cast<int>(presets.size())) return current;
    switch (step) {
    case PresetStep::NextPreset:
        return next_preset(presets, current);
    case PresetStep::PreviousPreset:
        return previous_preset(presets, current);
    case PresetStep::NextBank:
        return bank_step(presets, current, true);
    case PresetStep::PreviousBank:
        return bank_step(presets, current, false);
    }
    return current;
}

}  // namespace tk::editor
