#include "engine/positions.h"

#include <emmintrin.h>

#include <cstdint>

#include "engine/engine_limits.h"
#include "engine/voice.h"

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

void make_positions(float startFraction, float* incrementsThenFractions, int* positions, int n)
{
    // The running sum is strictly sequential: a 4-lane prefix sum would round
    // differently. Only the split into integer and fraction is done 4-wide.
    float* inc = incrementsThenFractions;
    const int count = n + 4;
    float p = startFraction;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const float p0 = p;
        const float p1 = p0 + inc[i];
        const float p2 = p1 + inc[i + 1];
        const float p3 = p2 + inc[i + 2];
        p = p3 + inc[i + 3];
        split_four(_mm_setr_ps(p0, p1, p2, p3), positions + i, inc + i);
    }
    if (i < count) {
        float rest[4] = {};
        int whole[4];
        const int left = count - i;
        for (int k = 0; k < left; ++k) {
            rest[k] = p;
            p += inc[i + k];
        }
        split_four(_mm_loadu_ps(rest), whole, rest);
        for (int k = 0; k < left; ++k) {
            positions[i + k] = whole[k];
            inc[i + k] = rest[k];
        }
    }
}

void wrap_resident_positions(Voice& voice, int* positions, const float* fractions, int n)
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
