/*
 * Decodes compressed audio lying anywhere inside a byte source through libsndfile's virtual I/O,
 * and tells the codec apart from the leading bytes. SliceCursor maps libsndfile's reads and seeks
 * onto one byte range of the source. OpenStream opens the stream and rejects unsupported channel
 * counts or rates by closing it again. probe_encoded takes only the header facts, while
 * decode_encoded pulls frames in fixed chunks up to a frame budget and packs them little-endian,
 * 16 or 24 bits wide.
 */
#include "loading/decoding/encoded_audio.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace tk {

namespace {

// Frames decoded per call; the output grows by this much at a time, so a
// stream that lies about its length costs no more than what it decodes to.
constexpr sf_count_t kChunkFrames = 16384;
// The accepted sample-rate range, in Hz, inclusive at both ends.
constexpr double kMinRate = 1.0;
constexpr double kMaxRate = 1000000.0;

// libsndfile's virtual I/O over one slice of a byte source.
struct SliceCursor {
    EncodedSlice Slice;
    // Counted from the start of the slice, not of the source. It stays within 0..Slice.Length.
    sf_count_t Position = 0;
};

sf_count_t slice_length(void* user) { return static_cast<SliceCursor*>(user)->Slice.Length; }

sf_count_t slice_seek(sf_count_t offset, int whence, void* user)
{
    auto& c = *static_cast<SliceCursor*>(user);
    // Positions are relative to the slice. With Length 100, SEEK_END with offset -10 lands at 90.
    // Any target outside 0..Length returns -1 and leaves Position unchanged.
    sf_count_t base = whence == SEEK_CUR ? c.Position : whence == SEEK_END ? c.Slice.Length : 0;
    const sf_count_t to = base + offset;
    if (to < 0 || to > c.Slice.Length) return -1;
    c.Position = to;
    return c.Position;
}

sf_count_t slice_read(void* destination, sf_count_t count, void* user)
{
    auto& c = *static_cast<SliceCursor*>(user);
    // The request is limited to what remains of the slice, so reads never pass its end.
    const sf_count_t wanted = std::clamp<sf_count_t>(count, 0, c.Slice.Length - c.Position);
    if (wanted <= 0) return 0;
    const std::size_t got =
        c.Slice.Source->read_at(c.Slice.Offset + c.Position, destination, static_cast<std::size_t>(wanted));
    // Advances by the bytes actually returned, so a short read from the source shows up as a short
    // read for libsndfile.
    c.Position += static_cast<sf_count_t>(got);
    return static_cast<sf_count_t>(got);
}

// Writes are refused, since the stream is opened for reading only.
sf_count_t slice_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t slice_tell(void* user) { return static_cast<SliceCursor*>(user)->Position; }

SF_VIRTUAL_IO slice_io{slice_length, slice_seek, slice_read, slice_write, slice_tell};

bool contains(const std::uint8_t* head, std::size_t size, std::string_view what)
{
    // Searches every given byte, so a codec name anywhere in the head counts.
    const std::string_view bytes(reinterpret_cast<const char*>(head), size);
    return bytes.find(what) != std::string_view::npos;
}

// An open stream, closed with the object.
class OpenStream {
public:
    OpenStream(const EncodedSlice& slice, std::string& why) : cursor_{slice, 0}
    {
        // Checked as Offset > size - Length rather than by adding the two, so large values cannot
        // overflow the sum.
        if (!slice.Source || slice.Offset < 0 || slice.Length <= 0 ||
            slice.Offset > slice.Source->size() - slice.Length) {
            why = "its compressed data lie outside the file";
            return;
        }
        // libsndfile keeps the address of cursor_, which is why the object cannot be copied.
        file_ = sf_open_virtual(&slice_io, SFM_READ, &info_, &cursor_);
        if (!file_) {
            why = "it is no stream that can be decoded";
            return;
        }
        // Closing on rejection makes operator bool false, so callers see one failure path with
        // `why` set.
        if (info_.channels < 1 || info_.channels > 2) {
            why = "it has " + std::to_string(info_.channels) + " channels; only mono and stereo play";
            close();
        } else if (!(info_.samplerate >= kMinRate && info_.samplerate <= kMaxRate)) {
            why = "its sample rate " + std::to_string(info_.samplerate) + " Hz cannot be played";
            close();
        }
    }
    ~OpenStream() { close(); }
    OpenStream(const OpenStream&) = delete;
    OpenStream& operator=(const OpenStream&) = delete;

    explicit operator bool() const { return file_ != nullptr; }
    SNDFILE* file() const { return file_; }

    EncodedFacts facts() const
    {
        EncodedFacts f;
        f.Channels = info_.channels;
        f.Rate = info_.samplerate;
        const int sub = info_.format & SF_FORMAT_SUBMASK;
        // Only the 24- and 32-bit PCM subformats decode to 24 bits. Every other subformat, float
        // and lossy codecs included, decodes to 16.
        f.Bits = sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32 ? 24 : 16;
        // FLAC without a length in its header reads as a huge count.
        f.StatedFrames = info_.frames > 0 && info_.frames < kMaxDecodedFrames * 4 ? info_.frames : 0;
        return f;
    }

private:
    void close()
    {
        if (file_) sf_close(file_);
        file_ = nullptr;
    }

    SliceCursor cursor_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
};

// Frames a stream may decode to: what it states and a little more, never
// beyond the cap.
std::int64_t frame_budget(const EncodedFacts& facts)
{
    // For example, a stated 1000 frames gives a budget of 5096. An unstated length gives the full
    // cap.
    if (facts.StatedFrames <= 0) return kMaxDecodedFrames;
    return std::min(facts.StatedFrames + kDecodedFramesSlack, kMaxDecodedFrames);
}

void append_16(std::vector<std::uint8_t>& out, const short* values, std::size_t count)
{
    const std::size_t at = out.size();
    out.resize(at + 2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint16_t>(values[i]);
        // Low byte first.
        out[at + 2 * i] = static_cast<std::uint8_t>(v);
        out[at + 2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

void append_24(std::vector<std::uint8_t>& out, const int* values, std::size_t count)
{
    const std::size_t at = out.size();
    out.resize(at + 3 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint32_t>(values[i]);  // left-justified 32-bit
        // The low byte is dropped and the top three are kept, low first: 0x12345600 is written as
        // 56 34 12.
        out[at + 3 * i] = static_cast<std::uint8_t>(v >> 8);
        out[at + 3 * i + 1] = static_cast<std::uint8_t>(v >> 16);
        out[at + 3 * i + 2] = static_cast<std::uint8_t>(v >> 24);
    }
}

}  // namespace

EncodedKind encoded_kind(const std::uint8_t* head, std::size_t size)
{
    // FLAC is told by its magic alone. An Ogg stream is told by the codec name inside the head.
    if (size >= 4 && std::memcmp(head, "fLaC", 4) == 0) return EncodedKind::Flac;
    if (size < 4 || std::memcmp(head, "OggS", 4) != 0) return EncodedKind::None;
    // Vorbis is checked before Opus. An Ogg stream naming neither is reported as plain Ogg.
    if (contains(head, size, "\x01vorbis")) return EncodedKind::OggVorbis;
    if (contains(head, size, "OpusHead")) return EncodedKind::OggOpus;
    return EncodedKind::Ogg;
}

const char* encoded_kind_name(EncodedKind kind)
{
    switch (kind) {
    case EncodedKind::Flac:
        return "FLAC";
    case EncodedKind::OggVorbis:
        return "Ogg Vorbis";
    case EncodedKind::OggOpus:
        return "Ogg Opus";
    case EncodedKind::Ogg:
        return "Ogg";
    default:
        return "not compressed";
    }
}

bool probe_encoded(const EncodedSlice& slice, EncodedFacts& facts, std::string& why)
{
    OpenStream stream(slice, why);
    if (!stream) return false;
    facts = stream.facts();
    return true;
}

bool decode_encoded(const EncodedSlice& slice, DecodedFrames& out, std::string& why)
{
    // Reset first, so a failure leaves an empty result with Cut false.
    out = DecodedFrames{};
    OpenStream stream(slice, why);
    if (!stream) return false;
    out.Facts = stream.facts();
    const int channels = out.Facts.Channels;
    const std::int64_t budget = frame_budget(out.Facts);
    // Float streams clip at full scale instead of wrapping round.
    sf_command(stream.file(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::vector<short> shorts;
    std::vector<int> ints;
    // Only the buffer matching the decoded width is allocated, one chunk of interleaved frames.
    if (out.Facts.Bits == 16)
        shorts.resize(static_cast<std::size_t>(kChunkFrames * channels));
    else
        ints.resize(static_cast<std::size_t>(kChunkFrames * channels));

    for (;;) {
        // The last chunk shrinks to what remains of the budget. With a budget of 5096, the first
        // request is 5096 frames and the next one is 0.
        const sf_count_t want = std::min<sf_count_t>(kChunkFrames, budget - out.FrameCount);
        if (want <= 0) {
            // One frame more tells a stream that goes on from one that ends here.
            out.Cut = out.Facts.Bits == 16 ? sf_readf_short(stream.file(), shorts.data(), 1) > 0
                                           : sf_readf_int(stream.file(), ints.data(), 1) > 0;
            break;
        }
        const sf_count_t got = out.Facts.Bits == 16 ? sf_readf_short(stream.file(), shorts.data(), want)
                                                    : sf_readf_int(stream.file(), ints.data(), want);
        // End of stream or a decoding error stops here. Frames already appended are kept.
        if (got <= 0) break;
        // min guards against the library returning more frames than were asked for.
        const auto values = static_cast<std::size_t>(std::min(got, want) * channels);
        if (out.Facts.Bits == 16)
            append_16(out.Bytes, shorts.data(), values);
        else
            append_24(out.Bytes, ints.data(), values);
        out.FrameCount += std::min(got, want);
    }
    // A stream that opened but produced nothing counts as a failure, not as an empty sample.
    if (out.FrameCount == 0) {
        why = "its stream decodes to no frames";
        return false;
    }
    return true;
}

}  // namespace tk
