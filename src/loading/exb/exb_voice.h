#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "loading/exb/exb_bank.h"
#include "loading/exb/exb_envelopes.h"

// The parameters of one voice and of one zone, read from their chunks.
namespace tk::exb {

constexpr std::size_t kMaxControllerWindows = 5;
constexpr std::size_t kMaxCords = 36;
// Chunks of a zone looked at before it is taken as complete.
constexpr int kMaxZoneChunks = 64;

// A key, velocity or controller window; without fades FadeInEnd is Low and FadeOutStart High.
struct Window {
    int Low = 0, FadeInEnd = 0, FadeOutStart = 127, High = 127;

    bool empty() const { return Low > High; }
    // The part both windows let through, with the longer fades.
    Window operator&(const Window& o) const;
};

struct ControllerWindow {
    int Code = 0;  // the bank's controller code
    Window Range;
};

struct Cord {
    int Source = 0, Destination = 0;
    float Amount = 0;  // percent
};

struct Lfo {
    float Delay = 0;  // seconds
    float Rate = 0;   // Hz
};

struct VoiceParams {
    Window Key, Velocity;
    std::vector<ControllerWindow> ControllerWindows;
    float StartPercent = 0;
    int CoarseTune = 0;   // semitones
    int Transpose = 0;    // semitones, a second coarse tune
    float FineTune = 0;   // cents
    bool KeyTrackingOff = false;
    int Mode = 0;
    float Volume = 0;  // dB
    int Pan = 0;       // -64..64
    int FilterType = 127;
    bool HasCutoff = false;
    float Cutoff = 0, Resonance = 0;  // normalised
    std::array<SixStageEnvelope, 2> Envelopes{};  // amplitude, modulation
    std::vector<Cord> Cords;
    std::array<Lfo, 2> Lfos{};
};

struct ZoneParams {
    std::uint16_t SampleId = 1;
    float FineTune = 0;  // cents
    int RootKey = 60;
    float Volume = 0;  // dB
    int Pan = 0;
    Window Key, Velocity;
};

// The voice whose "E5V1" chunk starts at `at`, scanned to the chunk's end.
VoiceParams read_voice(const Bank& bank, std::int64_t at);
// The zone whose "Zhdr" chunk starts at `at`; windows it does not give are 0..127.
ZoneParams read_zone(const Bank& bank, std::int64_t at);

}  // namespace tk::exb
