/*
 * Builds the engine's shared lookup tables (pitch ratios, sine values and low-pass filter
 * coefficients) in the EngineTables constructor. engine_tables() holds them in a function-local
 * static, so the first caller builds them and every later call returns the same object. The
 * header's lookup helpers then index these vectors around their centre entries.
 */
#include "engine/engine_tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tk {

namespace {

void fill_pitch(std::vector<float>& table)
{
    // Entry i + kPitchTableHalf holds 2^(i / 50000); for example, i = 50000 gives 2.0 and i =
    // -50000 gives 0.5.
    table.resize(2 * kPitchTableHalf + 1);
    for (int i = -kPitchTableHalf; i <= kPitchTableHalf; ++i)
        table[static_cast<std::size_t>(i + kPitchTableHalf)] =
            static_cast<float>(std::exp2(static_cast<double>(i) / kPitchTableUnit));
}

void fill_sine(std::vector<float>& table)
{
    table.resize(2 * kSineTableHalf + 1);
    // Entry j = 50000 holds sin(pi/2) = 1. The extra 499 entries on each side let clamped lookups
    // up to kSineLookupLimit stay inside the vector.
    for (int j = -kSineTableHalf; j <= kSineTableHalf; ++j)
        table[static_cast<std::size_t>(j + kSineTableHalf)] =
            static_cast<float>(std::sin(static_cast<double>(j) / kSineTableUnit * std::numbers::pi / 2));
}

// Resonant two-pole low-pass by the bilinear transform. The normalised
// frequency grows with the square of the row, so low cutoffs get more rows.
// Resonance indexes past 100 would have the same damping floor as 100.
void fill_filter(std::vector<StoredFilterCoefficients>& table)
{
    constexpr int columns = kMaxResonanceIndex + 1;
    table.resize(static_cast<std::size_t>(kFilterLastRow - kFilterFirstRow + 1) * columns);
    double damping[columns];
    // Resonance column r maps to damping o: r = 0 gives 1.4142135, clamped to 1.4, and r = 100
    // gives 0, clamped to the 0.1 floor.
    for (int r = 0; r < columns; ++r) {
        double o = (1.0 - std::pow(r / 100.0, 0.4)) * 1.4142135;
        damping[r] = std::clamp(o, 0.1, 1.4);
    }
    for (int c = kFilterFirstRow; c <= kFilterLastRow; ++c) {
        // 22050 / 44100 is 0.5, so f = cot(e pi / 2). For row 238, e is about 0.00227, which is
        // about 50 Hz of 22050.
        double e = (c / 5000.0) * (c / 5000.0);
        double f = 1.0 / std::tan(e * 22050.0 * (1.0 / 44100.0) * std::numbers::pi);
        double g = f * f;
        for (int r = 0; r < columns; ++r) {
            double o = damping[r];
            // Stores a0, B1 = 2 a0 (1 - g) and B2 = a0 (g + 1 - o f); A1 = 2 a0 is rebuilt by
            // EngineTables::filter.
            double a0 = 1.0 / (o * f + g + 1.0);
            table[static_cast<std::size_t>((c - kFilterFirstRow) * columns + r)] = {
                static_cast<float>(a0), static_cast<float>(2.0 * a0 * (1.0 - g)),
                static_cast<float>(a0 * (g + 1.0 - o * f))};
        }
    }
}

}  // namespace

EngineTables::EngineTables()
{
    fill_pitch(Pitch);
    fill_sine(Sine);
    fill_filter(Filter);
}

const EngineTables& engine_tables()
{
    // A function-local static is initialised once, even when threads race on the first call.
    static const EngineTables tables;
    return tables;
}

}  // namespace tk
