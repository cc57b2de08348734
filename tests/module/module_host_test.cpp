#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "host_process.h"
#include "loading/audio/audio_fixture_writer.h"

namespace tk {
namespace {

namespace fs = std::filesystem;
using test::HostedPlugin;
using test::LoadedModule;

constexpr int kBlock = 256;

// Energy of one output channel.
double energy(const std::vector<float>& channel)
{
    double sum = 0;
    for (float v : channel) sum += static_cast<double>(v) * static_cast<double>(v);
    return sum;
}

// A host process with the module built here: a second of looped tone to play, and
// settings that run two render workers and stream everything past its first 20 ms, so
// every play starts the threads an instance can start.
class ModuleHost : public ::testing::Test {
protected:
    ModuleHost()
    {
        using namespace test;
        const int frames = 44100;
        Bytes data = pcm16_le(frames, 1,
                              [](int f, int) { return 0.5 * std::sin(f * 2.0 * std::numbers::pi * 441.0 / 44100.0); });
        write_file(dir / "tone.wav", AudioFileBytes::wav()
                                         .chunk("fmt ", wav_fmt(1, 1, 44100, 16))
                                         .chunk("smpl", wav_smpl(1, 100, frames - 1))
                                         .chunk("data", data)
                                         .finish());
        fs::create_directories(dir / "config");
        std::ofstream(dir / "config" / "tonekeeper.ini", std::ios::binary)
            << "Multiprocessing=2\r\nStreamingPreloadTime=20\r\nStreamingSize=4\r\n";
        ::setenv("TONEKEEPER_CONFIG_DIR", (dir / "config").c_str(), 1);
    }
    ~ModuleHost() override { ::unsetenv("TONEKEEPER_CONFIG_DIR"); }

    // A multi with the tone in `part` (1-based), which listens to the MIDI channel of its number.
    std::string multi_with_tone_in(int part) const
    {
        return "*PART" + std::to_string(part) + " {\r\n\t*FilePath " + (dir / "tone.wav").string() + "\r\n}\r\n";
    }

    // Plays a note on `channel` (0-based) for a few blocks; the energy of the main outputs.
    static double play_note(HostedPlugin& plugin, int channel)
    {
        plugin.midi(0, 0x90 | channel, 60, 100);
        auto out = plugin.render(16 * kBlock);
        plugin.midi(0, 0x80 | channel, 60, 0);
        plugin.render(kBlock);
        return energy(out[0]) + energy(out[1]);
    }

    test::AudioScratchDir dir{"module_host"};
};

TEST(ModuleExports, OnlyTheTwoEntryPointsEachGivingThePlugin)
{
    EXPECT_EQ(test::exported_names(test::built_module()), (std::set<std::string>{"VSTPluginMain", "main"}));
    // The C and C++ runtimes and the editor's display and font libraries, which every
    // desktop has.
    test::expect_only_desktop_libraries(test::built_module());
    LoadedModule module;
    ASSERT_EQ(module.error(), "");
    for (const char* name : {"VSTPluginMain", "main"}) {
        test::PluginEntry entry = module.entry(name);
        ASSERT_NE(entry, nullptr) << name;
        HostedPlugin plugin(entry);
        EXPECT_EQ(plugin.effect->magic, vst::kEffectMagic) << name;
        EXPECT_EQ(plugin.text_of(vst::effGetEffectName), "Tonekeeper") << name;
    }
    EXPECT_EQ(module.entry("create_plugin"), nullptr);
}

TEST_F(ModuleHost, AnnouncesAnInstrumentAndANoteGivesSound)
{
    LoadedModule module;
    ASSERT_EQ(module.error(), "");
    HostedPlugin plugin(module.entry(), kBlock);
    const vst::AEffect& e = *plugin.effect;
    EXPECT_EQ(e.numInputs, 0);
    EXPECT_EQ(e.numOutputs, 32);
    EXPECT_EQ(e.uniqueID, vst::four_cc('T', 'K', 'P', '1'));
    EXPECT_EQ(e.flags,
              vst::effFlagsHasEditor | vst::effFlagsCanReplacing | vst::effFlagsProgramChunks | vst::effFlagsIsSynth);
    EXPECT_EQ(plugin.call(vst::effGetPlugCategory), vst::kPlugCategSynth);
    std::string events = "receiveVstEvents";
    EXPECT_EQ(plugin.call(vst::effCanDo, 0, 0, events.data()), 1);

    plugin.set_chunk(multi_with_tone_in(1));
    EXPECT_EQ(energy(plugin.render(4 * kBlock)[0]), 0.0) << "silent before the note";
    EXPECT_GT(play_note(plugin, 0), 1.0);
}

TEST_F(ModuleHost, TwoInstancesKeepTheirOwnPartsAndChunks)
{
    LoadedModule module;
    ASSERT_EQ(module.error(), "");
    HostedPlugin first(module.entry(), kBlock), second(module.entry(), kBlock);
    first.set_chunk(multi_with_tone_in(1));
    second.set_chunk(multi_with_tone_in(2));

    EXPECT_EQ(play_note(first, 1), 0.0) << "the first instance's part 2 is empty";
    EXPECT_EQ(play_note(second, 0), 0.0) << "the second instance's part 1 is empty";
    EXPECT_GT(play_note(first, 0), 1.0);
    EXPECT_GT(play_note(second, 1), 1.0);

    // A host may ask both before it reads either.
    void* firstData = nullptr;
    void* secondData = nullptr;
    auto firstSize = static_cast<std::size_t>(first.call(vst::effGetChunk, 0, 0, &firstData));
    auto secondSize = static_cast<std::size_t>(second.call(vst::effGetChunk, 0, 0, &secondData));
    std::string firstChunk(static_cast<const char*>(firstData), firstSize);
    std::string secondChunk(static_cast<const char*>(secondData), secondSize);
    const std::string toneLine = "\t*FilePath " + (dir / "tone.wav").string() + "\r\n";
    EXPECT_NE(firstChunk.find("*PART1 {\r\n" + toneLine), std::string::npos) << firstChunk;
    EXPECT_NE(secondChunk.find("*PART2 {\r\n" + toneLine), std::string::npos) << secondChunk;
    EXPECT_EQ(firstChunk.find("*PART2 {\r\n" + toneLine), std::string::npos);
    EXPECT_EQ(secondChunk.find("*PART1 {\r\n" + toneLine), std::string::npos);
}

TEST_F(ModuleHost, SettingsBesideTheModuleAndItsNameDecideTheOutputs)
{
    ASSERT_FALSE(test::module_is_loaded(test::built_module())) << "a link would open the module under its first name";
    ::unsetenv("TONEKEEPER_CONFIG_DIR");
    struct Case {
        const char* Name;
        int Outputs;
        char IdLetter;
        const char* Announced;
    };
    // The settings beside each link ask for 4 stereo outputs; a name that fixes the
    // outputs wins over them.
    for (const Case& c :
         {Case{"tonekeeper.so", 8, '1', "Tonekeeper"}, Case{"tonekeeper_2stereo.so", 4, 'b', "Tonekeeper 2out"},
          Case{"Tonekeeper_20stereo.so", 40, 't', "Tonekeeper 20out"}}) {
        const fs::path folder = dir / "vst";
        fs::create_directories(folder);
        fs::create_symlink(test::built_module(), folder / c.Name);
        std::ofstream(folder / fs::path(c.Name).replace_extension(".ini"), std::ios::binary) << "StereoOutputs=3\r\n";
        LoadedModule module(folder / c.Name);
        ASSERT_EQ(module.error(), "") << c.Name;
        HostedPlugin plugin(module.entry(), kBlock);
        EXPECT_EQ(plugin.effect->numOutputs, c.Outputs) << c.Name;
        EXPECT_EQ(plugin.effect->uniqueID, vst::four_cc('T', 'K', 'P', c.IdLetter)) << c.Name;
        EXPECT_EQ(plugin.text_of(vst::effGetEffectName), c.Announced) << c.Name;
    }
}

// Resident memory has not grown since `before` by more than allocator noise.
void expect_no_growth_since(long before)
{
#if defined(__SANITIZE_ADDRESS__)
    (void)before;  // freed memory waits in quarantine there, and the leak check at exit does this job
#else
    const long growth = test::resident_kilobytes() - before;
    EXPECT_LT(growth, 1024) << "resident memory grew by " << growth << " KB";
#endif
}

TEST_F(ModuleHost, OpenCloseCyclesLeaveNoThreadAndNoGrowth)
{
    LoadedModule module;
    ASSERT_EQ(module.error(), "");
    const int threadsBefore = test::thread_count();
    long residentAfterWarmUp = 0;
    for (int cycle = 0; cycle < 55; ++cycle) {
        if (cycle == 5) residentAfterWarmUp = test::resident_kilobytes();
        {
            HostedPlugin plugin(module.entry(), kBlock);
            plugin.set_chunk(multi_with_tone_in(1));
            ASSERT_GT(play_note(plugin, 0), 1.0) << "cycle " << cycle;
            ASSERT_GT(test::thread_count(), threadsBefore) << "render workers and disk readers run while playing";
        }
        ASSERT_EQ(test::thread_count(), threadsBefore) << "after cycle " << cycle;
    }
    expect_no_growth_since(residentAfterWarmUp);
}

TEST_F(ModuleHost, UnloadAndLoadAgainLeavesNothingBehind)
{
    ASSERT_FALSE(test::module_is_loaded(test::built_module()));
    const int threadsBefore = test::thread_count();
    long residentAfterFirst = 0;
    for (int cycle = 0; cycle < 6; ++cycle) {
        if (cycle == 1) residentAfterFirst = test::resident_kilobytes();
        {
            LoadedModule module;
            ASSERT_EQ(module.error(), "");
            HostedPlugin first(module.entry(), kBlock), second(module.entry(), kBlock);
            first.set_chunk(multi_with_tone_in(1));
            // As a library made on Windows names it: found only by the lookup that ignores case.
            std::string multi = multi_with_tone_in(2);
            multi.replace(multi.find("tone.wav"), 8, "TONE.WAV");
            second.set_chunk(multi);
            ASSERT_GT(play_note(first, 0), 1.0) << "cycle " << cycle;
            ASSERT_GT(play_note(second, 1), 1.0) << "cycle " << cycle;
        }
        ASSERT_FALSE(test::module_is_loaded(test::built_module())) << "still mapped after cycle " << cycle;
        ASSERT_EQ(test::thread_count(), threadsBefore) << "after cycle " << cycle;
    }
    expect_no_growth_since(residentAfterFirst);
}

}  // namespace
}  // namespace tk
