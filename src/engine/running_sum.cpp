#include "engine/running_sum.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/wide_vectors.h"

namespace tk {
namespace {

constexpr int kSequentialStretch = 16;  // steps taken one by one where no run starts
constexpr int kShortestRun = 8;
// Below this many sums (a host's small block) looking for runs costs more
// than it saves: the sums cross a binade every few steps.
constexpr int kShortestSearch = 128;

// Further steps of `step` from `value` whose sums all stay on the grid of
// value's binade, at least one spacing inside it; `rounded` receives the step
// rounded to that grid. 0 where the shortcut does not hold.
int grid_run(float value, float step, float& rounded)
{
    if (!(value > 0x1p-60f) || !(value < 0x1p100f) || !std::isfinite(step)) return 0;
    // A positive normal float is its significand (2^23 .. 2^24 - 1, with the
    // hidden bit) times the spacing of its binade.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const auto significand = static_cast<int>((bits & 0x7FFFFF) | 0x800000);
    const int exponent = static_cast<int>(bits >> 23) - 127 - 23;
    const auto spacing = std::bit_cast<double>(static_cast<std::uint64_t>(exponent + 1023) << 52);
    const auto perSpacing = std::bit_cast<double>(static_cast<std::uint64_t>(1023 - exponent) << 52);
    const double units = static_cast<double>(step) * perSpacing;  // exact: a power of two
    if (!(std::fabs(units) < 0x1p23)) return 0;
    // The nearest whole number, ties to even like nearbyint, without its library call.
    const double whole = (units + 0x1.8p52) - 0x1.8p52;
    if (std::fabs(units - whole) == 0.5 || std::fabs(whole) >= 0x1p23) return 0;
    const auto by = static_cast<int>(whole);
    constexpr int lowest = (1 << 23) + 1, highest = (1 << 24) - 1;
    rounded = static_cast<float>(whole * spacing);
    // Both sides below 2^24: 32-bit divisions, several times cheaper than 64-bit ones.
    if (by > 0) return static_cast<int>(static_cast<unsigned>(highest - significand) / static_cast<unsigned>(by));
    if (by < 0)
        return static_cast<int>(static_cast<unsigned>(std::max(0, significand - lowest)) / static_cast<unsigned>(-by));
    return significand >= lowest ? 1 << 30 : 0;  // the sum stays the value
}

// out[j - 1] = value + j x step for j = 1 .. count; every product and sum is exact.
void write_grid(float value, float step, float* out, int count)
{
    const __m128 v = _mm_set1_ps(value);
    const __m128 s = _mm_set1_ps(step);
    __m128 j = _mm_setr_ps(1.0f, 2.0f, 3.0f, 4.0f);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        _mm_storeu_ps(out + i, _mm_add_ps(v, _mm_mul_ps(j, s)));
        j = _mm_add_ps(j, _mm_set1_ps(4.0f));
    }
    for (; i < count; ++i) out[i] = value + static_cast<float>(i + 1) * step;
}

// Steps read from an array: how many from `from` on equal the first.
struct ArraySteps {
    const float* steps;
    float at(int k) const { return steps[k]; }
    int equal_run(int from, int most) const
    {
        const float first = steps[from];
        const __m128 f = _mm_set1_ps(first);
        int k = 0;
        for (; k + 4 <= most; k += 4)
            if (_mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(steps + from + k), f)) != 0xF) break;
        while (k < most && steps[from + k] == first) ++k;
        return k;
    }
};

struct ConstantStep {
    float step;
    float at(int) const { return step; }
    int equal_run(int, int most) const { return most; }
};

template <class Steps>
void sum_steps(float value, Steps steps, float* out, int count)
{
    if (count <= 0) return;
    out[0] = value;
    int k = 1;  // out[k] is the value after step k - 1
    if (count < kShortestSearch) {
        for (; k < count; ++k) {
            value = value + steps.at(k - 1);
            out[k] = value;
        }
        return;
    }
    while (k < count) {
        float rounded = 0.0f;
        int run = std::min(grid_run(value, steps.at(k - 1), rounded), count - k);
        if (run >= kShortestRun) run = steps.equal_run(k - 1, run);
        if (run >= kShortestRun) {
            write_grid(value, rounded, out + k, run);
            value = out[k + run - 1];
            k += run;
            continue;
        }
        for (const int stop = std::min(count, k + kSequentialStretch); k < stop; ++k) {
            value = value + steps.at(k - 1);
            out[k] = value;
        }
    }
}

}  // namespace

TK_WIDE_VECTORS void running_sum(float start, const float* steps, float* out, int count)
{
    sum_steps(start, ArraySteps{steps}, out, count);
}

TK_WIDE_VECTORS void running_sum(float start, float step, float* out, int count)
{
    sum_steps(start, ConstantStep{step}, out, count);
}

}  // namespace tk
