#include "engine/kernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/engine_limits.h"
#include "engine/kernel_formats.h"
#include "engine/sample_encoding.h"
#include "engine/streaming/streaming.h"
#include "engine/voice.h"
#include "engine/wide_vectors.h"

namespace tk {
namespace {

using formats::Float32;
using formats::Float64;
using formats::Pcm16;
using formats::Pcm24;
using formats::Pcm32;
using formats::Pcm8;

// Four output frames of interpolation arithmetic. Every format computes in
// float except 64-bit data, which is computed in double (D4).
struct F4 {
    __m128 v;

    static F4 splat(float c) { return {_mm_set1_ps(c)}; }
    static F4 set(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
    static F4 load(const float* p) { return {_mm_loadu_ps(p)}; }
    __m128 to_float() const { return v; }
};
inline F4 operator+(F4 a, F4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline F4 operator-(F4 a, F4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline F4 operator*(F4 a, F4 b) { return {_mm_mul_ps(a.v, b.v)}; }

struct D4 {
    __m128d lo, hi;

    static D4 splat(float c)
    {
        __m128d d = _mm_set1_pd(static_cast<double>(c));
        return {d, d};
    }
    static D4 set(double a, double b, double c, double d) { return {_mm_setr_pd(a, b), _mm_setr_pd(c, d)}; }
    static D4 load(const float* p)
    {
        __m128 v = _mm_loadu_ps(p);
        return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))};
    }
    __m128 to_float() const { return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)); }
};
inline D4 operator+(D4 a, D4 b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
inline D4 operator-(D4 a, D4 b) { return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)}; }
inline D4 operator*(D4 a, D4 b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }

template <class Value>
struct LanesFor {
    using Type = F4;
};
template <>
struct LanesFor<double> {
    using Type = D4;
};

// The interpolation modes. Taps run from kFirst to kFirst + kTaps - 1
// relative to the frame at the integer position; x[0] is tap kFirst.
// Each formula keeps its written order of operations, since the rounding of
// every step is part of the result.
struct Linear {
    static constexpr int kFirst = 0;
    static constexpr int kTaps = 2;

    template <class V>
    [[gnu::always_inline]] static V apply(const V* x, V f)
    {
        return x[0] + f * (x[1] - x[0]);
    }
};

struct FourPoint {
    static constexpr int kFirst = -1;
    static constexpr int kTaps = 4;

    template <class V>
    [[gnu::always_inline]] static V apply(const V* x, V f)
    {
        const V xm1 = x[0], x0 = x[1], x1 = x[2], x2 = x[3];
        const V half = V::splat(0.5f);
        const V a = half * (x1 - xm1);
        const V b = xm1 - V::splat(2.5f) * x0 + V::splat(2.0f) * x1 - half * x2;
        const V c = V::splat(1.5f) * (x0 - x1) + half * (x2 - xm1);
        return x0 + f * (a + f * (b + f * c));
    }
};

struct SixPoint {
    static constexpr int kFirst = -2;
    static constexpr int kTaps = 6;

    template <class V>
    [[gnu::always_inline]] static V apply(const V* x, V f)
    {
        const V xm2 = x[0], xm1 = x[1], x0 = x[2], x1 = x[3], x2 = x[4], x3 = x[5];
        const V k24 = V::splat(0.041666668f);
        const V k2160 = V::splat(-0.00046296295f);
        const V m = (xm2 + x2 - V::splat(4.0f) * xm1 - V::splat(4.0f) * x1 + V::splat(6.0f) * x0) * k24;
        const V o = (xm1 + x1 - V::splat(2.0f) * x0 - V::splat(2.0f) * m) * V::splat(0.5f);
        const V l = (V::splat(90.0f) * xm1 - V::splat(72.0f) * xm2 - V::splat(18.0f) * x3 + V::splat(360.0f) * o +
                     V::splat(2520.0f) * m) *
                    k2160;
        const V t = (x3 + V::splat(3.0f) * xm1 - V::splat(4.0f) * x0 - V::splat(240.0f) * l - V::splat(84.0f) * m -
                     V::splat(12.0f) * o) *
                    k24;
        const V c1 = x1 - x0 - l - m - t - o;
        return x0 + f * (c1 + f * (o + f * (t + f * (m + f * l))));
    }
};

enum class Layout { kMono, kStereo, kTwoStreams };

// Rows of four consecutive taps (one per lane) turned into tap vectors
// (one per tap); only the first `Count` taps are produced.
template <int Count>
inline void transpose(const __m128 (&rows)[4], F4* taps)
{
    const __m128 lo01 = _mm_unpacklo_ps(rows[0], rows[1]);
    const __m128 lo23 = _mm_unpacklo_ps(rows[2], rows[3]);
    taps[0].v = _mm_movelh_ps(lo01, lo23);
    if constexpr (Count > 1) taps[1].v = _mm_movehl_ps(lo23, lo01);
    if constexpr (Count > 2) {
        const __m128 hi01 = _mm_unpackhi_ps(rows[0], rows[1]);
        const __m128 hi23 = _mm_unpackhi_ps(rows[2], rows[3]);
        taps[2].v = _mm_movelh_ps(hi01, hi23);
        if constexpr (Count > 3) taps[3].v = _mm_movehl_ps(hi23, hi01);
    }
}

// Where one block reads from: byte addresses of frame 0 per output channel
// and the distance between frames.
template <class Fmt, Layout L>
struct Source {
    static constexpr std::ptrdiff_t kFrameBytes = Fmt::kBytes * (L == Layout::kStereo ? 2 : 1);
    const std::uint8_t* left;
    const std::uint8_t* right;

    explicit Source(const KernelIo& io)
        : left(io.Data),
          right(L == Layout::kStereo       ? io.Data + Fmt::kBytes
                : L == Layout::kTwoStreams ? io.Data2
                                           : io.Data)
    {}
};

// Taps 0 .. Count - 1 of four lanes from one row of four frames each.
template <class Fmt, Layout L, int Count>
inline void gather_rows(const std::uint8_t* const* rowL, const std::uint8_t* const* rowR, std::ptrdiff_t offset,
                        F4* left, F4* right)
{
    const std::uint8_t* pl[4] = {rowL[0] + offset, rowL[1] + offset, rowL[2] + offset, rowL[3] + offset};
    const std::uint8_t* pr[4] = {rowR[0] + offset, rowR[1] + offset, rowR[2] + offset, rowR[3] + offset};
    __m128 rowsL[4], rowsR[4];
    if constexpr (requires { Fmt::tap_rows(pl, rowsL); }) {
        // The format transposes its own rows.
        if constexpr (L == Layout::kStereo) {
            Fmt::tap_rows_pair(pl, rowsL, rowsR);
        } else {
            Fmt::tap_rows(pl, rowsL);
            if constexpr (L == Layout::kTwoStreams) Fmt::tap_rows(pr, rowsR);
        }
        for (int k = 0; k < Count; ++k) {
            left[k].v = rowsL[k];
            if constexpr (L != Layout::kMono) right[k].v = rowsR[k];
        }
    } else {
        for (int lane = 0; lane < 4; ++lane) {
            if constexpr (L == Layout::kStereo) {
                Fmt::row_pair(pl[lane], rowsL[lane], rowsR[lane]);
            } else {
                rowsL[lane] = Fmt::row(pl[lane]);
                if constexpr (L == Layout::kTwoStreams) rowsR[lane] = Fmt::row(pr[lane]);
            }
        }
        transpose<Count>(rowsL, left);
        if constexpr (L != Layout::kMono) transpose<Count>(rowsR, right);
    }
}

// Reads taps First .. First + Taps - 1 around four frames, given the address
// of each frame's sample in the left and right channel.
template <class Fmt, Layout L, int First, int Taps, class V>
[[gnu::always_inline]] inline void gather(const std::uint8_t* const* frameL, const std::uint8_t* const* frameR, V* left,
                                          V* right)
{
    constexpr std::ptrdiff_t step = Source<Fmt, L>::kFrameBytes;
    const std::uint8_t* rowL[4];
    const std::uint8_t* rowR[4];
    for (int lane = 0; lane < 4; ++lane) {
        rowL[lane] = frameL[lane] + First * step;
        rowR[lane] = frameR[lane] + First * step;
    }

    if constexpr (std::is_same_v<V, F4>) {
        // Whole rows of four frames per lane, then a transpose: far fewer
        // loads and conversions than one scalar read per tap.
        gather_rows<Fmt, L, (Taps < 4 ? Taps : 4)>(rowL, rowR, 0, left, right);
        if constexpr (Taps > 4) gather_rows<Fmt, L, Taps - 4>(rowL, rowR, 4 * step, left + 4, right + 4);
    } else {
        for (int k = 0; k < Taps; ++k) {
            const std::ptrdiff_t o = k * step;
            left[k] =
                V::set(Fmt::read(rowL[0] + o), Fmt::read(rowL[1] + o), Fmt::read(rowL[2] + o), Fmt::read(rowL[3] + o));
            if constexpr (L != Layout::kMono)
                right[k] = V::set(Fmt::read(rowR[0] + o), Fmt::read(rowR[1] + o), Fmt::read(rowR[2] + o),
                                  Fmt::read(rowR[3] + o));
        }
    }
}

// Interpolates four output frames from the addresses of their frames; lanes
// outside `keep` are stored as 0.0. Always inlined, like the formulas: with
// the streamed kernels calling them too, the compiler would stop inlining
// them and the resident kernels would lose up to a fifth of their speed.
template <class Mode, class Fmt, Layout L>
[[gnu::always_inline]] inline void interpolate_four(const std::uint8_t* const* frameL,
                                                    const std::uint8_t* const* frameR, __m128 keep,
                                                    const float* fractions, float* outLeft, float* outRight)
{
    using V = typename LanesFor<typename Fmt::Value>::Type;
    V left[Mode::kTaps], right[Mode::kTaps];
    gather<Fmt, L, Mode::kFirst, Mode::kTaps>(frameL, frameR, left, right);
    const V f = V::load(fractions);
    const __m128 yl = _mm_and_ps(keep, Mode::apply(left, f).to_float());
    _mm_storeu_ps(outLeft, yl);
    if constexpr (L == Layout::kMono) {
        _mm_storeu_ps(outRight, yl);
    } else {
        _mm_storeu_ps(outRight, _mm_and_ps(keep, Mode::apply(right, f).to_float()));
    }
}

// The end of the data, for the vector test of four frames and for the
// scalar test of one. Compared unsigned, so negative positions count as
// outside too.
struct EndTest {
    __m128i biased;  // EndFrame ^ sign bit: signed compare of biased values == unsigned compare
    unsigned frame;

    explicit EndTest(int endFrame)
        : biased(_mm_set1_epi32(static_cast<int>(static_cast<unsigned>(endFrame) ^ 0x80000000u))),
          frame(static_cast<unsigned>(endFrame))
    {}
};

// Four output frames. A frame outside 0 .. EndFrame - 1 reads frame 0
// instead (always inside the guarded data) and its result is masked to 0.
template <class Mode, class Fmt, Layout L>
[[gnu::always_inline]] inline void play_four(const Source<Fmt, L>& src, const EndTest& end, const int* positions,
                                             const float* fractions, float* outLeft, float* outRight)
{
    constexpr std::ptrdiff_t step = Source<Fmt, L>::kFrameBytes;
    const __m128i pos = _mm_loadu_si128(static_cast<const __m128i*>(static_cast<const void*>(positions)));
    const __m128i inside = _mm_cmplt_epi32(_mm_xor_si128(pos, _mm_set1_epi32(INT32_MIN)), end.biased);
    // The tap addresses come from scalar loads of the positions, not from
    // the vector: moving lanes to general registers delays every tap load (a
    // third slower). The empty asm statements stop clang from merging the
    // loads into the vector one and from vectorising the selects.
    const int* scalar = positions;
    __asm__("" : "+r"(scalar));
    int at[4];
    for (int lane = 0; lane < 4; ++lane) {
        int p = scalar[lane];
        __asm__("" : "+r"(p));
        at[lane] = static_cast<unsigned>(p) < end.frame ? p : 0;
    }
    const std::uint8_t* frameL[4];
    const std::uint8_t* frameR[4];
    for (int lane = 0; lane < 4; ++lane) {
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(at[lane]) * step;
        frameL[lane] = src.left + offset;
        frameR[lane] = src.right + offset;
    }
    interpolate_four<Mode, Fmt, L>(frameL, frameR, _mm_castsi128_ps(inside), fractions, outLeft, outRight);
}

template <class Mode, class Fmt, Layout L>
TK_WIDE_VECTORS void play_resident(const KernelIo& io, int n)
{
    const Source<Fmt, L> src(io);
    const EndTest end(io.EndFrame);
    const int* positions = io.Positions;
    const float* fractions = io.Fractions;
    float* outLeft = io.Left;
    float* outRight = io.Right;

    int i = 0;
    for (; i + 4 <= n; i += 4) play_four<Mode>(src, end, positions + i, fractions + i, outLeft + i, outRight + i);

    // A block that is not a multiple of 4 frames: the last frames go through
    // a padded copy so that nothing past frame n - 1 is read or written.
    if (i < n) {
        int pos[4] = {-1, -1, -1, -1};
        float frac[4] = {};
        float yl[4], yr[4];
        for (int k = 0; i + k < n; ++k) {
            pos[k] = positions[i + k];
            frac[k] = fractions[i + k];
        }
        play_four<Mode>(src, end, pos, frac, yl, yr);
        for (int k = 0; i + k < n; ++k) {
            outLeft[i + k] = yl[k];
            outRight[i + k] = yr[k];
        }
    }
}

// One block of a streamed voice: the loop wrap of its positions (the same
// as for resident voices, also moving the next segment request back by the
// loop when the segments have wrapped ahead of it) and the source of every
// frame, with the last source found kept for the frames that follow.
class StreamCursor {
public:
    explicit StreamCursor(Voice& v)
        : v_(v),
          base_(v.SourcePosition),
          loopLength_(static_cast<long long>(v.LoopEnd) - v.LoopStart),
          loops_(v.Looping && loopLength_ > 0),
          wrapAt_(loops_ ? static_cast<long long>(v.LoopEnd) + kLoopOverrun : kPositionLimit),
          end_(static_cast<unsigned>(v.FrameCount + (v.Looping ? kLoopOverrun : 0)))
    {}

    // The absolute frame of the next position in the block.
    int place(int offset)
    {
        long long e = base_ + offset;
        if (e < -kPositionLimit || e >= std::min(wrapAt_, kPositionLimit)) {
            if (loops_ && e >= wrapAt_) {
                // Several loop lengths only when one increment spans the loop.
                const long long lower = ((e - wrapAt_) / loopLength_ + 1) * loopLength_;
                e -= lower;
                base_ -= lower;
                StreamState& st = v_.Stream;
                if (st.SegmentsWrapped) {
                    st.NextSegmentStart -= static_cast<int>(loopLength_);
                    st.SegmentsWrapped = 0;
                }
            }
            e = std::clamp<long long>(e, -kPositionLimit, kPositionLimit);
        }
        return static_cast<int>(e);
    }

    bool inside(int frame) const { return static_cast<unsigned>(frame) < end_ && !dead_; }

    // Each group of four frames may refill once.
    void begin_group() { refilledInGroup_ = false; }

    // The region holding `frame`, or nullptr when it plays silence. Sets
    // `restart` when segments were recycled: the group's earlier frames may
    // have pointed into one of them.
    const StreamRegion* region(int frame, bool& restart)
    {
        if (frame < cache_.Lo || frame >= cache_.Hi) {
            bool refilled = false;
            if (!locate_stream_frame(v_, frame, !refilledInGroup_, cache_, refilled)) {
                dead_ = true;  // no segment can hold it: the voice ends
                cache_ = {};
                return nullptr;
            }
            if (refilled) {
                refilledInGroup_ = true;
                restart = true;
            }
        }
        return cache_.Silent ? nullptr : &cache_;
    }

    void finish(int endOffset, float endFraction)
    {
        v_.SourcePosition = place(endOffset);
        v_.SourceFraction = endFraction;
        if (dead_ || static_cast<long long>(v_.SourcePosition) >= static_cast<long long>(v_.FrameCount) + kLoopOverrun)
            v_.State = kVoiceFree;
    }

private:
    static constexpr long long kPositionLimit = 1 << 30;  // as for resident positions

    Voice& v_;
    long long base_;
    long long loopLength_;
    bool loops_;
    long long wrapAt_;
    unsigned end_;
    StreamRegion cache_;
    bool dead_ = false;
    bool refilledInGroup_ = false;
};

template <class Mode, class Fmt, Layout L>
TK_WIDE_VECTORS void play_streamed(Voice& v, const StreamedIo& io, int n)
{
    constexpr std::ptrdiff_t step = Source<Fmt, L>::kFrameBytes;
    constexpr std::ptrdiff_t rightOffset = L == Layout::kStereo ? Fmt::kBytes : 0;
    StreamCursor cursor(v);
    for (int i = 0; i < n; i += 4) {
        const int count = std::min(4, n - i);
        int frame[4] = {-1, -1, -1, -1};
        for (int lane = 0; lane < count; ++lane) frame[lane] = cursor.place(io.Offsets[i + lane]);

        const std::uint8_t* frameL[4];
        const std::uint8_t* frameR[4];
        int keep[4];
        cursor.begin_group();
        for (int lane = 0; lane < 4; ++lane) {
            // Frames that play silence read frame 0 of the resident data, always readable.
            frameL[lane] = v.Data;
            frameR[lane] = L == Layout::kTwoStreams ? v.Data2 : v.Data + rightOffset;
            keep[lane] = 0;
            if (!cursor.inside(frame[lane])) continue;
            bool restart = false;
            const StreamRegion* region = cursor.region(frame[lane], restart);
            if (restart) {
                lane = -1;
                continue;
            }
            if (!region) continue;
            const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(frame[lane] - region->Lo) * step;
            frameL[lane] = region->Base + offset;
            frameR[lane] = L == Layout::kTwoStreams ? region->Base2 + offset : frameL[lane] + rightOffset;
            keep[lane] = -1;
        }

        const __m128 mask = _mm_castsi128_ps(_mm_setr_epi32(keep[0], keep[1], keep[2], keep[3]));
        if (count == 4) {
            interpolate_four<Mode, Fmt, L>(frameL, frameR, mask, io.Fractions + i, io.Left + i, io.Right + i);
        } else {
            // The last frames of a block that is not a multiple of 4.
            float fractions[4] = {};
            float yl[4], yr[4];
            std::copy(io.Fractions + i, io.Fractions + i + count, fractions);
            interpolate_four<Mode, Fmt, L>(frameL, frameR, mask, fractions, yl, yr);
            std::copy(yl, yl + count, io.Left + i);
            std::copy(yr, yr + count, io.Right + i);
        }
    }
    cursor.finish(io.Offsets[n], io.Fractions[n]);
}

template <class Mode, Layout L>
StreamedKernel streamed_by_format(int bits)
{
    switch (sample_encoding(bits)) {
    case SampleEncoding::Int16:
        return &play_streamed<Mode, Pcm16, L>;
    case SampleEncoding::Int24:
        return &play_streamed<Mode, Pcm24, L>;
    case SampleEncoding::Int32:
        return &play_streamed<Mode, Pcm32, L>;
    case SampleEncoding::Float32:
        return &play_streamed<Mode, Float32, L>;
    case SampleEncoding::Float64:
        return &play_streamed<Mode, Float64, L>;
    case SampleEncoding::Unsigned8:
        break;  // never streamed
    }
    return nullptr;
}

template <class Mode>
StreamedKernel streamed_by_layout(int bits, int channels, bool twoStreams)
{
    if (twoStreams)
        return sample_encoding(bits) == SampleEncoding::Int16 ? &play_streamed<Mode, Pcm16, Layout::kTwoStreams>
                                                              : nullptr;
    if (channels == 1) return streamed_by_format<Mode, Layout::kMono>(bits);
    if (channels == 2) return streamed_by_format<Mode, Layout::kStereo>(bits);
    return nullptr;
}

template <class Mode, Layout L>
ResidentKernel by_format(int bits)
{
    switch (sample_encoding(bits)) {
    case SampleEncoding::Unsigned8:
        return &play_resident<Mode, Pcm8, L>;
    case SampleEncoding::Int16:
        return &play_resident<Mode, Pcm16, L>;
    case SampleEncoding::Int24:
        return &play_resident<Mode, Pcm24, L>;
    case SampleEncoding::Int32:
        return &play_resident<Mode, Pcm32, L>;
    case SampleEncoding::Float32:
        return &play_resident<Mode, Float32, L>;
    case SampleEncoding::Float64:
        return &play_resident<Mode, Float64, L>;
    }
    return nullptr;
}

template <class Mode>
ResidentKernel by_layout(int bits, int channels, bool twoStreams)
{
    if (twoStreams)
        return sample_encoding(bits) == SampleEncoding::Int16 ? &play_resident<Mode, Pcm16, Layout::kTwoStreams>
                                                              : nullptr;
    if (channels == 1) return by_format<Mode, Layout::kMono>(bits);
    if (channels == 2) return by_format<Mode, Layout::kStereo>(bits);
    return nullptr;
}

}  // namespace

const char* interpolation_name(Interpolation mode)
{
    switch (mode) {
    case Interpolation::Linear:
        return "linear";
    case Interpolation::SixPoint:
        return "6point";
    case Interpolation::FourPoint:
        return "4point";
    }
    return "none";
}

ResidentKernel resident_kernel(Interpolation mode, int bits, int channels, bool twoStreams)
{
    switch (mode) {
    case Interpolation::Linear:
        return by_layout<Linear>(bits, channels, twoStreams);
    case Interpolation::SixPoint:
        return by_layout<SixPoint>(bits, channels, twoStreams);
    case Interpolation::FourPoint:
        return by_layout<FourPoint>(bits, channels, twoStreams);
    }
    return nullptr;
}

StreamedKernel streamed_kernel(Interpolation mode, int bits, int channels, bool twoStreams)
{
    switch (mode) {
    case Interpolation::Linear:
        return streamed_by_layout<Linear>(bits, channels, twoStreams);
    case Interpolation::SixPoint:
        return streamed_by_layout<SixPoint>(bits, channels, twoStreams);
    case Interpolation::FourPoint:
        return streamed_by_layout<FourPoint>(bits, channels, twoStreams);
    }
    return nullptr;
}

float mix_scale(int bits)
{
    switch (sample_encoding(bits)) {
    case SampleEncoding::Unsigned8:
        return 1.0f / 128.0f;
    case SampleEncoding::Int16:
        return 1.0f / 32768.0f;
    case SampleEncoding::Int24:
        return 1.0f / 8388608.0f;
    case SampleEncoding::Int32:
        return 1.0f / 2147483648.0f;
    case SampleEncoding::Float32:
    case SampleEncoding::Float64:
        return 1.0f;
    }
    return 0.0f;  // no such format: silence rather than noise
}

}  // namespace tk
