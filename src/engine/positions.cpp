#include "engine/positions.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "engine/engine_limits.h"
#include "engine/running_sum.h"
#include "engine/voice.h"
#include "engine/wide_vectors.h"

namespace tk {
namespace {

// Offsets and absolute positions are kept within +-2^30 so that adding an
// offset to a position, or a loop length to either, never overflows an int.
constexpr int kPositionLimit = 1 << 30;

// Integer parts (truncated) and fractions of four running positions. The
// clamp comes first so that NaN lands on the upper bound, past any data.
inline void split_four(__m128 p, int* positions, float* fractions)
{
    const __m128 t = _mm_max_ps(_mm_min_ps(p, _mm_set1_ps(static_cast<float>(kPositionLimit))),
                                _mm_set1_ps(-static_cast<float>(kPositionLimit)));
    const __m128i whole = _mm_cvttps_epi32(t);
    _mm_storeu_si128(static_cast<__m128i*>(static_cast<void*>(positions)), whole);
    _mm_storeu_ps(fractions, _mm_sub_ps(t, _mm_cvtepi32_ps(whole)));
}

inline long long clamp_position(long long e)
{
    return e < -kPositionLimit ? -kPositionLimit : e > kPositionLimit ? kPositionLimit : e;
}

}  // namespace

namespace {

// The running sums go through a chunk of their own so that the fractions can
// replace the increments they are made from. `sum` (start, first frame,
// out, count) writes count sums from the increments of that frame on.
template <class Sum>
void split_running_sums(float startFraction, Sum sum, float* fractions, int* positions, int n)
{
    constexpr int kChunk = 256;
    alignas(16) float sums[kChunk + 4];
    const int count = n + 4;
    float p = startFraction;
    for (int from = 0; from < count; from += kChunk) {
        const int m = std::min(kChunk, count - from);
        sum(p, from, sums, m + 1);
        p = sums[m];
        int i = 0;
        for (; i + 4 <= m; i += 4) split_four(_mm_load_ps(sums + i), positions + from + i, fractions + from + i);
        if (i < m) {
            alignas(16) float rest[4] = {};
            int whole[4];
            std::copy(sums + i, sums + m, rest);
            split_four(_mm_load_ps(rest), whole, rest);
            std::copy(whole, whole + (m - i), positions + from + i);
            std::copy(rest, rest + (m - i), fractions + from + i);
        }
    }
}

}  // namespace

TK_WIDE_VECTORS void make_positions(float startFraction, float* incrementsThenFractions, int* positions, int n)
{
    // The running sum is the sequential one in float: a 4-lane prefix sum
    // would round differently.
    const float* inc = incrementsThenFractions;
    split_running_sums(
        startFraction, [inc](float p, int from, float* out, int count) { running_sum(p, inc + from, out, count); },
        incrementsThenFractions, positions, n);
}

TK_WIDE_VECTORS void make_positions(float startFraction, float increment, float* fractions, int* positions, int n)
{
    split_running_sums(
        startFraction, [increment](float p, int, float* out, int count) { running_sum(p, increment, out, count); },
        fractions, positions, n);
}

TK_WIDE_VECTORS void wrap_resident_positions(Voice& voice, int* positions, const float* fractions, int n)
{
    const long long loopLength = static_cast<long long>(voice.LoopEnd) - voice.LoopStart;
    const bool loops = voice.Looping && loopLength > 0;
    const long long wrapAt = loops ? static_cast<long long>(voice.LoopEnd) + kLoopOverrun : kPositionLimit;
    // Frames in low .. high - 1 need neither the wrap nor the clamp.
    const long long low = -kPositionLimit;
    const long long high = wrapAt < kPositionLimit ? wrapAt : kPositionLimit;

    long long base = voice.SourcePosition;
    auto place = [&](int i) {
        long long e = base + positions[i];
        if (e < low || e >= high) {
            if (loops && e >= wrapAt) {
                // One loop length in every normal case; an increment longer
                // than the loop needs several to land inside it again.
                const long long lower = ((e - wrapAt) / loopLength + 1) * loopLength;
                e -= lower;
                base -= lower;
            }
            e = clamp_position(e);
        }
        positions[i] = static_cast<int>(e);
    };

    // Four frames at a time while none of them wraps. With the base within
    // +-2^30 a 32-bit sum that overflows lands outside low .. high - 1, so
    // such frames also go the careful way.
    const __m128i rangeEnd = _mm_set1_epi32(static_cast<int>(static_cast<unsigned>(high - low - 1) ^ 0x80000000u));
    const __m128i lowVector = _mm_set1_epi32(static_cast<int>(low));
    const __m128i sign = _mm_set1_epi32(INT32_MIN);
    const int count = n + 4;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        if (base >= -kPositionLimit && base <= kPositionLimit) {
            __m128i* at = static_cast<__m128i*>(static_cast<void*>(positions + i));
            const __m128i e = _mm_add_epi32(_mm_loadu_si128(at), _mm_set1_epi32(static_cast<int>(base)));
            const __m128i outside = _mm_cmpgt_epi32(_mm_xor_si128(_mm_sub_epi32(e, lowVector), sign), rangeEnd);
            if (_mm_movemask_epi8(outside) == 0) {
                _mm_storeu_si128(at, e);
                continue;
            }
        }
        for (int k = 0; k < 4; ++k) place(i + k);
    }
    for (; i < count; ++i) place(i);

    voice.SourcePosition = positions[n];
    voice.SourceFraction = fractions[n];
    if (static_cast<long long>(voice.SourcePosition) >= static_cast<long long>(voice.FrameCount) + kLoopOverrun)
        voice.State = kVoiceFree;
}

}  // namespace tk
