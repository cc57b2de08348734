// Loading instruments as a part does: detection, import, building and the
// sample frames, fully resident (preload 0) and with a 100 ms preload.
//
// BM_SoundFontLoad loads every preset of a General MIDI font
// ($TK_BENCH_FONT, else FluidR3_GM.sf2 from fluid-soundfont-gm) with the file
// in the page cache. BM_WavSetLoad loads an SFZ naming a set of about 200 MB
// of WAV files, written once to /tmp and dropped from the page cache before
// each load. Counters: `resident_mb` (sample memory the instrument keeps),
// `peak_rss_mb` (the process's peak so far: run one benchmark per process,
// with --benchmark_filter, for a figure that belongs to it alone).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/records.h"
#include "loading/instrument_loader.h"
#include "platform/prompts/user_prompts.h"

namespace {

using namespace tk;
namespace fs = std::filesystem;

constexpr int kRate = 44100;

void put_le(std::ofstream& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(v >> (8 * i)));
}

// A plain PCM WAV of noise: stereo 16-bit or mono 24-bit.
void write_wav(const fs::path& path, int channels, int bits, int frames, std::mt19937& rng)
{
    const int frameBytes = channels * bits / 8;
    const auto dataBytes = static_cast<std::uint32_t>(frames * frameBytes);
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    put_le(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    put_le(out, 16, 4);
    put_le(out, 1, 2);
    put_le(out, static_cast<std::uint32_t>(channels), 2);
    put_le(out, kRate, 4);
    put_le(out, static_cast<std::uint32_t>(kRate * frameBytes), 4);
    put_le(out, static_cast<std::uint32_t>(frameBytes), 2);
    put_le(out, static_cast<std::uint32_t>(bits), 2);
    out.write("data", 4);
    put_le(out, dataBytes, 4);
    std::vector<char> bytes(dataBytes);
    for (char& b : bytes) b = static_cast<char>(rng());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// 96 files of about 2 MB, two velocity layers over 48 keys, as a sampled
// piano of modest size would be laid out.
struct WavSet {
    fs::path dir = fs::temp_directory_path() / "tk_load_bench" / std::to_string(::getpid());
    fs::path sfz = dir / "set.sfz";
    std::vector<fs::path> files;

    WavSet()
    {
        fs::create_directories(dir / "samples");
        std::mt19937 rng(7);
        std::ofstream text(sfz);
        for (int key = 36; key < 84; ++key) {
            for (int layer = 0; layer < 2; ++layer) {
                const bool stereo = layer == 0;
                std::string name = std::to_string(key);
                name.append(stereo ? "_soft.wav" : "_hard.wav");
                files.push_back(dir / "samples" / name);
                write_wav(files.back(), stereo ? 2 : 1, stereo ? 16 : 24, stereo ? 12 * kRate : 16 * kRate, rng);
                text << "<region> sample=samples\\" << name << " key=" << key << " lovel=" << (layer ? 64 : 0)
                     << " hivel=" << (layer ? 127 : 63) << "\n";
            }
        }
    }
    ~WavSet()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    double megabytes() const
    {
        std::uintmax_t total = 0;
        for (const fs::path& f : files) total += fs::file_size(f);
        return static_cast<double>(total) / 1e6;
    }

    void drop_from_cache() const
    {
        for (const fs::path& path : files) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            if (fd < 0) continue;
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
};

double resident_mb(const Instrument& instrument)
{
    long long bytes = 0;
    for (const SampleInfo& s : instrument.Samples) bytes += s.resident_bytes();
    return static_cast<double>(bytes) / 1e6;
}

double peak_rss_mb()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void load(benchmark::State& state, const std::string& path)
{
    platform::SilentPrompts prompts;
    LoadRequest request;
    request.AllPresets = true;
    request.PreloadMs = static_cast<int>(state.range(0));
    Instrument instrument;
    instrument.FilePath = path;
    load_instrument_file(instrument, request, prompts);
    if (instrument.Presets.empty()) state.SkipWithError("nothing was loaded");
    state.counters["resident_mb"] = resident_mb(instrument);
    state.counters["peak_rss_mb"] = peak_rss_mb();
}

void BM_SoundFontLoad(benchmark::State& state)
{
    const char* chosen = std::getenv("TK_BENCH_FONT");
    const std::string font = chosen ? chosen : "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    if (!fs::exists(font)) {
        state.SkipWithError("the font is not installed");
        return;
    }
    for (auto _ : state) load(state, font);
}
BENCHMARK(BM_SoundFontLoad)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WavSetLoad(benchmark::State& state)
{
    static const WavSet set;
    for (auto _ : state) {
        state.PauseTiming();
        set.drop_from_cache();
        state.ResumeTiming();
        load(state, set.sfz.string());
    }
    state.counters["set_mb"] = set.megabytes();
}
BENCHMARK(BM_WavSetLoad)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
