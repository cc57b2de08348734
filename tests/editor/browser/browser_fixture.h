/*
 * Builds a library of folders and files on disk in a scratch folder so the browser's listers have
 * real entries to read. The constructor makes every entry, using sine_wav for valid WAV bytes,
 * write_text for text files and sized_file for files where only the length matters. Tests reach
 * the library through root(), which ends in a separator, and through operator/ for single entries.
 * The folder is held in an AudioScratchDir member for as long as the object lives.
 */
#pragma once

// A small library on disk for the browser's tests: nested folders, every listed type,
// hidden entries, names with spaces and non-ASCII letters, and files the listers refuse.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "loading/audio/audio_fixture_writer.h"
#include "loading/sf2/sf2_fixture_writer.h"

namespace tk::test {

inline Bytes sine_wav(int frames = 44100)
{
    // The result is mono 16-bit PCM at 44100 Hz with amplitude 0.5; 0.0627 rad per frame × 44100 /
    // 2π is about 440 Hz.
    return AudioFileBytes::wav()
        .chunk("fmt ", wav_fmt(1, 1, 44100, 16))
        .chunk("data", pcm16_le(frames, 1, [](int f, int) { return 0.5 * std::sin(f * 0.0627); }))
        .finish();
}

inline void write_text(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

inline void sized_file(const std::filesystem::path& path, std::uintmax_t size)
{
    // One byte is written so the file exists, then resize_file sets its length; the contents carry
    // no meaning.
    std::ofstream(path, std::ios::binary).put('x');
    std::filesystem::resize_file(path, size);
}

// The library: see the expected listing in browser_items_test.cpp.
class BrowserLibrary {
public:
    BrowserLibrary() : dir_("browser")
    {
        namespace fs = std::filesystem;
        // create_directories makes "Strings" along with "Strings/inner".
        for (const char* folder : {"Strings/inner", "Empty", ".hidden", "giga_cache", "Samples"})
            fs::create_directories(dir_ / folder);
        write_file(dir_ / "Strings/Violin.wav", sine_wav(4410));
        write_file(dir_ / "Strings/inner/tone.wav", sine_wav());
        write_text(dir_ / "Strings/inner/deep.sfz", "<region> sample=tone.wav\n");
        write_text(dir_ / "Empty/notes.txt", "nothing to load\n");
        write_file(dir_ / ".hidden/secret.wav", sine_wav(100));
        write_file(dir_ / "Samples/hit.wav", sine_wav(100));

        sf2w::Font two = sf2w::one_zone_font();
        // A second preset makes My Piano.sf2 open into two preset lines, while the one-preset
        // Unicode font does not open.
        two.Presets.push_back({"Pad", 6, 0, {{sf2w::instrument(0)}}});
        write_file(dir_ / "My Piano.sf2", two.bytes());
        write_file(dir_ / "\xC3\x9Cnicode Bass.sf2", sf2w::one_zone_font().bytes());
        // The file begins with "RIFF" but is not a sound font, so it is listed but its preset
        // lister refuses it.
        write_text(dir_ / "broken.sf2", "RIFF not a sound font at all");
        write_text(dir_ / "set.col", "0, 1, My Piano.sf2\n");

        sized_file(dir_ / "kit.bank", 1000);
        // The items test counts both sample files in kit.bank's size: 1000 + 2 × 1048576 +
        // 1048576.
        sized_file(dir_ / "kit.smpl", 2 * 1048576);
        sized_file(dir_ / "kit01.smpl", 1048576);
        write_text(dir_ / "pad.sfz", "<region> sample=Strings/inner/tone.wav\n");
        write_text(dir_ / "lead.exb", "not a bank");
        write_text(dir_ / "prog.fxp", "not a program");
        write_text(dir_ / "inst.nki", "not an instrument");
        sized_file(dir_ / "tiny.wav", 10);
        // The name starts with a dot, yet the file is still listed; only hidden folders drop out.
        write_file(dir_ / ".hidden.wav", sine_wav(100));
        sized_file(dir_ / "loop.aif", 40000);
        sized_file(dir_ / "loop2.aiff", 20);
        write_text(dir_ / "readme.txt", "not listed");
    }

    // The root as the browser keeps it: with a trailing separator.
    std::string root() const { return dir_.path().string() + "/"; }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

private:
    AudioScratchDir dir_;
};

}  // namespace tk::test
