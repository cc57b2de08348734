#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/records.h"

// The layout of a native bank: a ".bank" descriptor with the presets, groups,
// zones and sample descriptions, and ".smpl" sample files with the frames.
// Shared by the writer, the reader and the preset lister.
namespace tk::native {

constexpr int kHeaderBytes = 128;
constexpr std::uint32_t kFirstChunkField = 108;  // the first chunk starts at this + 20
constexpr int kHeaderPresetCount = 32, kHeaderGroupCount = 36, kHeaderZoneCount = 40, kHeaderSampleCount = 44;
constexpr int kPresetBody = 16;
constexpr int kGroupBody = 8;
constexpr int kZoneFixedBody = 24;
constexpr int kSampleBody = 40;
constexpr int kMinNameBody = 64;
constexpr std::size_t kMaxNameWritten = 256;
constexpr std::size_t kMaxNameRead = 2048;
constexpr std::size_t kMaxPathRead = 2048;
constexpr int kConditionBytes = 10;
constexpr int kSampleHeaderStep = 128;  // "SMPD" headers come in multiples of this
constexpr int kSampleChunkAlign = 256;
// A sample file is closed before a sample that would take it to this size.
constexpr std::int64_t kSampleFileLimit = 1'500'000'000;
// Continuation files that the writer looks at when it picks a free name.
constexpr int kMaxContinuationChecked = 19;

inline std::uint32_t get_u32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void put_u32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline float get_f32(const std::uint8_t* p)
{
    const std::uint32_t bits = get_u32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}
inline std::uint32_t f32_bits(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
}

// The sample file of `base` (folder and file name without extension) with number `number`.
std::string sample_file_path(const std::string& base, int number);

// One parameter entry of a zone: its id and its 32-bit value field.
struct ZoneParam {
    std::uint32_t Id;
    std::uint32_t Value;
};

// The zone fields that travel as parameter entries, one walk for both
// directions: `visit` is called with (id, field...) per entry, see
// ZoneParamWriter and ZoneParamReader. Ids follow the SoundFont 2 generator
// numbers where there is one.
template <class ZoneT, class Visit>
void for_each_zone_param(ZoneT& z, Visit&& visit)
{
    visit.i32(0, z.SampleOffset);
    visit.i32(1, z.SampleEndFrame);
    visit.pair(2, z.KeyFadeIn, z.KeyFadeOut);
    visit.pair(3, z.VelocityFadeIn, z.VelocityFadeOut);
    visit.i16(5, z.LfoToPitch);
    visit.i16(6, z.VibratoToPitch);
    visit.i16(7, z.FilterEnvToPitch);
    visit.cutoff(8, z.Cutoff);
    visit.f32(9, z.Resonance);
    visit.f32(10, z.LfoToFilter);
    visit.f32(11, z.FilterEnvRatio);
    visit.f32(13, z.LfoToVolume);
    visit.i16(15, z.ChorusSend);
    visit.i16(16, z.ReverbSend);
    visit.pan(17, z.PanExact, z.Pan);
    visit.f32(21, z.LfoDelay);
    visit.f32(22, z.LfoRate);
    visit.f32(23, z.VibratoDelay);
    visit.f32(24, z.VibratoRate);
    visit.f32(25, z.FilterEnvDelay);
    visit.f32(26, z.FilterAttack);
    visit.f32(27, z.FilterHold);
    visit.f32(28, z.FilterDecay);
    visit.f32(29, z.FilterSustain);
    visit.f32(30, z.FilterRelease);
    visit.f32(33, z.AmpDelay);
    visit.f32(34, z.Attack);
    visit.f32(35, z.Hold);
    visit.f32(36, z.Decay);
    visit.f32(37, z.Sustain);
    visit.f32(38, z.Release);
    visit.f32(48, z.Volume);
    visit.i16(51, z.CoarseTune);
    visit.f32(52, z.FineTune);
    visit.i16(56, z.KeyTrack);
    visit.i16(100, z.KeyFadeInvert);
    visit.i16(101, z.VelocityFadeInvert);
    visit.i16(102, z.RoundRobinLength);
}

}  // namespace tk::native
