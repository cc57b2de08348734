#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "editor/menus/command_ids.h"
#include "editor/menus/editor_menus.h"
#include "editor/window/editor_window.h"
#include "engine/engine_state.h"
#include "plugin/plugin_instance.h"
#include "support/engine_fixtures.h"
#include "support/hosted_plugin.h"
#include "support/recording_prompts.h"

// A host renders on its audio thread while the user works the menus. Every settings
// command that the audio path can see must reach the engine through the hold; the
// ThreadSanitizer build of this test finds any that does not.
namespace tk::editor {
namespace {

// Commands that change a sound setting (and the harmless ones beside them): the first of
// each run and how many follow it. The dialogs' own controls need a display; their writes
// share the hold with these.
using enum CommandId;
const std::vector<std::pair<CommandId, int>> kSettingsCommands = {
    {QualityNormal, 3},       {MasterLevelFirst, 13},  {VelocitySensitivityFirst, 11},
    {GeneralMidiAutoload, 1}, {ReceiveProgramChanges, 1}, {StreamingSizeFirst, 7},
    {OutputsAsMonoPair, 1},   {ClearBeforePatchLoad, 2}, {MiddleCFirst, 3},
    {ChannelFirst, 16},       {OutputFirst, 4},        {WorkersFirst, 2},
    {ShowHiddenFolders, 2},   {StatusBar, 3},          {EnterOff, 4},
    {WheelSpeedFirst, 10},    {CaptureFirst, 3},       {KeyCommandsOff, 1},
};

TEST(SettingsCommandsWhileRendering, EverySettingReachesTheEngineThroughTheHold)
{
    test::use_empty_settings_folder();
    register_editor();
    test::HostedPlugin host(&create_plugin, 64);
    auto& plugin = static_cast<PluginInstance&>(*static_cast<vst::EffectBase*>(host.effect->object));
    plugin.set_prompts(std::make_unique<test::RecordingPrompts>());
    auto& editor = dynamic_cast<EditorWindow&>(*plugin.editor());
    EngineState& engine = plugin.engine();
    SampleInfo tone = test::make_sample({.Frames = 4000, .LoopStart = 100, .LoopEnd = 3900}, test::sine(0.02));
    Zone zone = test::full_zone();
    zone.LoopMode = kLoopContinuous;
    test::install_instrument(engine, 0, test::samples_of(std::move(tone)), {zone});

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        for (int i = 0; !stop.load(); ++i) {
            host.midi(0, 0x90 | (i % 2), 40 + i % 40, 100);
            host.midi(0, 0xB0, 7, i % 128);
            host.render(64);
            host.midi(0, 0x80 | (i % 2), 40 + i % 40, 0);
            blocks.fetch_add(1);
        }
    });
    while (blocks.load() == 0) std::this_thread::yield();
    for (auto [first, count] : kSettingsCommands)
        for (int i = 0; i < count; ++i) {
            const CommandId command = command_at(first, i);
            run_command(editor, command, static_cast<int>(command) % 2);
        }
    stop.store(true);
    audio.join();

    EXPECT_GT(blocks.load(), 1);
    EXPECT_EQ(engine.PartChannel[0], 15);  // the channel commands ran on part 0 (176 is even)
}

}  // namespace
}  // namespace tk::editor
