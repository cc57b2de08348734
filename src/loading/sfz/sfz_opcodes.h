#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_limits.h"
#include "loading/import_report.h"

// The opcodes of one SFZ section and how a section inherits from the one
// above it.
namespace tk::sfz {

constexpr int kSectionGenerators = 60;

// `RootKey` value of pitch_keycenter=sample: the sample file's own root key.
constexpr int kRootFromSample = -1;

// A trigger condition in the making: each end remembers whether it was given,
// so an end that a section leaves open is inherited from above.
struct Condition {
    std::uint8_t Kind = 0;
    std::uint8_t Low = 0;
    std::uint8_t High = 127;
    std::uint8_t Position = 0;  // byte 3; only a release trigger sets it
    bool LowGiven = false;
    bool HighGiven = false;
};

// Ends of a crossfade ramp, in this order.
enum FadeEnd { kFadeInLow, kFadeInHigh, kFadeOutLow, kFadeOutHigh, kFadeEnds };
using FadeEnds = std::array<std::optional<int>, kFadeEnds>;
// SFZ's own defaults for ends not given: no fade-in, no fade-out.
constexpr int kFadeDefault[kFadeEnds] = {0, 0, 127, 127};

struct ControllerFade {
    std::uint8_t Controller = 0;
    FadeEnds Ends;
};

// One <global>, <master>, <group> or <region> and what its opcodes gave.
// Loop ends and end frames are exclusive, as everywhere after loading.
struct Section {
    std::optional<int> LowKey, HighKey, LowVelocity, HighVelocity;
    std::optional<int> RootKey;  // or kRootFromSample
    std::optional<int> LoopStart, LoopEnd, LoopMode;
    std::optional<int> Offset, End;
    std::optional<int> ExclusiveGroup;
    std::optional<std::string> Sample;  // default path included, folders separated by '/'
    FilePlace SamplePlace;              // where the sample opcode stands, for what is said about it
    std::vector<Condition> Conditions;  // at most kMaxZoneConditions
    FadeEnds KeyFade, VelocityFade;
    std::vector<ControllerFade> ControllerFades;
    std::optional<int> RoundRobinPosition, RoundRobinLength;
    // SoundFont 2 generators 0..59 in their units.
    std::array<float, kSectionGenerators> Generators{};
    std::bitset<kSectionGenerators> GeneratorGiven;

    bool gives(int generator) const { return GeneratorGiven[static_cast<std::size_t>(generator)]; }
};

// Applies one opcode to `section`; `samplePrefix` goes before a sample path.
// Unknown opcodes and words are ignored; false, with nothing applied, when a
// number or key opcode's value is no number or note name.
bool apply_opcode(Section& section, std::string_view name, std::string_view value, std::string_view samplePrefix);

// Gives `child` everything that `parent` gives and `child` does not.
void inherit(Section& child, const Section& parent);

// A key number or note name ("c4" is 60, "c#-1" 1, "Bb3" 58), limited to 0..127.
int key_number(std::string_view value);

// A path as SFZ files on any system write it, with '/' between folders.
std::string with_slashes(std::string_view path);

}  // namespace tk::sfz
