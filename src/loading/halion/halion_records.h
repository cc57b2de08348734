#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "loading/import_report.h"

// The tree of Halion chunks inside a program or bank file, read into plain
// records: programs (and the layers nested in them), samples with their zone
// parameters, the path the file was saved under and the alternation trailer.
namespace tk::halion {

namespace limits {
constexpr int kMaxDepth = 32;  // nested layers below a top-level program; deeper content is left out
constexpr int kMaxPrograms = 16384;
constexpr int kMaxSamples = 16384;  // crossfades compare every pair of zones
constexpr std::int64_t kMaxFileBytes = 64 << 20;
constexpr std::size_t kMaxOwnNameChars = 128;
constexpr std::size_t kMaxPathChars = 2048;  // paths and sample names
}  // namespace limits

// Record versions that change the layout of a sample's parameters.
constexpr std::uint32_t kVersionFixedTexts = 4105;  // path and name in 1024-byte fields
constexpr std::uint32_t kVersionCounted = 4111;     // counted lists instead of fixed offsets
constexpr std::uint32_t kVersionWithTrailer = 4113;  // above it, an alternation trailer may end an area

struct ProgramRecord {
    std::string Name;  // with the names of the programs it is nested in
    int Depth = 0;     // 0 at the top of the scanned area
};

struct EnvelopePoint {
    double Time = 0;  // to the next point, in tenths of a second
    double Level = 0;
};

struct Envelope {
    std::vector<EnvelopePoint> Points;
    int Sustain = 0;  // index of the sustain point as stored
    bool Off = false;
};

struct ControllerDefinition {
    float Low = 0, High = 0;  // normalised
    int Controller = 0;
};

struct SampleRecord {
    std::int64_t Offset = 0;  // the chunk's place in the file
    int Program = 0;          // the most recent program record
    std::uint32_t Version = 0;
    std::string Path;  // backslashes as folder separators
    std::string Name;

    Envelope Amplitude, Filter;
    bool FilterOff = false;
    double MainLevel = 0, Pan = 0;
    float LevelFactor = 0, FineTune = 0, Cutoff = 0, Resonance = 0;
    int RootKey = 0, Octave = 5, Semitones = 0;
    bool KeyTrackingOff = false, PanLevelIgnored = false;
    double LoopStart = 0, LoopEnd = 0, SampleStart = 0, SampleEnd = 0;
    int LoopMode = 0, ExclusiveGroup = 0;
    int KeyLow = 0, KeyHigh = 0, VelocityLow = 0, VelocityHigh = 0;
    std::array<int, 2> KeyFade{}, VelocityFade{};

    std::array<ControllerDefinition, 3> Controllers{};
    int TriggerMode = 1;  // 1 normal, 2 release, 3 while the sustain pedal is down
    std::array<int, 3> ConditionModes{};
    std::array<int, 3> Combinations{};
};

struct AlternationTrailer {
    bool Present = false;
    int Mode = 0;  // 0 round robin, 1 reverse round robin, 2 random
    std::vector<int> Keys;
};

struct HalionTree {
    std::vector<ProgramRecord> Programs;
    std::vector<SampleRecord> Samples;
    std::array<std::uint8_t, 16> VoiceGroups{};
    std::string SavedPath;  // from "Harp": where the file was when it was saved
    AlternationTrailer Trailer;
};

// Reads the tree from `from` to the end of `bytes`. Damage (a chunk past its
// parent's end or with a negative size, content nested too deep, too many
// records) ends the scan of its area with a note in `report`; what was read
// before it stays.
void read_tree(const std::vector<std::uint8_t>& bytes, std::int64_t from, HalionTree& tree, ImportReport& report);

// One sample chunk's record, from the chunk's own bytes [begin, end).
SampleRecord read_sample_record(const std::uint8_t* data, std::int64_t begin, std::int64_t end);

}  // namespace tk::halion
