#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "loading/import_report.h"

// What the tag scanner gathers from a Kontakt text: programs, their groups
// and zones, as the file gives them, before anything is converted.
namespace tk::kontakt {

// Bounds on what one file may make the importer keep.
constexpr std::size_t kMaxPrograms = 4096;
constexpr std::size_t kMaxGroups = 65536;  // layer indexes are 16-bit
constexpr std::size_t kMaxZones = 1 << 17;
constexpr std::size_t kMaxRegions = 1 << 17;  // (zone, group) pairs
constexpr std::size_t kMaxVoiceGroups = 256;  // per program
constexpr std::size_t kMaxSamples = 65536;    // sample indexes are 16-bit
constexpr int kMaxStartCriteria = 4;

enum class Dialect { Kontakt1, Kontakt2 };

struct VoiceGroup {
    int Index = 0;
    int ExclusionGroup = -1;
};

struct Program {
    std::string Name;
    double Volume = 1.0;
    double Pan = 0.5;
    double Tune = 1.0;
    std::vector<VoiceGroup> VoiceGroups;
};

// Times in milliseconds, levels 0..1.
struct Envelope {
    bool Present = false;
    bool Bypassed = false;
    double Attack = 0, Hold = 0, Decay = 0, Release = 0;
    double Sustain = 1.0;
    double Intensity = 1.0;
};

struct GroupFilter {
    bool Present = false;
    std::string Type;
    std::string Bypass;
    double Cutoff = 1.0;  // normalised
    double Resonance = 0;
};

enum CriterionMode {
    kCriterionNone = 0,
    kOnKey = 1,
    kOnController = 2,
    kRoundRobin = 3,
    kRandom = 4,
    kSliceTrigger = 5
};

struct StartCriterion {
    int Mode = kCriterionNone;
    int Controller = 0;
    int Minimum = 0;
    int Maximum = 0;
    int Combination = 0;  // 0 and, 1 or, 2 and not
};

struct Group {
    std::string Name;
    int Program = -1;
    int Index = 0;
    double Volume = 1.0;
    double Pan = 0.5;
    double Tune = 1.0;
    std::string KeyTracking;
    int VoiceGroup = -1;
    bool ReleaseTrigger = false;
    Envelope Amplitude, FilterEnvelope, Pitch;
    GroupFilter Filter;
    int CriteriaCount = 0;
    std::array<StartCriterion, kMaxStartCriteria> Criteria{};
};

struct Zone {
    int Program = -1;
    int GroupIndex = 0;
    int LowVelocity = 0, HighVelocity = 0, LowKey = 0, HighKey = 0, RootKey = 0;
    std::string File;
    bool LoopStartGiven = false;
    long long LoopStart = 0, LoopLength = 0, CrossfadeLength = 0;
    std::string Mode;
    double Volume = 1.0;
    double Pan = 0.5;
    double Tune = 1.0;
    long long SampleStart = 0, SampleEnd = 0;
    int FadeLowVelocity = 0, FadeHighVelocity = 0, FadeLowKey = 0, FadeHighKey = 0;
    int Sample = -1;  // its distinct sample; -1 for none
};

struct KontaktInstrument {
    Dialect TextDialect = Dialect::Kontakt1;
    std::vector<Program> Programs;
    std::vector<Group> Groups;
    std::vector<Zone> Zones;
};

// Scans `text` in `dialect`. Records beyond the bounds above are left out
// and noted in `report`.
KontaktInstrument parse_kontakt(std::string_view text, Dialect dialect, ImportReport& report);

}  // namespace tk::kontakt
