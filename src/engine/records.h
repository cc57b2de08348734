#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_limits.h"
#include "engine/file_information.h"
#include "engine/sample_block.h"
#include "engine/sample_encoding.h"

// The records that importers fill and the engine plays. Field names are the
// ones the multi file, the settings file and `inspect` use.
namespace tk {

struct StreamFileHandle;  // engine/streaming/stream_file.h

// Condition kinds beyond the controller numbers 0..127.
enum ConditionKind : std::uint8_t {
    kCondChannelPressure = 131,
    kCondReleaseTrigger = 132,
    kCondKeyswitch = 133,
    kCondRoundRobin = 134,
    kCondRandom = 135,
    kCondPolyPressure = 160,
};

struct ZoneCondition {
    std::uint8_t Kind = 0;
    std::uint8_t Low = 0;
    std::uint8_t High = 0;
    std::uint8_t Reserved1 = 0;  // carried by some formats, never played
    std::uint8_t Reserved2 = 0;
    std::uint8_t FadeInStart = 0;
    std::uint8_t FadeInEnd = 0;
    std::uint8_t FadeOutStart = 0;
    std::uint8_t FadeOutEnd = 0;
    std::uint8_t Invert = 0;

    bool is_crossfade() const { return FadeInStart || FadeInEnd || FadeOutStart || FadeOutEnd; }
};
static_assert(sizeof(ZoneCondition) == 10);

enum LoopModeValue : short {
    kLoopOneShot = 2,
    kLoopContinuous = 3,
    kLoopUntilRelease = 4,
    kLoopContinuousAlt = 5,
};

struct Zone {
    int SampleIndex = 0;
    short RootKey = 60;
    short LowKey = 0, HighKey = 127;
    short LowVelocity = 0, HighVelocity = 127;
    short Pan = 0;
    float Volume = 1.0f;
    float Attack = 0, Hold = 0, Decay = 0, Release = 0;
    float Sustain = 1.0f;
    float FineTune = 0;
    short CoarseTune = 0;
    short KeyTrack = 100;
    short ExclusiveGroup = 0;
    float Cutoff = 20000.0f;
    float Resonance = 0;
    float FilterAttack = 0, FilterHold = 0, FilterDecay = 0, FilterRelease = 0;
    float FilterSustain = 1.0f;
    float FilterEnvRatio = 1.0f;
    int ConditionCount = 0;
    ZoneCondition Conditions[kMaxZoneConditions] = {};
    int KeyswitchLow = 0, KeyswitchHigh = 0;
    short KeyFadeIn = 0, KeyFadeOut = 0;
    short VelocityFadeIn = 0, VelocityFadeOut = 0;
    short LoopMode = 0;
    short ReleaseFired = 0;
    short KeyFadeInvert = 0;
    short VelocityFadeInvert = 0;
    short RoundRobinPosition = 0;
    short RoundRobinLength = 0;

    // Carried for saving and display; playback does not read these.
    float PanExact = 0;
    float AmpDelay = 0;
    float FilterEnvDelay = 0;
    int GroupNumber = 0;
    int ZoneLoopStart = 0, ZoneLoopEnd = 0;
    int SampleOffset = 0, SampleEndFrame = 0;
    short ReverbSend = 0, ChorusSend = 0;
    short FilterEnvToPitch = 0;
    float LfoDelay = 0, LfoRate = 0;
    short LfoToPitch = 0;
    float LfoToFilter = 1.0f;
    float LfoToVolume = 1.0f;
    float VibratoDelay = 0, VibratoRate = 0;
    short VibratoToPitch = 0;
};

struct SampleInfo {
    short Channels = 1;
    short TwoStreams = 0;
    short Bits = 16;  // a SampleEncoding: 8 unsigned, 16/24/32 signed, 33 float, 64 double
    short BigEndian = 0;
    float SampleRate = 44100.0f;
    float Tune = 0;
    int FileOffset = 0, FileOffset2 = 0;
    int FrameCount = 0;
    int ResidentFrames = 0;
    int HasLoop = 0;
    int LoopStart = 0, LoopEnd = 0;
    const std::uint8_t* Data = nullptr;
    const std::uint8_t* Data2 = nullptr;
    std::uint8_t LoopHead[kLoopHeadCapacity] = {};
    std::uint8_t LoopHead2[kLoopHeadCapacity] = {};
    std::string Path;
    std::uint8_t External = 0;
    std::string Name;
    int StereoLink = 0;  // the other half of a stereo pair as index + 1, 0 for none; kept by native banks

    SampleBlock Block, Block2;  // owners of Data and Data2

    // Loop crossfade of a streamed sample: frames CrossfadeFrom .. CrossfadeTo - 1
    // (ending at the loop end) as they sound with the crossfade, patched into
    // the stream buffers of its voices.
    int HasCrossfadeBlock = 0;
    int CrossfadeFrom = 0, CrossfadeTo = 0;
    const std::uint8_t* CrossfadeBlock = nullptr;
    const std::uint8_t* CrossfadeBlock2 = nullptr;
    std::unique_ptr<std::uint8_t[]> CrossfadeBytes, CrossfadeBytes2;  // owners of the two blocks

    // A streamed sample's file, opened once at load and shared with the other
    // samples of the instrument that lie in it; the stream readers read it.
    std::shared_ptr<const StreamFileHandle> StreamSource;

    int bytes_per_sample() const { return tk::bytes_per_sample(sample_encoding(Bits)); }
    long long resident_bytes() const
    {
        return static_cast<long long>(bytes_per_sample()) * ResidentFrames * Channels * (TwoStreams ? 2 : 1);
    }
};

struct GroupLabel {
    int Key = 0;
    std::string Text;
    std::uint8_t Attribute = 0;  // a native bank's group attribute byte, kept as read
};

struct Preset {
    std::string Name;
    int MidiBank = 0;
    int MidiProgram = 0;
    int IsDrumKit = 0;
    int NoteOnCount = 0;
    int HasKeyswitches = 0;
    int HasReleaseZones = 0;
    int CrossfadeControllers[128] = {};
    int SourceIndex = 0;
    int CurrentKeyswitch = -1;
    int ModOffDefault = 0;
    std::vector<GroupLabel> GroupLabels;
    std::vector<Zone> Zones;
};

// One loaded file. A default-constructed record is a free pool entry.
struct Instrument {
    std::string FilePath;
    std::string ArchivePath;
    int WaveRoot = 0;
    int BankMode = 0;
    int SinglePresetFromBank = 0;  // one preset taken from a file holding several
    FileInformation Info;
    std::vector<Preset> Presets;
    std::vector<SampleInfo> Samples;

    bool is_free() const { return FilePath.empty() && Presets.empty() && Samples.empty(); }
};

// Controllers 71..75 in this order.
enum SoundControllerIndex { kSoundResonance, kSoundRelease, kSoundAttack, kSoundCutoff, kSoundDecay };
constexpr int kSoundControllerCount = 5;
constexpr int kFirstSoundController = 71;

struct SoundControllerState {
    int Value = 64;
    int Changed = 0;
};

// Per-part override flags of the envelope and filter values.
struct PartOverrideFlags {
    int Attack = 0, Hold = 0, Decay = 0, Sustain = 0, Release = 0, Velocity = 0;
    int Cutoff = 0, Resonance = 0;
    int FilterAttack = 0, FilterHold = 0, FilterDecay = 0, FilterRelease = 0, FilterSustain = 0;
    int FilterDepth = 0, FilterVel = 0, FilterVelStart = 0;
    int ModFreq = 0, ModDelay = 0, ModPitch = 0, ModVol = 0, ModAttack = 0, ModOff = 0;
};

struct PartSlot {
    tk::Instrument* Instrument = nullptr;
    int PresetNr = 0;
    std::string PresetName;
    int PresetNameValid = 0;
    int Active = 0;
    int LinkedPart = 0;

    // Controller state, written by the MIDI path.
    int Volume = 127;
    int Expression = 127;
    int Pan = 64;
    int ModWheel = 0;
    int PitchBendValue = 0;
    int Program = 0;
    int BankSelect = 0;
    SoundControllerState SoundController[kSoundControllerCount];
    int SustainPedal = 0;
    int Hold2 = 0;
    int ControllerValues[128] = {};
    int ChannelPressure = 0;
    int PolyPressure[128] = {};
    int RpnBendSemitones = 0;
    int RpnBendCents = 0;

    // Override values saved with the multi.
    int Out = 0;
    int VolGain = 0;
    int Panning = 0;
    int Transp = 0;
    int Tune = 0;
    int MidiTransp = 0;
    float Attack = 0, Hold = 0, Decay = 0, Release = 0;
    float Sustain = 1.0f;
    float Velocity = 2.0f;
    int DrumMode = 0;
    int XFade = 0;
    int PitchBend = 2;
    float ModFreq = 5.0f;
    float ModDelay = 0;
    float ModPitch = 100.0f;
    int ModVol = 0;
    float ModAttack = 0;
    int Mute = 0, Solo = 0;
    float Cutoff = 20000.0f;
    float Resonance = 0;
    float FilterAttack = 0, FilterHold = 0, FilterDecay = 0, FilterRelease = 0;
    float FilterSustain = 1.0f;
    float FilterDepth = 0;
    float FilterVel = 0;
    float FilterVelStart = 0;
    int NoFilter = 0;
    int ModOff = 0;
    PartOverrideFlags Flags;

    const SoundControllerState& sound(SoundControllerIndex i) const { return SoundController[i]; }
};

}  // namespace tk
