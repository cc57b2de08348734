// Loading an Emulator X bank with about 200 MB of samples in its pool against
// loading a SoundFont that holds the same sample data, fully resident, with
// the files in the page cache. The files are written once to /tmp by the
// first benchmark that needs them. Counter `peak_mb`: the process's peak
// resident memory during the load alone (the peak is reset before it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/loading/exb/exb_fixture_writer.h"
#include "../tests/loading/sf2/sf2_fixture_writer.h"
#include "engine/records.h"
#include "loading/exb/exb_sample_pool.h"
#include "loading/instrument_loader.h"
#include "platform/prompts/user_prompts.h"

namespace {

using namespace tk;
namespace fs = std::filesystem;

constexpr int kSamples = 96;
constexpr std::uint32_t kFrames = 1 << 20;  // 2 MB of 16-bit frames each
constexpr int kFirstKey = 16;

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Files {
    fs::path dir = fs::temp_directory_path() / ("tk_exb_bench_" + std::to_string(::getpid()));
    fs::path bank = dir / "Piano.exb";
    fs::path font = dir / "Piano.sf2";

    Files()
    {
        fs::create_directories(dir / "SamplePool");
        test::exbw::Bank b;
        test::exbw::Voice voice;
        test::sf2w::Font f;
        test::sf2w::Instrument instrument{"Piano", {}};
        for (int i = 0; i < kSamples; ++i) {
            const int key = kFirstKey + i;
            const auto id = static_cast<std::uint16_t>(i + 1);
            voice.Zones.push_back({.SampleId = id, .RootKey = key, .Windows = {{.Low = key, .High = key}, {}}});
            b.Samples.push_back({id, i + 1});
            test::exbw::Ebl ebl{.Name = std::to_string(i), .Loops = true, .Frames = kFrames,
                                .LoopStart = 1000, .LoopEnd = kFrames - 1000};
            write(dir / "SamplePool" / exb::pool_file_name("Piano", i + 1), ebl.bytes());
            f.Samples.push_back({.Name = std::to_string(i), .Frames = kFrames, .LoopStart = 1000,
                                 .LoopEnd = kFrames - 1000, .Pitch = static_cast<std::uint8_t>(key)});
            instrument.Zones.push_back({test::sf2w::keys(key, key), test::sf2w::sample(i)});
        }
        b.Presets.push_back({.Name = "Piano", .Voices = {voice}});
        write(bank, b.bytes());
        f.Instruments.push_back(instrument);
        f.Presets.push_back({"Piano", 0, 0, {{test::sf2w::instrument(0)}}});
        write(font, f.bytes());
    }
    ~Files()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

const Files& files()
{
    static const Files f;
    return f;
}

// The kernel's high-water mark of this process, reset by writing 5 to clear_refs.
double peak_mb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void load(benchmark::State& state, const fs::path& path)
{
    platform::SilentPrompts prompts;
    for (auto _ : state) {
        state.PauseTiming();
        Instrument instrument;
        instrument.FilePath = path.string();
        reset_peak();
        state.ResumeTiming();
        load_instrument_file(instrument, {.AllPresets = true}, prompts);
        state.PauseTiming();
        if (instrument.Samples.size() != kSamples) state.SkipWithError("not every sample was loaded");
        state.counters["peak_mb"] = peak_mb();
        state.ResumeTiming();
    }
}

void BM_EmulatorXBankLoad(benchmark::State& state) { load(state, files().bank); }
BENCHMARK(BM_EmulatorXBankLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SoundFontSameDataLoad(benchmark::State& state) { load(state, files().font); }
BENCHMARK(BM_SoundFontSameDataLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
