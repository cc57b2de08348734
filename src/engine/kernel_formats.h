#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

// How the playback kernels read stored samples, giving the produced value of
// each. Formats computed in float read rows: four consecutive samples of one
// channel (`row`), or of both channels of interleaved frames (`row_pair`);
// 16-bit data reads the rows of four frames at once, already transposed
// (`tap_rows`, `tap_rows_pair`). Doubles are read one at a time (`read`).
// All data is little-endian; the guard bytes around resident data make the
// bytes a row reads past its last wanted sample readable.
namespace tk::formats {

inline std::int32_t load_i32(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Unaligned loads; the casts go through void so no alignment is implied.
inline const __m128i* as_m128i(const std::uint8_t* p)
{
    return static_cast<const __m128i*>(static_cast<const void*>(p));
}

inline __m128 to_float(__m128i v) { return _mm_cvtepi32_ps(v); }

struct Pcm8 {
    using Value = float;
    static constexpr int kBytes = 1;

    static __m128i widen(__m128i bytes)
    {
        const __m128i zero = _mm_setzero_si128();
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
    }
    static __m128 row(const std::uint8_t* p)
    {
        __m128i v = widen(_mm_cvtsi32_si128(load_i32(p)));
        return to_float(_mm_sub_epi32(v, _mm_set1_epi32(128)));
    }
    static void row_pair(const std::uint8_t* p, __m128& left, __m128& right)
    {
        // Eight bytes L R L R ... become 32-bit lanes holding L | R << 16.
        const __m128i zero = _mm_setzero_si128();
        __m128i pairs = _mm_unpacklo_epi8(_mm_loadl_epi64(as_m128i(p)), zero);
        const __m128i bias = _mm_set1_epi32(128);
        left = to_float(_mm_sub_epi32(_mm_and_si128(pairs, _mm_set1_epi32(0xFFFF)), bias));
        right = to_float(_mm_sub_epi32(_mm_srli_epi32(pairs, 16), bias));
    }
};

struct Pcm16 {
    using Value = float;
    static constexpr int kBytes = 2;

    // Rows of four frames, transposed while still 16-bit (fewer shuffles
    // than transposing floats): taps[k] holds sample k of each frame.
    static void tap_rows(const std::uint8_t* const* p, __m128* taps)
    {
        __m128i ab = _mm_unpacklo_epi16(_mm_loadl_epi64(as_m128i(p[0])), _mm_loadl_epi64(as_m128i(p[1])));
        __m128i cd = _mm_unpacklo_epi16(_mm_loadl_epi64(as_m128i(p[2])), _mm_loadl_epi64(as_m128i(p[3])));
        __m128i t01 = _mm_unpacklo_epi32(ab, cd);
        __m128i t23 = _mm_unpackhi_epi32(ab, cd);
        // Sign extension by interleaving with the sign words. (Interleaving
        // a value with itself and shifting lets clang pick a stale register
        // for the discarded half, a false dependency across iterations.)
        __m128i s01 = _mm_srai_epi16(t01, 15);
        __m128i s23 = _mm_srai_epi16(t23, 15);
        taps[0] = to_float(_mm_unpacklo_epi16(t01, s01));
        taps[1] = to_float(_mm_unpackhi_epi16(t01, s01));
        taps[2] = to_float(_mm_unpacklo_epi16(t23, s23));
        taps[3] = to_float(_mm_unpackhi_epi16(t23, s23));
    }
    // Interleaved frames: each 32-bit lane holds left in its low half and right in its high half.
    static void tap_rows_pair(const std::uint8_t* const* p, __m128* left, __m128* right)
    {
        const __m128i a = _mm_loadu_si128(as_m128i(p[0])), b = _mm_loadu_si128(as_m128i(p[1]));
        const __m128i c = _mm_loadu_si128(as_m128i(p[2])), d = _mm_loadu_si128(as_m128i(p[3]));
        const __m128i abLo = _mm_unpacklo_epi32(a, b), cdLo = _mm_unpacklo_epi32(c, d);
        const __m128i abHi = _mm_unpackhi_epi32(a, b), cdHi = _mm_unpackhi_epi32(c, d);
        const __m128i frames[4] = {_mm_unpacklo_epi64(abLo, cdLo), _mm_unpackhi_epi64(abLo, cdLo),
                                   _mm_unpacklo_epi64(abHi, cdHi), _mm_unpackhi_epi64(abHi, cdHi)};
        for (int k = 0; k < 4; ++k) {
            left[k] = to_float(_mm_srai_epi32(_mm_slli_epi32(frames[k], 16), 16));
            right[k] = to_float(_mm_srai_epi32(frames[k], 16));
        }
    }
};

struct Pcm24 {
    using Value = float;
    static constexpr int kBytes = 3;

    // Each sample is read as the low 24 bits of a 32-bit word, sign-extended;
    // the fourth byte belongs to the next sample or to the guard.
    static __m128 sign_extend(__m128i words) { return to_float(_mm_srai_epi32(_mm_slli_epi32(words, 8), 8)); }
    static __m128 row(const std::uint8_t* p)
    {
        return sign_extend(_mm_setr_epi32(load_i32(p), load_i32(p + 3), load_i32(p + 6), load_i32(p + 9)));
    }
    static void row_pair(const std::uint8_t* p, __m128& left, __m128& right)
    {
        left = sign_extend(_mm_setr_epi32(load_i32(p), load_i32(p + 6), load_i32(p + 12), load_i32(p + 18)));
        right = sign_extend(_mm_setr_epi32(load_i32(p + 3), load_i32(p + 9), load_i32(p + 15), load_i32(p + 21)));
    }
};

struct Pcm32 {
    using Value = float;
    static constexpr int kBytes = 4;

    static __m128 row(const std::uint8_t* p) { return to_float(_mm_loadu_si128(as_m128i(p))); }
    static void row_pair(const std::uint8_t* p, __m128& left, __m128& right)
    {
        __m128 a = _mm_castsi128_ps(_mm_loadu_si128(as_m128i(p)));
        __m128 b = _mm_castsi128_ps(_mm_loadu_si128(as_m128i(p + 16)));
        left = to_float(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))));
        right = to_float(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
    }
};

struct Float32 {
    using Value = float;
    static constexpr int kBytes = 4;

    static __m128 row(const std::uint8_t* p)
    {
        return _mm_loadu_ps(static_cast<const float*>(static_cast<const void*>(p)));
    }
    static void row_pair(const std::uint8_t* p, __m128& left, __m128& right)
    {
        __m128 a = row(p);
        __m128 b = row(p + 16);
        left = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        right = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    }
};

// Doubles are interpolated in double and only the result is rounded to float.
struct Float64 {
    using Value = double;
    static constexpr int kBytes = 8;

    static double read(const std::uint8_t* p)
    {
        double v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
};

}  // namespace tk::formats
