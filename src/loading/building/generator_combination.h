#pragma once

#include <array>
#include <cstddef>

#include "loading/building/staging.h"

namespace tk {

// The effective generators of one region inside one layer, in engine units:
// seconds, hertz, decibels, percent, and the sustain levels as gains.
struct GeneratorSet {
    std::array<bool, kGeneratorCount> Given{};
    std::array<double, kGeneratorCount> Value{};

    bool given(int generator) const { return Given[static_cast<std::size_t>(generator)]; }
    double value(int generator) const { return Value[static_cast<std::size_t>(generator)]; }
};

GeneratorSet combine_generators(const StagingLayer& layer, const StagingRegion& region, FormatType formatType);

}  // namespace tk
