#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/records.h"
#include "loading/audio/audio_fixture_writer.h"

// Files in every encoding, written at test time by sox and sndfile-convert
// from one 32-bit float source, so the reader is checked against other
// programs' idea of each format rather than against our own writer.
namespace tk::test {

constexpr int kToolFrames = 1001;  // odd, so 8-bit mono WAV data needs a pad byte
constexpr std::uint32_t kToolRate = 44100;

// Different on each channel and not silent at frame 0.
inline double tool_signal(int frame, int channel)
{
    return 0.6 * std::sin(2.0 * M_PI * (frame + 5) * (channel + 1) / 97.0) + (channel ? -0.1 : 0.1);
}

inline bool have_tool(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline Bytes float_wav(int channels)
{
    Bytes frames;
    for (int f = 0; f < kToolFrames; ++f)
        for (int c = 0; c < channels; ++c) {
            auto v = static_cast<float>(tool_signal(f, c));
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            put_le(frames, bits, 4);
        }
    return AudioFileBytes::wav().chunk("fmt ", wav_fmt(3, channels, kToolRate, 32)).chunk("data", frames).finish();
}

struct ToolEncoding {
    const char* Tool;
    const char* Options;
    const char* Extension;
    int Channels;
    int Bits;    // as the reader reports them
    int Format;  // 1 integer, 3 float
    int BigEndian;
    int SampleBits;         // SampleInfo::Bits after loading
    const char* Container;  // what the header looks like, for failure messages

    std::string name() const
    {
        std::string n = std::string(Tool) + " " + Options + " " + std::to_string(Channels) + "ch ." + Extension;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    }
};

inline const std::vector<ToolEncoding>& tool_encodings()
{
    static const std::vector<ToolEncoding> list = {
        {"sox", "-b 8 -e unsigned-integer", "wav", 1, 8, 1, 0, 8, "WAV tag 1"},
        {"sox", "-b 8 -e unsigned-integer", "wav", 2, 8, 1, 0, 8, "WAV tag 1"},
        {"sox", "-b 16 -e signed-integer", "wav", 1, 16, 1, 0, 16, "WAV tag 1"},
        {"sox", "-b 16 -e signed-integer", "wav", 2, 16, 1, 0, 16, "WAV tag 1"},
        {"sox", "-b 24 -e signed-integer", "wav", 1, 24, 1, 0, 24, "WAVE_FORMAT_EXTENSIBLE"},
        {"sox", "-b 24 -e signed-integer", "wav", 2, 24, 1, 0, 24, "WAVE_FORMAT_EXTENSIBLE"},
        {"sox", "-b 32 -e signed-integer", "wav", 1, 32, 1, 0, 32, "WAVE_FORMAT_EXTENSIBLE"},
        {"sox", "-b 32 -e floating-point", "wav", 2, 32, 3, 0, 33, "WAV tag 3"},
        {"sox", "-b 64 -e floating-point", "wav", 1, 64, 3, 0, 64, "WAV tag 3"},
        {"sox", "-b 8 -e signed-integer", "aiff", 1, 8, 1, 1, 8, "AIFF"},
        {"sox", "-b 16 -e signed-integer", "aiff", 2, 16, 1, 1, 16, "AIFF"},
        {"sox", "-b 24 -e signed-integer", "aiff", 1, 24, 1, 1, 24, "AIFF"},
        {"sox", "-b 32 -e signed-integer", "aiff", 2, 32, 1, 1, 32, "AIFF"},
        {"sox", "-b 32 -e floating-point", "aifc", 1, 32, 3, 1, 33, "AIFC fl32"},
        {"sox", "-b 64 -e floating-point", "aifc", 2, 64, 3, 1, 64, "AIFC fl64"},
        {"sndfile-convert", "-pcmu8", "wav", 1, 8, 1, 0, 8, "WAV tag 1"},
        {"sndfile-convert", "-pcm16", "wav", 2, 16, 1, 0, 16, "WAV tag 1"},
        {"sndfile-convert", "-pcm24", "wav", 1, 24, 1, 0, 24, "WAV tag 1"},
        {"sndfile-convert", "-pcm32", "wav", 2, 32, 1, 0, 32, "WAV tag 1"},
        {"sndfile-convert", "-float32", "wav", 1, 32, 3, 0, 33, "WAV tag 3"},
        {"sndfile-convert", "-float64", "wav", 2, 64, 3, 0, 64, "WAV tag 3"},
        {"sndfile-convert", "-pcms8", "aif", 2, 8, 1, 1, 8, "AIFF"},
        {"sndfile-convert", "-pcm16", "aif", 1, 16, 1, 1, 16, "AIFF"},
        {"sndfile-convert", "-pcm24", "aif", 2, 24, 1, 1, 24, "AIFF"},
        {"sndfile-convert", "-pcm32", "aif", 1, 32, 1, 1, 32, "AIFF"},
        {"sndfile-convert", "-float32", "aif", 2, 32, 3, 1, 33, "AIFC FL32"},
        {"sndfile-convert", "-float64", "aif", 1, 64, 3, 1, 64, "AIFC FL64"},
        {"sndfile-convert", "-endian=little -pcm16", "aif", 2, 16, 1, 0, 16, "AIFC sowt"},
        {"sndfile-convert", "-endian=little -pcm24", "aif", 1, 24, 1, 0, 24, "AIFC 42n1"},
        {"sndfile-convert", "-endian=little -pcm32", "aif", 2, 32, 1, 0, 32, "AIFC 23ni"},
    };
    return list;
}

// Names the case in failure messages instead of dumping its bytes.
inline void PrintTo(const ToolEncoding& e, std::ostream* out) { *out << e.name(); }

// Frames the reader reports: the pad byte of an odd 8-bit mono data chunk counts as one more.
inline int tool_frames(const ToolEncoding& e)
{
    bool wav = std::string(e.Extension) == "wav";
    return wav && e.Bits == 8 && e.Channels == 1 ? kToolFrames + 1 : kToolFrames;
}

// Makes the file for `e` in `dir`; empty when the tool failed.
inline std::filesystem::path make_tool_file(const ToolEncoding& e, const AudioScratchDir& dir)
{
    std::filesystem::path source = dir / ("source" + std::to_string(e.Channels) + ".wav");
    if (!std::filesystem::exists(source)) write_file(source, float_wav(e.Channels));
    std::filesystem::path out = dir / (e.name() + "." + e.Extension);
    std::string tool = e.Tool;
    // sox without dither, so the values are the source's rounded.
    std::string command = tool == "sox"
                              ? "sox -D -V1 '" + source.string() + "' " + e.Options + " '" + out.string() + "'"
                              : tool + " " + e.Options + " '" + source.string() + "' '" + out.string() + "'";
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0 || !std::filesystem::exists(out)) return {};
    return out;
}

// One stored value of prepared (little-endian) data, scaled to -1..1.
inline double decoded_value(const SampleInfo& s, int frame, int channel)
{
    const std::uint8_t* p = s.Data + (static_cast<std::ptrdiff_t>(frame) * s.Channels + channel) * s.bytes_per_sample();
    switch (s.Bits) {
    case 8:
        return (p[0] - 128) / 128.0;
    case 16: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return v / 32768.0;
    }
    case 24: {
        std::int32_t v =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 | static_cast<std::uint32_t>(p[1]) << 16 |
                                      static_cast<std::uint32_t>(p[2]) << 24) >>
            8;
        return v / 8388608.0;
    }
    case 32: {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return v / 2147483648.0;
    }
    case 33: {
        float v;
        std::memcpy(&v, p, 4);
        return static_cast<double>(v);
    }
    case 64: {
        double v;
        std::memcpy(&v, p, 8);
        return v;
    }
    default:
        return 1e9;
    }
}

// How far a stored value may lie from the source: rounding and a tool's choice of scale.
inline double tool_tolerance(int sampleBits)
{
    if (sampleBits == 33 || sampleBits == 64) return 1e-6;
    return std::max(2.0 / std::ldexp(1.0, sampleBits - 1), 1e-6);
}

}  // namespace tk::test
