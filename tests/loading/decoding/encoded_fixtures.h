/*
 * Encodes test audio into FLAC, Vorbis or Opus streams entirely in memory, for decoder tests. A
 * test builds interleaved 16-bit frames with tone and passes them to encode. encode opens
 * libsndfile's virtual-I/O writer on a MemoryFile and returns the bytes that file grew to hold.
 * with_flac_block can then splice an extra metadata block into a FLAC result. MemoryFile's static
 * callbacks each recover the same object from libsndfile's user pointer, so its Position is state
 * shared by seek, read, write and tell.
 */
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// Compressed streams written at test time by libsndfile's encoders, from
// 16-bit frames the test makes.
namespace tk::test {

using Stream = std::vector<std::uint8_t>;

enum class Codec { Flac16, Flac24, Vorbis, Opus };

inline int sndfile_format(Codec codec)
{
    switch (codec) {
    case Codec::Flac16:
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case Codec::Flac24:
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    case Codec::Vorbis:
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    // Every value not listed above falls here, Opus included, so the switch always returns a
    // format.
    default:
        return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    }
}

// A growing file in memory for libsndfile's writer.
struct MemoryFile {
    // The end of Bytes is the file's length. seek may set Position past it, and the next write
    // fills the gap with zeros through resize.
    Stream Bytes;
    sf_count_t Position = 0;

    static MemoryFile& of(void* user) { return *static_cast<MemoryFile*>(user); }
    static sf_count_t length(void* user) { return static_cast<sf_count_t>(of(user).Bytes.size()); }
    static sf_count_t seek(sf_count_t offset, int whence, void* user)
    {
        MemoryFile& m = of(user);
        // SEEK_SET and any other whence both measure from zero. A negative result is pinned to 0:
        // SEEK_CUR by -10 from position 4 gives 0.
        const sf_count_t base = whence == SEEK_CUR ? m.Position : whence == SEEK_END ? length(user) : 0;
        m.Position = std::max<sf_count_t>(0, base + offset);
        return m.Position;
    }
    static sf_count_t read(void* to, sf_count_t count, void* user)
    {
        MemoryFile& m = of(user);
        // Reads stop at the end of Bytes. From position 90 of 100 bytes, a request for 32 gives
        // 10; from past the end it gives 0 and leaves Position where it was.
        const sf_count_t n = std::clamp<sf_count_t>(length(user) - m.Position, 0, count);
        if (n > 0) std::memcpy(to, m.Bytes.data() + m.Position, static_cast<std::size_t>(n));
        m.Position += n;
        return n;
    }
    static sf_count_t write(const void* from, sf_count_t count, void* user)
    {
        MemoryFile& m = of(user);
        // Writing past the current end grows Bytes first, so the copy always lands inside it.
        const auto end = static_cast<std::size_t>(m.Position + count);
        if (m.Bytes.size() < end) m.Bytes.resize(end);
        std::memcpy(m.Bytes.data() + m.Position, from, static_cast<std::size_t>(count));
        m.Position += count;
        return count;
    }
    static sf_count_t tell(void* user) { return of(user).Position; }
};

// `frames` interleaved 16-bit frames of `channels` channels, encoded.
inline Stream encode(Codec codec, const std::vector<short>& frames, int channels, int rate)
{
    SF_VIRTUAL_IO io{MemoryFile::length, MemoryFile::seek, MemoryFile::read, MemoryFile::write, MemoryFile::tell};
    MemoryFile file;
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = sndfile_format(codec);
    SNDFILE* out = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    // A failed open gives an empty stream, which callers can test for.
    if (!out) return {};
    // Only the two Ogg codecs get a quality setting.
    if (codec == Codec::Vorbis || codec == Codec::Opus) {
        double quality = 0.9;  // near-transparent, so level and pitch compare closely
        sf_command(out, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    }
    // The frame count is samples divided by channels: 300 samples of 2 channels write 150 frames.
    sf_writef_short(out, frames.data(), static_cast<sf_count_t>(frames.size()) / channels);
    sf_close(out);
    // The bytes are taken only after sf_close, because the stream is complete once the writer has
    // finished with it.
    return file.Bytes;
}

// A tone that differs on each channel and starts at once.
inline std::vector<short> tone(int frames, int channels, double period = 97.0)
{
    std::vector<short> v;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            v.push_back(static_cast<short>(std::lround(12000.0 * std::sin(2.0 * M_PI * f * (c + 1) / period))));
    return v;
}

// `stream` (a FLAC file) with one more metadata block right after STREAMINFO.
inline Stream with_flac_block(Stream stream, int type, const Stream& body)
{
    // The offset is 4 bytes of the "fLaC" marker, 4 of STREAMINFO's block header and its 34-byte
    // body, so the new block goes in at offset 42.
    const std::size_t at = 4 + 4 + 34;
    // Bit 7 of STREAMINFO's header byte marks the last metadata block. The flag moves to the
    // inserted block, so exactly one block still carries it.
    const bool streamInfoLast = (stream[4] & 0x80) != 0;
    stream[4] &= 0x7F;
    // The header is the type with that last-block bit, then the body length as 24 bits big-endian:
    // a 300-byte body gives 0x00 0x01 0x2C.
    Stream block{static_cast<std::uint8_t>(type | (streamInfoLast ? 0x80 : 0)),
                 static_cast<std::uint8_t>(body.size() >> 16), static_cast<std::uint8_t>(body.size() >> 8),
                 static_cast<std::uint8_t>(body.size())};
    block.insert(block.end(), body.begin(), body.end());
    stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
    return stream;
}

}  // namespace tk::test
