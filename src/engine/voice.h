#pragma once

#include <cstdint>

#include "engine/filter_state.h"
#include "engine/modulation_state.h"
#include "engine/records.h"
#include "engine/streaming/stream_state.h"

// One sounding zone. Only the engine writes voices; a zeroed record is free.
namespace tk {

enum VoiceState { kVoiceFree = 0, kVoiceSounding = 1 };
enum TriggerKind { kTriggerNote = 1, kTriggerRelease = 2 };

struct Voice {
    // Identity
    int State = kVoiceFree;
    int Part = 0;
    int Key = 0;
    int Velocity = 0;
    int TriggerKind = 0;
    Instrument* Instr = nullptr;
    const SampleInfo* Sample = nullptr;
    const Zone* ZoneRef = nullptr;
    int WorkerIndex = -1;
    int StartOffset = 0;
    int Time = 0;
    int OutPair = 0;

    // Note state
    int NoteOffSeen = 0;
    int SustainedByPedal = 0;
    int Stolen = 0;
    int HasControllerFade = 0;

    // Sample access, copied at start
    short Channels = 0;
    short Bits = 0;
    short BigEndian = 0;
    short TwoStreams = 0;
    int BytesPerFrame = 0;
    const std::uint8_t* Data = nullptr;
    const std::uint8_t* Data2 = nullptr;
    int ResidentFrames = 0;
    int FrameCount = 0;

    // Position
    int SourcePosition = 0;
    float SourceFraction = 0;
    int Looping = 0;
    int LoopStart = 0;
    int LoopEnd = 0;
    int LoopMode = 0;

    // Pitch
    float BaseIncrement = 0;
    float Increment = 0;
    float BendTarget = 0, BendStep = 0;
    int BendRampEnd = 0, BendRamping = 0;

    // Gain and pan
    float VelocityGain = 0;
    float Gain = 0;
    float StartLevel = 0;  // release-triggered voices start at the level of the note they follow
    float GainTarget = 0, GainStep = 0;
    int GainRampEnd = 0, GainRamping = 0;
    float PanLeftGain = 0, PanRightGain = 0;
    float PanTargetLeft = 0, PanTargetRight = 0;
    float PanStepLeft = 0, PanStepRight = 0;
    int PanRampEnd = 0, PanRamping = 0;
    int ExclusiveGroup = 0;

    // Amplitude envelope
    float ReleaseTime = 0, ReleaseTimeSaved = 0;
    float EnvLevel = 0;
    float Attack = 0, Hold = 0, Decay = 0;
    float SustainLevel = 0;
    int AttackOn = 0;
    float AttackLevel = 0, AttackStep = 0;
    int AttackEnd = 0;
    int DecayOn = 0;
    int DecayStart = 0, DecayEnd = 0;
    float DecayPhase = 0, DecayStep = 0, DecayLevel = 0;
    int ReleaseOn = 0;
    int ReleaseStart = 0, ReleaseEnd = 0;
    float ReleasePhase = 0, ReleaseStep = 0, ReleaseLevel = 0;
    int ReleaseLinear = 0;
    int PendingRelease = 0, PendingStart = 0, PendingEnd = 0;

    ModulationState Mod;
    FilterState Filter;
    StreamState Stream;

    bool sounding() const { return State == kVoiceSounding; }
    // A mono voice is one signal, SignalLeft, through its whole chain; the
    // mix pans it into both channels.
    bool stereo() const { return Channels == 2 || TwoStreams != 0; }
    bool release_started() const { return ReleaseOn != 0; }
};

}  // namespace tk
