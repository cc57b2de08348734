/*
 * Drives editor commands through run_command on a hosted plugin whose editor window is never
 * opened, then checks the engine, the editor settings, the text of the settings file and the
 * messages kept by RecordingPrompts. Each test gets a fresh plugin from the fixture, with an empty
 * settings folder and the recording prompts installed before any command runs, so every message
 * and every dialog answer goes through prompts_. Loading, linking, export and browser tests take
 * their files from a BrowserLibrary and load them with load or by dragging. Menu tests build menus
 * with prepared_menu and look items up with find_item. The last test checks the command table
 * against the menu tables and needs no plugin.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/browser/browser_drawing.h"
#include "editor/browser/browser_fixture.h"
#include "editor/browser/browser_loading.h"
#include "editor/browser/browser_panel.h"
#include "editor/menus/command_table.h"
#include "editor/menus/editor_menus.h"
#include "editor/part_panel/panel_input.h"
#include "editor/window/editor_window.h"
#include "engine/engine_state.h"
#include "loading/instrument_loader.h"
#include "persistence/multi_document.h"
#include "persistence/settings_file.h"
#include "platform/files/byte_source.h"
#include "plugin/plugin_instance.h"
#include "support/hosted_plugin.h"
#include "support/recording_prompts.h"

namespace tk::editor {
namespace {

using enum CommandId;

// An editor whose window is never opened: commands run on its state and the engine, and
// the prompts are recorded.
class EditorCommandsTest : public testing::Test {
public:
    // The settings folder is emptied and the editor registered before the plugin is built, so each
    // test starts from default settings and an empty settings file, which
    // UnchangedMasterLevelWritesNothing relies on.
    void SetUp() override
    {
        test::use_empty_settings_folder();
        register_editor();
        host_ = std::make_unique<test::HostedPlugin>(&create_plugin);
        // The host's effect object is cast to vst::EffectBase and then to PluginInstance; plugin_
        // does not own it, and it is valid only while host_ lives.
        plugin_ = &static_cast<PluginInstance&>(*static_cast<vst::EffectBase*>(host_->effect->object));
        // Ownership of the prompts passes to the plugin, so prompts_ is kept as a non-owning
        // pointer through which tests set answers and read the messages.
        auto prompts = std::make_unique<test::RecordingPrompts>();
        prompts_ = prompts.get();
        plugin_->set_prompts(std::move(prompts));
    }

    // A reference dynamic_cast throws std::bad_cast if the plugin's editor is of another type,
    // which fails the test instead of running commands on the wrong object.
    EditorWindow& editor() { return dynamic_cast<EditorWindow&>(*plugin_->editor()); }
    EditorState& state() { return editor().state(); }
    EngineState& engine() { return plugin_->engine(); }
    // Reads at most 1 << 20 = 1048576 bytes of the settings file that belongs to the module path;
    // tests search this text for "Key=value" substrings.
    std::string settings_file()
    {
        return platform::read_file_start(settings_file_path(plugin_->module().document().ModulePath), 1 << 20);
    }
    // With preset -1 the whole file is loaded, as LoadingLinkingAndUnloading expects (two
    // presets); a preset index loads one preset line. Returns false when loading fails, and the
    // reason then goes to the prompts.
    bool load(int part, const std::string& path, int preset = -1)
    {
        return load_into_part(state(), part, {path, preset});
    }

    std::unique_ptr<test::HostedPlugin> host_;
    PluginInstance* plugin_ = nullptr;
    test::RecordingPrompts* prompts_ = nullptr;
};

// All cases run in order on one plugin, so each case sees what the earlier cases left;
// QualityHigh, QualityMedium and QualityNormal, for example, set HQResampling to 1, 2 and 0 in
// turn.
TEST_F(EditorCommandsTest, EachSettingCommandChangesItsValueAndTheSettingsFile)
{
    // One command, a reader for the value it should change, the value expected, and a substring of
    // the settings file.
    struct Case {
        CommandId Command;
        std::function<int(EditorCommandsTest&)> Value;
        int Expected;
        const char* Written;  // in the settings file afterwards
    };
    // eng and ed turn a pointer-to-member of EngineState or EditorSettings into a reader, so most
    // cases need no lambda of their own.
    auto eng = [](int EngineState::*field) { return [field](EditorCommandsTest& t) { return t.engine().*field; }; };
    auto ed = [](int EditorSettings::*field) {
        return [field](EditorCommandsTest& t) { return t.state().Settings.*field; };
    };
    // command_at(first, i) is the i-th command of a run. Worked numbers taken from the cases:
    // master level item 0 gives 24 dB, written as 2400; item 10 gives a gain of 0.25 (250 after
    // the factor of 1000) and is written as -1200; streaming item 3 gives 32768 and is written as
    // 32. The trailing "\r" makes the match end at the line break, so a longer number that begins
    // with 32 or 128 does not match.
    const Case cases[] = {
        {QualityHigh, eng(&EngineState::HQResampling), 1, "HQResamplingMode=1"},
        {QualityMedium, eng(&EngineState::HQResampling), 2, "HQResamplingMode=2"},
        {QualityNormal, eng(&EngineState::HQResampling), 0, "HQResamplingMode=0"},
        {command_at(MasterLevelFirst, 0), [](EditorCommandsTest& t) { return static_cast<int>(t.engine().MasterLevel); }, 24, "MasterLeveldB=2400"},
        {command_at(MasterLevelFirst, 10), [](EditorCommandsTest& t) { return static_cast<int>(std::lround(t.engine().MasterGain * 1000)); }, 250,
         "MasterLeveldB=-1200"},
        {command_at(VelocitySensitivityFirst, 0), eng(&EngineState::VelocitySensitivity), 2000, "VelocitySensitivity=2000"},
        {command_at(VelocitySensitivityFirst, 10), eng(&EngineState::VelocitySensitivity), 500, "VelocitySensitivity=500"},
        {GeneralMidiAutoload, eng(&EngineState::GeneralMidiLoad), 1, "GeneralMidiLoad=1"},
        {ReceiveProgramChanges, eng(&EngineState::ReceiveProgramChanges), 1, "ReceiveProgramChanges=1"},
        {command_at(StreamingSizeFirst, 3), eng(&EngineState::StreamingSize), 32768, "StreamingSize=32\r"},
        {command_at(StreamingSizeFirst, 6), eng(&EngineState::StreamingSize), 131072, "StreamingSize=128\r"},
        {OutputsAsMonoPair, eng(&EngineState::ShowOutputsAsMonoPair), 1, "ShowOutputsAsMonoPair=1"},
        {ShowHiddenFolders, ed(&EditorSettings::ShowHiddenDirs), 1, "ShowHiddenDirs=1"},
        {LargeBrowser, ed(&EditorSettings::BrowserBig), 0, "BrowserBig=0"},
        {StatusBar, ed(&EditorSettings::ShowStatusBar), 0, "ShowStatusBar=0"},
        {BrowserBackground, ed(&EditorSettings::ShowBrowserBackgroundLines), 0, "ShowBrowserBackgroundLines=0"},
        {RedMute, ed(&EditorSettings::RedMute), 0, "RedMute=0"},
        {command_at(MiddleCFirst, 2), ed(&EditorSettings::MiddleC), 2, "MiddleC=2"},
        {EnterOff, ed(&EditorSettings::UseEnterMode), 0, "UseEnterMode=0"},
        {TabOff, ed(&EditorSettings::UseTabKeyMode), 0, "UseTabKeyMode=0"},
        {command_at(CaptureFirst, 2), ed(&EditorSettings::UseKeyMouseMode), 3, "UseKeyMouseMode=3"},
        {KeyCommandsOff, ed(&EditorSettings::UseKeyCommandsOff), 1, "UseKeyCommandsOff=1"},
        {MouseWheelOff, ed(&EditorSettings::UseMouseWheelOff), 1, "UseMouseWheelOff=1"},
        {command_at(WheelSpeedFirst, 8), [](EditorCommandsTest& t) { return t.plugin_->module().document().MouseWheelSpeed; }, 100,
         "MouseWheelSpeed=100"},
        {ClearBeforeSampleLoad, eng(&EngineState::ClearBeforeSampleLoad), 1, "ClearBeforeSampleLoad=1"},
        {command_at(FileFilterFirst, 7), [](EditorCommandsTest& t) { return t.state().Settings.BrowserExtFilter[7]; }, 0, "BrowserExtFilter[7]=0"},
        {command_at(WorkersFirst, 2), [](EditorCommandsTest& t) { return t.plugin_->module().globals().Multiprocessing; }, 4,
         "Multiprocessing=4"},
    };
    for (const Case& c : cases) {
        run_command(editor(), c.Command);
        // The numeric command id is streamed into the failure message so that a failure names its
        // case.
        EXPECT_EQ(c.Value(*this), c.Expected) << static_cast<int>(c.Command);
        // Only presence anywhere in the file is checked; other keys may be written as well.
        EXPECT_NE(settings_file().find(c.Written), std::string::npos) << static_cast<int>(c.Command) << " " << c.Written;
    }
}

TEST_F(EditorCommandsTest, UnchangedMasterLevelWritesNothing)
{
    // The default master level is -6 dB, the value of item 8 (see the check mark in
    // MenusArePreparedFromTheState), so the command below changes nothing.
    ASSERT_EQ(engine().MasterLevel, -6.0f);
    run_command(editor(), command_at(MasterLevelFirst, 8));
    // A command that leaves the value unchanged must not create the settings file, so the text
    // read back stays empty.
    EXPECT_EQ(settings_file(), "");
}

TEST_F(EditorCommandsTest, StereoOutputsAndPartCommands)
{
    // Item 3 sets three stereo outputs. These differ from the outputs in use, so one message asks
    // for a reload.
    run_command(editor(), command_at(StereoOutputsFirst, 3));
    EXPECT_EQ(engine().StereoOutputs, 3);
    ASSERT_EQ(prompts_->Messages.size(), 1u);  // differs from the outputs in use
    EXPECT_NE(prompts_->Messages[0].find("Please reload plugin."), std::string::npos);

    // Once VariantOutputs is set, the output count is fixed: item 5 is ignored, the submenu gets
    // another title and the item is disabled.
    engine().VariantOutputs = 8;  // a module named for its outputs
    run_command(editor(), command_at(StereoOutputsFirst, 5));
    EXPECT_EQ(engine().StereoOutputs, 3);
    // Menus that do not belong to a part are prepared with part -1.
    Menu settings = prepared_menu(state(), MenuId::Settings, -1);
    EXPECT_EQ(find_submenu(settings, SubmenuId::StereoOutputs)->Text, "Stereo Fixed Outputs");
    EXPECT_TRUE(find_item(settings, command_at(StereoOutputsFirst, 5))->Disabled);

    // The third argument picks the part (index 2); item 9 stores channel value 9.
    run_command(editor(), command_at(ChannelFirst, 9), 2);  // channel 10 for part 3
    EXPECT_EQ(engine().PartChannel[2], 9);
    run_command(editor(), command_at(OutputFirst, 4), 2);
    EXPECT_EQ(engine().Parts[2].Out, 4);
    run_command(editor(), command_at(OutputFirst, 19), 2);  // above the last output pair: ignored
    EXPECT_EQ(engine().Parts[2].Out, 4);
}

// Check marks, texts and disabled states come from the engine and settings at the time
// prepared_menu runs, so each change below is followed by a new prepared_menu.
TEST_F(EditorCommandsTest, MenusArePreparedFromTheState)
{
    engine().HQResampling = 1;
    engine().GeneralMidiLoad = 1;
    Menu file = prepared_menu(state(), MenuId::File, -1);
    EXPECT_TRUE(find_item(file, QualityHigh)->Checked);
    EXPECT_FALSE(find_item(file, QualityMedium)->Checked);
    EXPECT_TRUE(find_item(file, command_at(MasterLevelFirst, 8))->Checked);  // -6 dB
    EXPECT_TRUE(find_item(file, command_at(VelocitySensitivityFirst, 5))->Checked);
    EXPECT_TRUE(find_item(file, GeneralMidiAutoload)->Checked);
    EXPECT_FALSE(find_item(file, ReceiveProgramChanges)->Checked);

    state().Settings.BrowserExtFilter[3] = 0;
    Menu filter = prepared_menu(state(), MenuId::Filter, -1);
    // The filter menu has 12 items; clearing flag 3 removes only that item's check mark, and item
    // 0 keeps its own.
    ASSERT_EQ(filter.size(), 12u);
    EXPECT_FALSE(find_item(filter, command_at(FileFilterFirst, 3))->Checked);
    EXPECT_TRUE(find_item(filter, FileFilterFirst)->Checked);

    // With LastOutputPair 3 and HostKind 1, items 0 to 3 are enabled and item 4 onward disabled;
    // item 2 reads "Aux 3" as a stereo pair and "Aux 5-6" as mono pairs.
    engine().LastOutputPair = 3;
    engine().HostKind = 1;
    Menu outs = prepared_menu(state(), MenuId::Outputs, 0);
    EXPECT_EQ(outs[0].Text, "Main");
    EXPECT_EQ(outs[2].Text, "Aux 3");
    EXPECT_FALSE(outs[3].Disabled);
    EXPECT_TRUE(outs[4].Disabled);
    engine().ShowOutputsAsMonoPair = 1;
    EXPECT_EQ(prepared_menu(state(), MenuId::Outputs, 0)[2].Text, "Aux 5-6");

    // Part 0 is empty here, so Unload is disabled and link item 4 has no instrument to name
    // ("---").
    Menu instrument = prepared_menu(state(), MenuId::Instrument, 0);
    EXPECT_EQ(find_item(instrument, UnloadInstrument)->Text, "&Unload instrument");
    EXPECT_TRUE(find_item(instrument, UnloadInstrument)->Disabled);
    EXPECT_EQ(find_item(instrument, command_at(LinkFirst, 4))->Text, "---");
}

TEST_F(EditorCommandsTest, LoadingLinkingAndUnloading)
{
    test::BrowserLibrary library;
    // Loading a whole file gives two presets, bank mode 1, the lowest bank and program as the
    // part's preset, and a stored browser memory for the part.
    ASSERT_TRUE(load(0, (library / "My Piano.sf2").string()));
    Instrument* piano = engine().Parts[0].Instrument;
    ASSERT_TRUE(piano);
    EXPECT_EQ(piano->Presets.size(), 2u);  // the whole file
    EXPECT_EQ(piano->BankMode, 1);
    EXPECT_EQ(engine().Parts[0].PresetNr, 0);  // lowest bank and program
    EXPECT_TRUE(state().Browser.Memory[0].Stored);

    ASSERT_TRUE(load(1, (library / "My Piano.sf2").string(), 1));  // one preset line
    EXPECT_EQ(engine().Parts[1].Instrument->Presets.size(), 1u);
    EXPECT_EQ(engine().Parts[1].Instrument->Presets[0].Name, "Pad");
    ASSERT_TRUE(load(2, (library / "Strings/Violin.wav").string()));
    EXPECT_EQ(engine().Parts[2].Instrument->Presets.size(), 1u);
    // A file that fails to load leaves the part empty and produces one message that starts with
    // the file name; the messages are cleared afterwards so later counts start from zero.
    EXPECT_FALSE(load(3, (library / "broken.sf2").string()));
    EXPECT_FALSE(engine().Parts[3].Instrument);
    ASSERT_EQ(prompts_->Messages.size(), 1u);  // the refusal, with the file
    EXPECT_NE(prompts_->Messages[0].find("broken.sf2: "), std::string::npos) << prompts_->Messages[0];
    prompts_->Messages.clear();

    // Link items list what the other parts hold: LinkFirst points at part index 0 and shows its
    // file and preset name.
    Menu instrument = prepared_menu(state(), MenuId::Instrument, 3);
    EXPECT_EQ(find_item(instrument, LinkFirst)->Text, "-> My Piano.sf2 : Lead");
    EXPECT_FALSE(find_item(instrument, LinkFirst)->Disabled);

    // Part -1 means the current part, here index 0; linking it to itself leaves LinkedPart at 0,
    // which means no link.
    run_command(editor(), LinkFirst, -1);  // current part 1 linked to itself: nothing
    EXPECT_EQ(engine().Parts[0].LinkedPart, 0);
    state().CurrentPart = 3;
    // With no part argument the command uses CurrentPart (3). LinkedPart stores the 1-based number
    // of the source part, so index 0 reads as 1, and both parts then share the same Instrument
    // object.
    run_command(editor(), LinkFirst);
    EXPECT_EQ(engine().Parts[3].Instrument, piano);
    EXPECT_EQ(engine().Parts[3].LinkedPart, 1);
    EXPECT_TRUE(state().Browser.Memory[3].Stored);
    // For a linked part the Unload item is labelled as removing the link.
    EXPECT_EQ(find_item(prepared_menu(state(), MenuId::Instrument, 3), UnloadInstrument)->Text, "&Remove link");

    // Shared: let go without asking; the other part keeps it.
    state().CurrentPart = 0;
    // The instrument is shared with part 3, so unloading part 0 asks nothing and only drops part
    // 0's reference.
    run_command(editor(), UnloadInstrument);
    EXPECT_TRUE(prompts_->Messages.empty());
    EXPECT_FALSE(engine().Parts[0].Instrument);
    EXPECT_EQ(engine().Parts[3].Instrument, piano);

    // Alone: asked first; No keeps it.
    state().CurrentPart = 2;
    // Part 2's instrument is not shared, so unloading asks first; the answer No leaves it loaded
    // and Yes unloads it.
    prompts_->Answer = platform::PromptAnswer::No;
    run_command(editor(), UnloadInstrument);
    ASSERT_EQ(prompts_->Messages.size(), 1u);
    EXPECT_EQ(prompts_->Messages[0], "Tonekeeper: Unload instrument ?");
    EXPECT_TRUE(engine().Parts[2].Instrument);
    prompts_->Answer = platform::PromptAnswer::Yes;
    run_command(editor(), UnloadInstrument);
    EXPECT_FALSE(engine().Parts[2].Instrument);
}

// The zone strip of the current part is rebuilt after linking, after unloading and after the host
// restores state from a chunk.
TEST_F(EditorCommandsTest, ZoneStripFollowsLinkUnloadAndARestoredState)
{
    test::BrowserLibrary library;
    ASSERT_TRUE(load(0, (library / "My Piano.sf2").string()));
    state().CurrentPart = 1;
    rebuild_zone_strip(state());
    EXPECT_TRUE(state().PartView.Zones.Segments.empty());
    run_command(editor(), LinkFirst);  // link to part 1
    EXPECT_FALSE(state().PartView.Zones.Segments.empty());
    run_command(editor(), UnloadInstrument);  // let go of the shared instrument
    EXPECT_TRUE(state().PartView.Zones.Segments.empty());

    // The chunk's "*PART2" block names part index 1 (1-based numbering), and restoring it loads
    // the violin and refreshes the strip.
    host_->set_chunk("*PART2 {\r\n*FilePath " + (library / "Strings/Violin.wav").string() + "\r\n}\r\n");
    ASSERT_TRUE(engine().Parts[1].Instrument);
    EXPECT_FALSE(state().PartView.Zones.Segments.empty());
}

// Part 1 is unloaded while both parts sound and a key of part 1 is latched.
TEST_F(EditorCommandsTest, UnloadSilencesOnlyItsPartAndDropsItsLatches)
{
    test::BrowserLibrary library;
    ASSERT_TRUE(load(0, (library / "Strings/Violin.wav").string()));
    ASSERT_TRUE(load(1, (library / "My Piano.sf2").string()));
    // Note 60 is sent on channel 1 (0x90) and channel 2 (0x91), and the assertions below show
    // parts 0 and 1 each sounding on them after 64 rendered frames.
    host_->midi(0, 0x90, 60, 100);
    host_->midi(0, 0x91, 60, 100);
    host_->render(64);
    // Counts voices that are sounding and belong to the given part, out of all kVoiceCount voices.
    auto sounding = [this](int part) {
        int n = 0;
        for (int i = 0; i < kVoiceCount; ++i) n += engine().voice(i).sounding() && engine().voice(i).Part == part;
        return n;
    };
    ASSERT_GT(sounding(0), 0);
    ASSERT_GT(sounding(1), 0);
    state().CurrentPart = 0;
    // Key 60 is latched for part 0 and key 62 for part 1, so the check below can show that only
    // the unloaded part loses its latches.
    state().PartView.Keys.Latched[0].set(60);
    state().PartView.Keys.Latched[1].set(62);
    prompts_->Answer = platform::PromptAnswer::Yes;
    // The answer is Yes, so part 0 is unloaded: its voices stop, part 1 keeps sounding and keeps
    // its latched key 62.
    run_command(editor(), UnloadInstrument);
    EXPECT_EQ(sounding(0), 0);
    EXPECT_GT(sounding(1), 0);
    EXPECT_TRUE(state().PartView.Keys.Latched[0].none());
    EXPECT_TRUE(state().PartView.Keys.Latched[1].test(62));
}

TEST_F(EditorCommandsTest, LoadInstrumentDialogTakesTheFolderAndLoads)
{
    test::BrowserLibrary library;
    // The recorded open-file answer stands in for the dialog; the file loads into the current part
    // (0), and its folder is stored both in the settings and in the settings file.
    prompts_->OpenFile = (library / "pad.sfz").string();
    run_command(editor(), LoadInstrument);
    EXPECT_TRUE(engine().Parts[0].Instrument);
    EXPECT_EQ(state().Settings.LastInstrumentDir, library.root());
    EXPECT_NE(settings_file().find("LastInstrumentDir=" + library.root()), std::string::npos);
}

TEST_F(EditorCommandsTest, ExportWritesANativeBankTheMultiThenNames)
{
    test::BrowserLibrary library;
    ASSERT_TRUE(load(1, (library / "My Piano.sf2").string()));
    state().CurrentPart = 1;
    // The save answer has no extension; the export adds ".bank", and the part then refers to the
    // new file instead of the source.
    prompts_->SaveFile = (library / "exported").string();
    run_command(editor(), ExportInstrument);
    const std::string bank = (library / "exported.bank").string();
    EXPECT_TRUE(std::filesystem::exists(bank));
    EXPECT_EQ(engine().Parts[1].Instrument->FilePath, bank);
    EXPECT_EQ(state().LastExportDir, library.root());
    ASSERT_EQ(prompts_->Messages.size(), 1u);
    EXPECT_NE(prompts_->Messages[0].find("Location of new patch file:\r\n\r\n" + bank + "\r\n"), std::string::npos);

    Instrument reread;
    reread.FilePath = bank;
    // Reading the exported bank again with AllPresets returns both presets of the source.
    load_instrument_file(reread, LoadRequest{.AllPresets = true}, *prompts_);
    EXPECT_EQ(reread.Presets.size(), 2u);
}

TEST_F(EditorCommandsTest, ExportOfUnreadableSamplesSaysSoAndKeepsTheSource)
{
    test::BrowserLibrary library;
    const std::string source = (library / "My Piano.sf2").string();
    ASSERT_TRUE(load(1, source));
    // The source file is deleted after loading, so its samples cannot be read during the export;
    // the part keeps its source path and one message reports the missing frames.
    std::filesystem::remove(source);
    state().CurrentPart = 1;
    prompts_->SaveFile = (library / "exported.bank").string();
    run_command(editor(), ExportInstrument);
    EXPECT_EQ(engine().Parts[1].Instrument->FilePath, source);
    ASSERT_EQ(prompts_->Messages.size(), 1u);
    EXPECT_NE(prompts_->Messages[0].find("could not be read and were written without frames"), std::string::npos)
        << prompts_->Messages[0];
}

// The browser panel's press, drag and release, without a window.
TEST_F(EditorCommandsTest, DraggedItemsLandOnPartRowsAndSamplesOnKeys)
{
    // The browser is rooted at the library and the layout computed first, because browser_geometry
    // and Layout.PartPanel depend on it.
    test::BrowserLibrary library;
    set_root(state().Browser, state().Settings, library.root());
    state().compute_layout();
    BrowserGeometry g = browser_geometry(state());
    // Gives a y inside the named row, 2 pixels below its top: for row index 2 that is List.y + 2 *
    // RowHeight + 2. Returns -1 when the name is not listed.
    auto row_y = [&](const std::string& name) {
        const BrowserItems& items = state().Browser.Items;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].Name == name) return g.List.y + static_cast<int>(i) * g.RowHeight + 2;
        return -1;
    };
    BrowserPanel panel;
    auto at = [](int x, int y) { return Pointer{x, y, false, {}}; };
    // A drag is a press, a move of 5 pixels that stays inside the dead zone, a move to the target
    // and a release there. A failed ASSERT inside this lambda returns only from the lambda, and
    // the test goes on.
    auto drag = [&](const std::string& name, int x, int y) {
        int from = row_y(name);
        ASSERT_GE(from, 0) << name;
        ASSERT_TRUE(panel.press(editor(), at(g.List.x + 30, from)));
        panel.drag(editor(), at(g.List.x + 30, from + 5));  // within the dead zone
        panel.drag(editor(), at(x, y));
        panel.release(editor(), at(x, y));
    };
    const ui::Rect& parts = state().Layout.PartPanel;
    // The target y lies 25 + 6 * 16 + 3 = 124 pixels below the part panel's top, which the test
    // expects to be part index 6; dropping there also makes it the current part.
    drag("pad.sfz", parts.x + 100, parts.y + 25 + 6 * 16 + 3);  // part 7
    ASSERT_TRUE(engine().Parts[6].Instrument);
    EXPECT_EQ(state().CurrentPart, 6);

    // A release without dragging opens the row instead.
    int strings = row_y("Strings");
    // A press and a release at the same point, with no drag between them, opens the row; the test
    // then expects the tag of item 2 to read "DIRO".
    panel.press(editor(), at(g.List.x + 30, strings));
    panel.release(editor(), at(g.List.x + 30, strings));
    EXPECT_EQ(state().Browser.Items[2].Tag, "DIRO");

    // KeyAt is replaced so that a drop at x maps to key x / 10: x = 640 gives key 64.
    state().KeyAt = [](int x, int) { return x / 10; };
    // Dropping a sample on a key leaves part 6 with an instrument whose file is the violin and
    // which has a zone covering only key 64.
    drag("Violin.wav", 640, 500);  // key 64 of part 7
    const Instrument* joined = engine().Parts[6].Instrument;
    ASSERT_TRUE(joined);
    EXPECT_EQ(std::filesystem::path(joined->FilePath).filename(), "Violin.wav");
    bool onKey = false;
    for (const Zone& zone : joined->Presets[0].Zones) onKey = onKey || (zone.LowKey == 64 && zone.HighKey == 64);
    EXPECT_TRUE(onKey);
}

TEST_F(EditorCommandsTest, GeneralMidiAutoloadFillsEmptyParts)
{
    test::BrowserLibrary library;
    // With autoload on, loading into part 4 fills all 16 parts with the same instrument; each
    // other part links to part number 5 (the 1-based number of index 4), and part 4 itself stays
    // unlinked.
    engine().GeneralMidiLoad = 1;
    ASSERT_TRUE(load(4, (library / "My Piano.sf2").string()));
    for (int p = 0; p < 16; ++p) {
        EXPECT_EQ(engine().Parts[p].Instrument, engine().Parts[4].Instrument) << p;
        EXPECT_EQ(engine().Parts[p].LinkedPart, p == 4 ? 0 : 5) << p;
    }
}

// Every command of the table sits in a menu under its own number, and every menu item
// is a command of the table: no row overlaps another or is left out.
TEST(CommandTable, RowsAndMenusCoverEachOther)
{
    // Every menu table is built once, then each item is checked against the command table, and
    // each row of the command table is checked against the menus.
    const MenuId menuIds[] = {MenuId::File,    MenuId::Settings, MenuId::Instrument, MenuId::Channel,
                              MenuId::Outputs, MenuId::Filter,   MenuId::Directory};
    std::vector<Menu> menus;
    for (MenuId id : menuIds) menus.push_back(menu_table(id));
    // A std::function is needed so the lambda can call itself for submenus; separators and submenu
    // headers carry no command and are skipped.
    std::function<void(const Menu&)> each_item_has_a_row = [&](const Menu& menu) {
        for (const MenuItem& item : menu) {
            each_item_has_a_row(item.Submenu);
            if (item.Separator || !item.Submenu.empty()) continue;
            FoundCommand found = find_command(static_cast<CommandId>(item.Command));
            ASSERT_TRUE(found.Row) << item.Text;
            // The menu text must be the row's text at the index that find_command reports.
            EXPECT_EQ(item.Text, found.Row->Texts[static_cast<std::size_t>(found.Index)]);
        }
    };
    for (const Menu& menu : menus) each_item_has_a_row(menu);

    for (const CommandRow& row : command_table()) {
        ASSERT_FALSE(row.Texts.empty()) << static_cast<int>(row.Id);
        // A row must have exactly one of Run and Flag; MidiMonitor is the one row exempt from
        // this.
        EXPECT_TRUE(!row.Run != !row.Flag || row.Id == MidiMonitor) << static_cast<int>(row.Id);
        for (int i = 0; i < static_cast<int>(row.Texts.size()); ++i) {
            CommandId id = command_at(row.Id, i);
            // Each id in a row's run must map back to that row; if it mapped to another row, the
            // two rows' id ranges would overlap.
            EXPECT_EQ(find_command(id).Row, &row) << static_cast<int>(id);  // else two rows overlap
            bool inAMenu = false;
            for (const Menu& menu : menus) inAMenu = inAMenu || find_item(menu, id);
            EXPECT_TRUE(inAMenu) << static_cast<int>(id);
        }
    }
    // shown_text removes a single "&" and turns "&&" into one "&".
    EXPECT_EQ(shown_text("&Save As..."), "Save As...");
    EXPECT_EQ(shown_text("Rock && Roll"), "Rock & Roll");
}

}  // namespace
}  // namespace tk::editor
