#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Small Standard MIDI Files for the render tests: one track, 480 ticks per quarter
// note at the default 120 beats per minute, so 960 ticks last one second.
namespace tk::test {

struct SongEvent {
    int Tick;
    std::vector<std::uint8_t> Bytes;
};

inline std::string variable_length(std::uint32_t value)
{
    std::string out(1, static_cast<char>(value & 0x7F));
    while (value >>= 7) out.insert(out.begin(), static_cast<char>((value & 0x7F) | 0x80));
    return out;
}

inline std::string big_endian(std::uint32_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

// Events must come in time order.
inline std::string song_bytes(const std::vector<SongEvent>& events)
{
    std::string track;
    int last = 0;
    for (const SongEvent& e : events) {
        track += variable_length(static_cast<std::uint32_t>(e.Tick - last));
        track.append(e.Bytes.begin(), e.Bytes.end());
        last = e.Tick;
    }
    track += variable_length(0) + "\xFF\x2F" + std::string(1, '\0');
    return "MThd" + big_endian(6, 4) + big_endian(0, 2) + big_endian(1, 2) + big_endian(480, 2) + "MTrk" +
           big_endian(static_cast<std::uint32_t>(track.size()), 4) + track;
}

// A hostile song: one tick per quarter note, the slowest tempo (16.8 s per
// quarter) and `steps` of the longest delta time (2^28 - 1 ticks), each
// followed by an empty text event: about 4.5e9 s per 7 bytes.
inline std::string endless_song(int steps)
{
    std::string track = variable_length(0) + "\xFF\x51\x03\xFF\xFF\xFF";
    for (int i = 0; i < steps; ++i) track += variable_length(0x0FFFFFFF) + "\xFF\x01" + std::string(1, '\0');
    track += variable_length(0) + "\xFF\x2F" + std::string(1, '\0');
    return "MThd" + big_endian(6, 4) + big_endian(0, 2) + big_endian(1, 2) + big_endian(1, 2) + "MTrk" +
           big_endian(static_cast<std::uint32_t>(track.size()), 4) + track;
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One second: a piano chord on channel 1, a drum pattern on channel 10, strings on channel 2.
inline std::string short_general_midi_song()
{
    return song_bytes({{0, {0xC0, 0}},
                       {0, {0xC1, 48}},
                       {0, {0x90, 60, 100}},
                       {0, {0x90, 64, 90}},
                       {0, {0x99, 36, 110}},
                       {120, {0x99, 42, 80}},
                       {240, {0x99, 38, 100}},
                       {240, {0x91, 55, 80}},
                       {480, {0x80, 60, 0}},
                       {480, {0x80, 64, 0}},
                       {480, {0x99, 42, 80}},
                       {900, {0x81, 55, 0}},
                       {960, {0xB0, 64, 0}}});
}

}  // namespace tk::test
