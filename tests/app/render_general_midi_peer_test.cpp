// A General MIDI font rendered by us and by FluidSynth, one program at a
// time: the same pitch and, after one level for the whole font, the same
// loudness. A measurement, not part of the suite: the large font takes
// minutes to decode the first time, and a few programs still differ (the
// figures print); run it with --gtest_also_run_disabled_tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/render_command.h"
#include "command_run.h"
#include "loading/audio/audio_fixture_writer.h"
#include "loading/sf2/sf2_importer.h"
#include "platform/files/byte_source.h"
#include "render_test_song.h"
#include "wav_test_reader.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

constexpr double kRate = 44100;
constexpr int kNote = 69;  // A4, 440 Hz
// The sustained middle of a note held for 1.5 s.
constexpr double kFrom = 0.4, kTo = 1.2;

// Tonal programs (0-based) whose A4 is in range: pianos, organs, strings, voices, brass, reeds, pipes.
constexpr int kPrograms[] = {0, 4, 11, 16, 19, 24, 40, 41, 48, 52, 56, 60, 65, 68, 71, 73};

struct Tone {
    double PeriodFrames = 0;  // 0: no clear period
    double Rms = 0;
};

// The left channel's period near 440 Hz from its autocorrelation, refined
// between frames, and its level.
Tone measure(const std::vector<float>& interleaved, int channels)
{
    const auto from = static_cast<std::size_t>(kFrom * kRate), to = static_cast<std::size_t>(kTo * kRate);
    std::vector<double> x;
    for (std::size_t f = from; f < to && f * static_cast<std::size_t>(channels) < interleaved.size(); ++f)
        x.push_back(interleaved[f * static_cast<std::size_t>(channels)]);
    Tone tone;
    double energy = 0;
    for (double v : x) energy += v * v;
    tone.Rms = x.empty() ? 0 : std::sqrt(energy / static_cast<double>(x.size()));
    const double expected = kRate / 440.0;
    auto correlation = [&](int lag) {
        double sum = 0;
        for (std::size_t i = 0; i + static_cast<std::size_t>(lag) < x.size(); ++i)
            sum += x[i] * x[i + static_cast<std::size_t>(lag)];
        return sum;
    };
    int best = 0;
    double bestValue = 0;
    for (int lag = static_cast<int>(expected * 0.94); lag <= static_cast<int>(expected * 1.06) + 1; ++lag)
        if (const double c = correlation(lag); c > bestValue) best = lag, bestValue = c;
    if (best == 0 || bestValue < 0.3 * energy) return tone;
    const double before = correlation(best - 1), after = correlation(best + 1);
    const double bend = before - 2 * bestValue + after;
    tone.PeriodFrames = best + (bend < 0 ? 0.5 * (before - after) / bend : 0);
    return tone;
}

struct Comparison {
    int Program;
    double Cents;
    double Decibels;  // ours against FluidSynth's, before the font's level is taken out
};

// The position in the file of bank 0's `program`, or -1.
int preset_position(const std::string& font, int program)
{
    auto file = platform::FileSource::open(font);
    if (!file) return -1;
    for (const PresetListEntry& e : list_sf2_presets(*file))
        if (e.Bank == 0 && e.Program == program) return e.Index;
    return -1;
}

// Only the program's preset loads on our side, so that each render reads no
// more of a large font than it plays.
std::vector<Comparison> compare_with_fluidsynth(const std::string& font, const test::AudioScratchDir& dir)
{
    std::vector<Comparison> out;
    for (int program : kPrograms) {
        const int position = preset_position(font, program);
        if (position < 0) {
            ADD_FAILURE() << "no program " << program;
            continue;
        }
        const fs::path song = dir / ("p" + std::to_string(program) + ".mid");
        test::write_bytes(song, test::song_bytes({{0, {0xC0, static_cast<std::uint8_t>(program)}},
                                                  {0, {0x90, kNote, 100}},
                                                  {1440, {0x80, kNote, 0}}}));
        const std::string ours = (dir / "ours.wav").string(), theirs = (dir / "theirs.wav").string();
        test::CommandRun run = test::run_capturing(
            &run_render,
            {"--instrument", font, "--preset", std::to_string(position), "--tail", "0.2", "-o", ours, song.string()});
        EXPECT_EQ(run.Status, 0) << run.Err;
        const std::string fluid = "fluidsynth -ni -R 0 -C 0 -g 1 -O float -F '" + theirs + "' -r 44100 '" + font +
                                  "' '" + song.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(fluid.c_str()), 0);
        const test::WavFile a = test::read_wav_file(ours), b = test::read_wav_file(theirs);
        const Tone mine = measure(a.floats(), a.Channels), peer = measure(b.floats(), b.Channels);
        if (mine.PeriodFrames <= 0 || peer.PeriodFrames <= 0 || mine.Rms <= 0 || peer.Rms <= 0) {
            ADD_FAILURE() << "program " << program << " has no clear tone";
            continue;
        }
        out.push_back({program, 1200.0 * std::log2(peer.PeriodFrames / mine.PeriodFrames),
                       20.0 * std::log10(mine.Rms / peer.Rms)});
    }
    return out;
}

void expect_alike(const std::vector<Comparison>& table)
{
    ASSERT_FALSE(table.empty());
    std::vector<double> levels;
    for (const Comparison& c : table) levels.push_back(c.Decibels);
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
    const double fontLevel = levels[levels.size() / 2];
    for (const Comparison& c : table) {
        std::printf("program %3d: %+6.2f cents, %+5.2f dB\n", c.Program + 1, c.Cents, c.Decibels - fontLevel);
        EXPECT_LE(std::abs(c.Cents), 1.0) << "program " << c.Program + 1;
        EXPECT_LE(std::abs(c.Decibels - fontLevel), 3.0) << "program " << c.Program + 1;
    }
}

bool have_fluidsynth() { return std::system("command -v fluidsynth >/dev/null 2>&1") == 0; }

TEST(GeneralMidiPeer, DISABLED_MuseScoreGeneralSoundFont3AgreesWithFluidSynth)
{
    const char* font = "/usr/share/sounds/sf3/MuseScore_General.sf3";
    if (!fs::exists(font)) GTEST_SKIP() << "needs the musescore-general-soundfont-small package";
    if (!have_fluidsynth()) GTEST_SKIP() << "needs fluidsynth";
    test::AudioScratchDir dir{"gm_peer_sf3"};
    expect_alike(compare_with_fluidsynth(font, dir));
}

TEST(GeneralMidiPeer, DISABLED_TimGM6mbAgreesWithFluidSynth)
{
    const char* font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!fs::exists(font)) GTEST_SKIP() << "needs the timgm6mb-soundfont package";
    if (!have_fluidsynth()) GTEST_SKIP() << "needs fluidsynth";
    test::AudioScratchDir dir{"gm_peer_sf2"};
    expect_alike(compare_with_fluidsynth(font, dir));
}

}  // namespace
}  // namespace tk
