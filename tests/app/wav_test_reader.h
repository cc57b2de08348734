#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A reader of the WAV files the render writes, kept apart from the product's own reader
// (which refuses more than two channels) so that it checks the writer independently.
namespace tk::test {

struct WavFile {
    int Tag = 0;  // the format tag; the sub-format's for an extensible header
    int Extensible = 0;
    int Channels = 0;
    int Rate = 0;
    int Bits = 0;
    std::uint32_t RiffSize = 0;
    std::vector<unsigned char> Data;

    int frames() const { return Channels && Bits ? static_cast<int>(Data.size()) / (Channels * Bits / 8) : 0; }
    // Every sample of a float file, interleaved.
    std::vector<float> floats() const
    {
        std::vector<float> samples(Data.size() / 4);
        std::memcpy(samples.data(), Data.data(), samples.size() * 4);
        return samples;
    }
};

inline std::uint32_t little_endian(const unsigned char* at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

// Empty (no channels) when the file is not a WAV file as the writer makes them.
inline WavFile read_wav_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    WavFile wav;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return wav;
    wav.RiffSize = little_endian(&bytes[4], 4);
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = little_endian(&bytes[at + 4], 4);
        const unsigned char* body = &bytes[at + 8];
        if (at + 8 + size > bytes.size()) return WavFile{};
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0) {
            wav.Tag = static_cast<int>(little_endian(body, 2));
            wav.Channels = static_cast<int>(little_endian(body + 2, 2));
            wav.Rate = static_cast<int>(little_endian(body + 4, 4));
            wav.Bits = static_cast<int>(little_endian(body + 14, 2));
            if (wav.Tag == 0xFFFE && size >= 26) {
                wav.Extensible = 1;
                wav.Tag = static_cast<int>(little_endian(body + 24, 2));
            }
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            wav.Data.assign(body, body + size);
        }
        at += 8 + size + (size & 1);
    }
    return wav;
}

}  // namespace tk::test
