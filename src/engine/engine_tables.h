#pragma once

#include <cstddef>
#include <vector>

// Engine-wide lookup tables shared by every voice, so that no voice or frame
// calls exp, sin or tan.
namespace tk {

constexpr int kPitchTableUnit = 50000;   // entries per octave
constexpr int kPitchTableHalf = 100499;  // entries -100499..+100499
constexpr int kPitchLookupLimit = 2 * kPitchTableUnit + 256;
constexpr int kSineTableUnit = 50000;  // entries per quarter turn
constexpr int kSineTableHalf = 50499;
constexpr int kSineLookupLimit = kSineTableUnit + 256;

constexpr int kFilterRows = 5000;     // cutoff indexes 0..4999
constexpr int kFilterFirstRow = 238;  // 50 Hz at 44100 Hz
constexpr int kFilterLastRow = 4879;  // 21000 Hz at 44100 Hz
constexpr int kMaxResonanceIndex = 100;

// One filter coefficient set: y = a0 (x + x2) + a1 x1 - b1 y1 - b2 y2.
struct FilterCoefficients {
    float A0, A1, B1, B2;
};

// What the table stores of a set: a1 is always exactly 2 a0.
struct StoredFilterCoefficients {
    float A0, B1, B2;
};

struct EngineTables {
    EngineTables();

    std::vector<float> Pitch;  // 2^(i / 50000), centre at kPitchTableHalf
    std::vector<float> Sine;   // sin(j / 50000 x pi/2), centre at kSineTableHalf
    // Rows kFilterFirstRow..kFilterLastRow by columns 0..kMaxResonanceIndex;
    // the rows and columns beyond them repeat the edge ones, so they are not stored.
    std::vector<StoredFilterCoefficients> Filter;

    const float* pitch_centre() const { return Pitch.data() + kPitchTableHalf; }
    const float* sine_centre() const { return Sine.data() + kSineTableHalf; }

    // Any row and column: they are clamped to the table.
    FilterCoefficients filter(int row, int column) const
    {
        row = row < kFilterFirstRow ? kFilterFirstRow : (row > kFilterLastRow ? kFilterLastRow : row);
        column = column < 0 ? 0 : (column > kMaxResonanceIndex ? kMaxResonanceIndex : column);
        const StoredFilterCoefficients& c =
            Filter[static_cast<std::size_t>((row - kFilterFirstRow) * (kMaxResonanceIndex + 1) + column)];
        return {c.A0, 2.0f * c.A0, c.B1, c.B2};
    }
};

// Built on the first call, thread-safely; call it once off the audio thread
// (when the render scratch sets are made) so rendering never builds it.
const EngineTables& engine_tables();

// Clamped, round-to-nearest table index. The offset keeps the value positive
// so truncation rounds, which lets the frame loops vectorise.
inline int pitch_index(float v, float d)
{
    float x = v * static_cast<float>(kPitchTableUnit) * d;
    constexpr auto lim = static_cast<float>(kPitchLookupLimit);
    x = x < -lim ? -lim : (x > lim ? lim : x);
    return static_cast<int>(x + (static_cast<float>(kPitchTableHalf) + 0.5f)) - kPitchTableHalf;
}

inline int sine_index(float v)
{
    float x = v * static_cast<float>(kSineTableUnit);
    constexpr auto lim = static_cast<float>(kSineLookupLimit);
    x = x < -lim ? -lim : (x > lim ? lim : x);
    return static_cast<int>(x + (static_cast<float>(kSineTableHalf) + 0.5f)) - kSineTableHalf;
}

// 2^(v x d), v x d in octaves, within +-2 octaves.
inline float pitch_lookup(float v, float d) { return engine_tables().pitch_centre()[pitch_index(v, d)]; }

// sin(v x pi/2) for -1 <= v <= 1.
inline float sine_lookup(float v) { return engine_tables().sine_centre()[sine_index(v)]; }

}  // namespace tk
