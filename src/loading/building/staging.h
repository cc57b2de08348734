#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_limits.h"
#include "engine/records.h"
#include "loading/format_detection.h"

// The shared result of every foreign-format importer: presets made of layers,
// layers made of regions, regions playing samples, with the playback
// parameters as SoundFont 2 generators. `build_instrument` turns it into
// engine records.
namespace tk {

// Generator numbers as SoundFont 2.01 files use them.
enum Generator : int {
    kGenStartAddrsOffset = 0,
    kGenEndAddrsOffset = 1,
    kGenStartloopAddrsOffset = 2,
    kGenEndloopAddrsOffset = 3,
    kGenStartAddrsCoarseOffset = 4,
    kGenModLfoToPitch = 5,
    kGenVibLfoToPitch = 6,
    kGenModEnvToPitch = 7,
    kGenInitialFilterFc = 8,
    kGenInitialFilterQ = 9,
    kGenModLfoToFilterFc = 10,
    kGenModEnvToFilterFc = 11,
    kGenEndAddrsCoarseOffset = 12,
    kGenModLfoToVolume = 13,
    kGenChorusEffectsSend = 15,
    kGenReverbEffectsSend = 16,
    kGenPan = 17,
    kGenDelayModLfo = 21,
    kGenFreqModLfo = 22,
    kGenDelayVibLfo = 23,
    kGenFreqVibLfo = 24,
    kGenDelayModEnv = 25,
    kGenAttackModEnv = 26,
    kGenHoldModEnv = 27,
    kGenDecayModEnv = 28,
    kGenSustainModEnv = 29,
    kGenReleaseModEnv = 30,
    kGenKeynumToModEnvHold = 31,
    kGenKeynumToModEnvDecay = 32,
    kGenDelayVolEnv = 33,
    kGenAttackVolEnv = 34,
    kGenHoldVolEnv = 35,
    kGenDecayVolEnv = 36,
    kGenSustainVolEnv = 37,
    kGenReleaseVolEnv = 38,
    kGenKeynumToVolEnvHold = 39,
    kGenKeynumToVolEnvDecay = 40,
    kGenInstrument = 41,
    kGenKeyRange = 43,
    kGenVelRange = 44,
    kGenStartloopAddrsCoarseOffset = 45,
    kGenKeynum = 46,
    kGenVelocity = 47,
    kGenInitialAttenuation = 48,
    kGenEndloopAddrsCoarseOffset = 50,
    kGenCoarseTune = 51,
    kGenFineTune = 52,
    kGenSampleId = 53,
    kGenSampleModes = 54,
    kGenScaleTuning = 56,
    kGenExclusiveClass = 57,
    kGenOverridingRootKey = 58,
    kGenEndOper = 60,
};
constexpr int kGeneratorCount = 64;

// SoundFont 2 sample link types.
constexpr int kSampleTypeMono = 1;
constexpr int kSampleTypeRight = 2;
constexpr int kSampleTypeLeft = 4;

// Sample encodings of `StagingSample::Format`.
constexpr int kSampleFormatPcm = 1;
constexpr int kSampleFormatFloat = 3;

constexpr std::size_t kStagingNameUsed = 256;  // characters of a name that reach the engine

struct StagingPreset {
    std::string Name;
    std::uint16_t Bank = 0;
    std::uint16_t Program = 0;
    std::uint8_t Drum = 0;  // the preset is a drum kit: its bank becomes 128
    // Layer indexes as "%04x " entries; entry k starts at character 5k.
    std::string LayerList;

    void add_layer(int layerIndex);
};

struct StagingLayer {
    std::uint8_t Skip = 0;
    std::string Name;  // becomes a group label of the preset
    // SoundFont 2 preset-level amounts, relative to the region's values.
    // Key and velocity ranges are a word: low byte the lower limit, high byte the upper.
    std::array<std::int16_t, kGeneratorCount> Amounts{};
    std::array<std::uint8_t, kGeneratorCount> Set{};
    // Region indexes as "%08x " entries; entry k starts at character 9k.
    std::string RegionList;

    void set(int generator, std::int16_t amount)
    {
        Amounts[static_cast<std::size_t>(generator)] = amount;
        Set[static_cast<std::size_t>(generator)] = 1;
    }
    bool has(int generator) const { return Set[static_cast<std::size_t>(generator)] != 0; }
    void add_region(int regionIndex);
};

// A crossfade ramp over keys or velocities; it counts only when From < To.
struct FadeRange {
    std::uint8_t From = 0;
    std::uint8_t To = 0;
    bool counts() const { return From < To; }
};

struct StagingRegion {
    std::uint8_t Skip = 0;
    std::uint16_t SampleIndex = 0;
    // Absolute SoundFont 2 values; key and velocity ranges are lower + 256 x upper.
    std::array<float, kGeneratorCount> Values{};
    std::array<std::uint8_t, kGeneratorCount> Set{};
    std::int32_t LoopStart = 0, LoopEnd = 0;
    std::int32_t StartOffset = 0, StartOffsetCopy = 0;
    std::uint8_t HasStartOffset = 0;
    std::uint8_t Used = 0;    // written by the conversion
    std::uint8_t Paired = 0;  // written by the conversion
    std::int32_t ConditionCount = 0;
    // Byte 3 (Reserved1) of a round-robin condition is the zone's position.
    ZoneCondition Conditions[kMaxZoneConditions] = {};
    FadeRange KeyFadeIn, KeyFadeOut, VelocityFadeIn, VelocityFadeOut;
    std::uint8_t KeyFadeInvert = 0, VelocityFadeInvert = 0;
    std::int32_t EndFrame = 0, EndFrameCopy = 0;
    std::uint8_t HasEndFrame = 0;
    std::int16_t LoopMode = 0;  // 0 none given, else a zone loop mode 1..6
    std::int16_t RoundRobinLength = 0;

    void set(int generator, float value)
    {
        Values[static_cast<std::size_t>(generator)] = value;
        Set[static_cast<std::size_t>(generator)] = 1;
    }
    bool has(int generator) const { return Set[static_cast<std::size_t>(generator)] != 0; }
    double value(int generator) const { return static_cast<double>(Values[static_cast<std::size_t>(generator)]); }
};

struct StagingSample {
    std::string Name;         // used when the sample is merged with its stereo partner
    std::string DisplayName;  // used otherwise
    std::int32_t DataOffset = 0;
    std::int32_t DataLength = 0;  // bytes
    std::int16_t ByteOrder = 0;   // 1: big-endian frames
    std::int16_t Format = kSampleFormatPcm;
    float Rate = 44100.0f;
    std::int16_t Bits = 16;  // bits per sample, or a SampleEncoding (33 for 32-bit float)
    std::int16_t BytesPerFrame = 2;
    std::int16_t Channels = 1;
    std::uint8_t Stereo = 0;  // the sample itself is interleaved stereo
    std::int32_t LoopStart = 0, LoopEnd = 0;
    std::int16_t LoopFlag = 0;
    std::int16_t RootKey = 60;
    float PitchCorrection = 0;  // cents
    std::uint8_t AlwaysLoad = 0;
    std::int16_t SampleType = kSampleTypeMono;
    std::uint16_t Link = 0;  // partner index + 1, 0 for none
    // Giga sample compression.
    std::uint8_t Compressed = 0;
    std::int32_t FramesPerBlock = 0;
    std::uint8_t CompressionParam = 0;
    // The frames are a compressed stream (FLAC, Ogg) of DataLength bytes at
    // DataOffset, decoded when the frames are read; EncodedFrames is the
    // decoded length its header states (0: unknown).
    std::uint8_t Encoded = 0;
    std::int32_t EncodedFrames = 0;
    std::string Path;
    std::uint8_t OwnFile = 0;  // the frames lie in the file at Path
    std::uint8_t Used = 0;     // written by the conversion
    std::uint8_t Paired = 0;   // written by the conversion
};

// Layer, region and sample indexes start at 0; presets start at 1 and
// record 0 is never used.
struct StagingSet {
    StagingSet() : Presets(1) {}

    std::vector<StagingPreset> Presets;
    std::vector<StagingLayer> Layers;
    std::vector<StagingRegion> Regions;
    std::vector<StagingSample> Samples;
    tk::FormatType FormatType = tk::FormatType::Unknown;
    FileInformation Info;  // the file's texts, for the instrument

    int preset_count() const { return Presets.empty() ? 0 : static_cast<int>(Presets.size()) - 1; }
    // Appends a preset and returns its (1-based) index.
    int add_preset(StagingPreset preset);
};

// The entries of a layer or region list. An entry that is cut short or holds
// anything but hexadecimal digits is left out.
std::vector<int> layer_list_indexes(const std::string& list);
std::vector<long long> region_list_indexes(const std::string& list);

}  // namespace tk
