/*
 * Drives the real editor window on an X display: xdotool sends keys and mouse events, import takes
 * screen shots, and xprop and xwininfo read window properties. Modal dialogs and pop-up menus hold
 * the calling thread, so their keys are sent from helper threads started before the action that
 * opens them, and the test joins each thread after pumping the plugin. Each test gets a fresh
 * hosted plugin with its editor open, and the editor is closed in TearDown. Results are checked
 * through the engine and settings state and through golden images.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "editor/browser/browser_drawing.h"
#include "editor/browser/browser_fixture.h"
#include "editor/browser/browser_loading.h"
#include "editor/dialogs/midi_filter_window.h"
#include "editor/menus/editor_menus.h"
#include "engine/engine_state.h"
#include "persistence/multi_commands.h"
#include "persistence/multi_document.h"
#include "platform/files/byte_source.h"
#include "plugin/module_resources.h"
#include "support/editor_on_screen.h"
#include "support/golden_image.h"
#include "support/png_image.h"
#include "support/recording_prompts.h"

namespace tk::editor {
namespace {

using test::type_into;
using test::wait_for_window;
using test::xdotool;

// What the screen shows in `area`: a pop-up over a window is not part of the window's
// own image, so the whole screen is taken.
ui::Image screen_area(const ui::Rect& area)
{
    // import writes the whole root window as PNG to standard output, which decode_png turns into
    // an image.
    test::CommandResult shot = test::run_command({"import", "-window", "root", "png:-"});
    ui::Image screen = test::decode_png(shot.Output);
    ui::Image part(area.width, area.height);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            if (screen.bounds().contains(area.x + x, area.y + y)) part.at(x, y) = screen.at(area.x + x, area.y + y);
    return part;
}

// Keys for a pop-up menu (it holds the keyboard), sent after it had time to open.
std::thread menu_keys(std::vector<std::string> keys, ui::Rect shotArea = {}, ui::Image* shot = nullptr)
{
    // The thread waits half a second for the menu to open, takes the optional shot first so it
    // shows the open menu, then types; the caller must join it.
    return std::thread([keys = std::move(keys), shotArea, shot] {
        test::run_command({"sleep", "0.5"});
        if (shot) *shot = screen_area(shotArea);
        std::vector<std::string> command{"key", "--delay", "30"};
        command.insert(command.end(), keys.begin(), keys.end());
        xdotool(0, command);
    });
}

class BrowserOnScreenTest : public EditorOnScreenTest {
protected:
    void SetUp() override
    {
        EditorOnScreenTest::SetUp();
        // When the base class skips the test, plugin_ stays null and TearDown does nothing.
        if (IsSkipped()) return;
        plugin_ = std::make_unique<test::HostedPlugin>(&create_plugin);
        editor_ = &open(*plugin_);
        id_ = editor_->window()->id();
    }
    void TearDown() override
    {
        if (plugin_) plugin_->call(vst::effEditClose);
    }

    EditorState& state() { return editor_->state(); }
    EngineState& engine() { return state().Engine; }

    // The middle of the list row showing `name`.
    std::pair<std::string, std::string> row_of(const std::string& name)
    {
        BrowserGeometry g = browser_geometry(state());
        const BrowserItems& items = state().Browser.Items;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].Name == name) {
                // The line is counted from the first visible row, and the point is 60 px into the
                // list at the middle of the row.
                int line = static_cast<int>(i) - state().Browser.FirstVisible;
                return {std::to_string(g.List.x + 60), std::to_string(g.List.y + line * g.RowHeight + g.RowHeight / 2)};
            }
        // An unlisted name records a failure but still gives coordinates so the caller can go on.
        ADD_FAILURE() << name << " is not listed";
        return {"0", "0"};
    }
    bool click(const std::string& name, int times = 1)
    {
        auto [x, y] = row_of(name);
        // With --repeat 2 and an 80 ms delay, this clicks twice for a double-click.
        return xdotool(id_, {"mousemove", "--window", "{id}", x, y, "click", "--repeat", std::to_string(times),
                             "--delay", "80", "1"});
    }
    bool release_on_button(const ui::Rect& button)
    {
        return xdotool(id_, {"mousemove", "--window", "{id}", std::to_string(button.x + button.width / 2),
                             std::to_string(button.y + button.height / 2), "click", "1"});
    }
    void choose_root_by_keys(const std::string& root)
    {
        // The typing thread waits for the folder dialog that Buttons[3] opens, types the root and
        // presses Return.
        std::thread typing = type_into("Select root folder:", {"type:" + root, "Return"});
        ASSERT_TRUE(release_on_button(browser_geometry(state()).Buttons[3]));
        // The dialog is answered while pump_until runs, which waits up to 8000 ms for the new root
        // to be stored.
        EXPECT_TRUE(pump_until(
            *plugin_, [&] { return state().Settings.BrowserRootDir == root; }, 8000));
        typing.join();
    }

    double loudness_of_a_note(int channel = 0)
    {
        // Plays note 60 at velocity 110 on the given channel, renders 8192 frames and returns the
        // RMS of the first output channel.
        plugin_->midi(0, 0x90 | channel, 60, 110);
        auto out = plugin_->render(8192);
        double sum = 0;
        for (float v : out[0]) sum += static_cast<double>(v) * static_cast<double>(v);
        return std::sqrt(sum / static_cast<double>(out[0].size()));
    }

    test::BrowserLibrary library;
    std::unique_ptr<test::HostedPlugin> plugin_;
    EditorWindow* editor_ = nullptr;
    unsigned long id_ = 0;
};

TEST_F(BrowserOnScreenTest, RootChosenByKeysThenAPresetDoubleClickedPlays)
{
    choose_root_by_keys(library.root());
    EXPECT_FALSE(state().Browser.Items.empty());

    ASSERT_TRUE(click("My Piano.sf2"));  // a release without dragging opens it
    // The 16 root lines plus the two presets of My Piano.sf2 make 18.
    ASSERT_TRUE(pump_until(*plugin_, [&] { return state().Browser.Items.size() == 18; }));
    ASSERT_TRUE(click("000:007  Pad", 2));
    ASSERT_TRUE(pump_until(*plugin_, [&] { return engine().Parts[0].Instrument != nullptr; }));
    // Loading one preset gives an instrument that holds only that preset.
    ASSERT_EQ(engine().Parts[0].Instrument->Presets.size(), 1u);
    EXPECT_EQ(engine().Parts[0].Instrument->Presets[0].Name, "Pad");
    EXPECT_GT(loudness_of_a_note(), 0.001);
}

TEST_F(BrowserOnScreenTest, EnterLoadsAndDraggingOntoAPartRowLoadsThere)
{
    set_root(state().Browser, state().Settings, library.root());
    editor_->repaint(Redraw::Everything);
    ASSERT_TRUE(click("Strings"));
    ASSERT_TRUE(pump_until(*plugin_, [&] { return state().Browser.Items[2].Tag == "DIRO"; }));
    // The click left the cursor on Strings, so two Downs reach Violin.wav, and Return loads it
    // into the current part 0.
    ASSERT_TRUE(xdotool(id_, {"key", "--window", "{id}", "Down", "Down", "Return"}));  // Violin.wav
    ASSERT_TRUE(pump_until(*plugin_, [&] { return engine().Parts[0].Instrument != nullptr; }));
    EXPECT_EQ(std::filesystem::path(engine().Parts[0].Instrument->FilePath).filename(), "Violin.wav");

    auto [x, y] = row_of("pad.sfz");
    const ui::Rect& parts = state().Layout.PartPanel;
    std::string partX = std::to_string(parts.x + 150);
    // Part rows start 25 px below the panel top and are 16 px high, so part 3 (row index 2) is
    // centred at parts.y + 65.
    std::string partY = std::to_string(parts.y + 25 + 2 * 16 + 8);  // part 3
    // The mouse is pressed on the row, moved 30 px aside and then onto the part row before
    // release, so it is a drag rather than a click.
    ASSERT_TRUE(xdotool(id_, {"mousemove",
                              "--window",
                              "{id}",
                              x,
                              y,
                              "mousedown",
                              "1",
                              "sleep",
                              "0.1",
                              "mousemove",
                              "--window",
                              "{id}",
                              std::to_string(std::stoi(x) - 30),
                              y,
                              "sleep",
                              "0.1",
                              "mousemove",
                              "--window",
                              "{id}",
                              partX,
                              partY,
                              "sleep",
                              "0.1",
                              "mouseup",
                              "1"}));
    ASSERT_TRUE(pump_until(*plugin_, [&] { return engine().Parts[2].Instrument != nullptr; }));
    EXPECT_EQ(std::filesystem::path(engine().Parts[2].Instrument->FilePath).filename(), "pad.sfz");
    // Dropping on a part also makes it the current part.
    EXPECT_EQ(state().CurrentPart, 2);
    EXPECT_GT(loudness_of_a_note(2), 0.001);  // part 3 listens on channel 3
}

TEST_F(BrowserOnScreenTest, DroppingOnAnotherPartsInstrumentAsksFirst)
{
    set_root(state().Browser, state().Settings, library.root());
    // Part 5 already holds a different instrument, so dropping there has to ask first.
    ASSERT_TRUE(load_into_part(state(), 5, {(library / "My Piano.sf2").string(), -1}));
    Instrument* piano = engine().Parts[5].Instrument;
    editor_->repaint(Redraw::Everything);
    ui::Image box;
    // The thread takes the box's image into `box` before it answers.
    std::thread answer = type_into("Tonekeeper", {"Tab", "Return"}, &box);  // No
    auto [x, y] = row_of("pad.sfz");
    const ui::Rect& parts = state().Layout.PartPanel;
    ASSERT_TRUE(xdotool(id_, {"mousemove", "--window", "{id}", x, y, "mousedown", "1", "sleep", "0.1", "mousemove",
                              "--window", "{id}", std::to_string(parts.x + 150),
                              std::to_string(parts.y + 25 + 5 * 16 + 8), "sleep", "0.1", "mouseup", "1"}));
    pump(*plugin_, 1500);
    answer.join();
    // The answer was No, so part 5 keeps the same instrument object.
    EXPECT_EQ(engine().Parts[5].Instrument, piano);
    EXPECT_TRUE(test::matches_golden(box, "editor/dialogs", "message_box_question"));
}

TEST_F(BrowserOnScreenTest, ARefusedFileSaysWhyInTheMessageBox)
{
    // A folder of a fixed name: the message shows the path.
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "tk_refused_load";
    std::filesystem::create_directories(folder);
    test::write_text(folder / "broken.sf2", "RIFF not a sound font at all");
    set_root(state().Browser, state().Settings, folder.string() + "/");
    editor_->repaint(Redraw::Everything);
    ui::Image box;
    std::thread answer = type_into("Tonekeeper", {"Return"}, &box);
    ASSERT_TRUE(click("broken.sf2", 2));
    pump(*plugin_, 1500);
    answer.join();
    EXPECT_FALSE(engine().Parts[0].Instrument);
    EXPECT_TRUE(test::matches_golden(box, "editor/browser", "refused_load"));
}

TEST_F(BrowserOnScreenTest, EveryWayOfLoadingARefusedFileSaysWhy)
{
    set_root(state().Browser, state().Settings, library.root());
    // A reference is kept to read the recorded messages after ownership passes to the plugin.
    auto owned = std::make_unique<test::RecordingPrompts>();
    test::RecordingPrompts& prompts = *owned;
    state().Plugin.set_prompts(std::move(owned));
    editor_->repaint(Redraw::Everything);
    const ui::Rect& parts = state().Layout.PartPanel;
    // Buttons[2] is the LOAD button, clicked 5 px inside its corner.
    const std::string loadX = std::to_string(browser_geometry(state()).Buttons[2].x + 5);
    const std::string loadY = std::to_string(browser_geometry(state()).Buttons[2].y + 5);
    struct Way {
        const char* Name;
        std::function<bool(const std::string& x, const std::string& y)> Gesture;
    };
    // Only the drag needs the row's coordinates; the other gestures find the row themselves.
    const Way ways[] = {
        {"double-click", [&](auto&, auto&) { return click("broken.sf2", 2); }},
        {"Enter",
         [&](auto&, auto&) {
             return click("broken.sf2") && xdotool(id_, {"key", "--window", "{id}", "Return"});
         }},
        {"LOAD",
         [&](auto&, auto&) {
             return click("broken.sf2") && xdotool(id_, {"mousemove", "--window", "{id}", loadX, loadY, "click", "1"});
         }},
        {"drag onto part 3",
         [&](const std::string& x, const std::string& y) {
             return xdotool(id_, {"mousemove", "--window", "{id}", x, y, "mousedown", "1", "sleep", "0.1", "mousemove",
                                  "--window", "{id}", std::to_string(parts.x + 150),
                                  std::to_string(parts.y + 25 + 2 * 16 + 8), "sleep", "0.1", "mouseup", "1"});
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.Name);
        prompts.Messages.clear();
        auto [x, y] = row_of("broken.sf2");
        ASSERT_TRUE(way.Gesture(x, y));
        ASSERT_TRUE(pump_until(*plugin_, [&] { return !prompts.Messages.empty(); }));
        // Each message must begin with the program name and the file's full path.
        EXPECT_EQ(prompts.Messages[0].find("Tonekeeper: " + (library / "broken.sf2").string() + ": "), 0u)
            << prompts.Messages[0];
        // Neither the current part 0 nor the drag target, part 2, may end up with an instrument.
        EXPECT_FALSE(engine().Parts[0].Instrument);
        EXPECT_FALSE(engine().Parts[2].Instrument);
    }
}

TEST_F(BrowserOnScreenTest, AFreshStartListsHomeAndTheListFollowsLettersThumbAndWheel)
{
    // A home with more sounds than the list shows.
    const std::filesystem::path home = library / "home";
    std::filesystem::create_directories(home);
    // 61 files are more than the list can show, so letters, the thumb and the wheel all have room
    // to scroll.
    for (int i = 0; i < 60; ++i) test::write_text(home / ("tone" + std::to_string(100 + i) + ".sfz"), "");
    test::write_text(home / "violin.sfz", "");
    // The editor is closed and a new plugin is made after HOME changes, so its fresh start lists
    // the new home; HOME is not set back here.
    plugin_->call(vst::effEditClose);
    ::setenv("HOME", home.c_str(), 1);
    plugin_ = std::make_unique<test::HostedPlugin>(&create_plugin);
    editor_ = &open(*plugin_);
    id_ = editor_->window()->id();
    EXPECT_EQ(state().Settings.BrowserRootDir, home.string() + "/");
    ASSERT_EQ(state().Browser.Items.size(), 61u);

    ASSERT_TRUE(click("tone100.sfz"));
    // The tone files sort before violin.sfz, so 'v' jumps to the last line, 60.
    ASSERT_TRUE(xdotool(id_, {"key", "--window", "{id}", "v"}));
    ASSERT_TRUE(pump_until(*plugin_, [&] { return state().Browser.Cursor == 60; }));
    EXPECT_GT(state().Browser.FirstVisible, 0);  // scrolled to show it

    // The thumb dragged to the top of its track, then half-way down.
    BrowserGeometry g = browser_geometry(state());
    const std::string thumbX = std::to_string(g.Thumb.x + g.Thumb.width / 2);
    const int grab = g.Thumb.y + g.Thumb.height / 2;
    const int halfway = g.Track.y + (g.Track.height - g.Thumb.height) / 2 + g.Thumb.height / 2;
    ASSERT_TRUE(xdotool(
        id_, {"mousemove", "--window", "{id}", thumbX, std::to_string(grab), "mousedown", "1", "sleep", "0.1", "mousemove",
              "--window", "{id}", thumbX, std::to_string(g.Track.y - 50), "sleep", "0.1", "mouseup", "1"}));
    ASSERT_TRUE(pump_until(*plugin_, [&] { return state().Browser.FirstVisible == 0; }));
    // The thumb has moved, so the geometry is read again before the second drag.
    g = browser_geometry(state());
    ASSERT_TRUE(xdotool(id_, {"mousemove", "--window", "{id}", thumbX, std::to_string(g.Thumb.y + g.Thumb.height / 2),
                              "mousedown", "1", "sleep", "0.1", "mousemove", "--window", "{id}", thumbX,
                              std::to_string(halfway), "sleep", "0.1", "mouseup", "1"}));
    EXPECT_TRUE(pump_until(*plugin_, [&] { return std::abs(state().Browser.FirstVisible - 30) <= 1; }))
        << state().Browser.FirstVisible;
    pump(*plugin_, 200);
    const ui::Image shot = test::screenshot(id_);
    g = browser_geometry(state());
    ui::Image list(g.List.width, g.List.height);  // the header shows the folder, which differs by run
    for (int y = 0; y < g.List.height; ++y)
        for (int x = 0; x < g.List.width; ++x) list.at(x, y) = shot.at(g.List.x + x, g.List.y + y);
    EXPECT_TRUE(test::matches_golden(list, "editor/browser", "list_thumb_dragged"));

    // One notch of the wheel: three lines.
    const int before = state().Browser.FirstVisible;
    auto [rowX, rowY] = row_of(state().Browser.Items[static_cast<std::size_t>(before)].Name);
    // Button 5 is the wheel turned down.
    ASSERT_TRUE(xdotool(id_, {"mousemove", "--window", "{id}", rowX, rowY, "click", "5"}));
    EXPECT_TRUE(pump_until(*plugin_, [&] { return state().Browser.FirstVisible == before + 3; }))
        << state().Browser.FirstVisible;
}

TEST_F(BrowserOnScreenTest, FilterMenuOpensDrivenByKeysAndClosesOnEscape)
{
    BrowserGeometry g = browser_geometry(state());
    ui::Image shot;
    ui::Point origin = editor_->window()->screen_origin();
    // The shot covers 900 × 540 px from the window's screen origin and is taken while the menu is
    // open.
    std::thread keys = menu_keys({"Escape"}, {origin.x, origin.y, 900, 540}, &shot);
    ASSERT_TRUE(release_on_button(g.FilterButton));
    pump(*plugin_, 1200);
    keys.join();
    EXPECT_TRUE(test::matches_golden(shot, "editor/menus", "filter_menu_open"));
    // Escape closed the menu without a change, so all 12 filters stay on.
    for (int f = 0; f < 12; ++f) EXPECT_EQ(state().Settings.BrowserExtFilter[f], 1);

    // The eighth item is the WAV filter.
    keys = menu_keys({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(release_on_button(g.FilterButton));
    // Filter index 7 is the WAV filter that the eighth item toggles.
    EXPECT_TRUE(pump_until(*plugin_, [&] { return state().Settings.BrowserExtFilter[7] == 0; }));
    keys.join();

    // Down to "Master Level", into it and back out with Left, up to "Quality", into it,
    // and its first item, "Normal".
    ASSERT_EQ(engine().HQResampling, 2);
    keys =
        menu_keys({"Down", "Down", "Down", "Down", "Down", "Right", "Down", "Down", "Left", "Up", "Right", "Return"});
    ASSERT_TRUE(xdotool(id_, {"mousemove", "--window", "{id}", "50", "25", "click", "1"}));  // MULTI
    EXPECT_TRUE(pump_until(
        *plugin_, [&] { return engine().HQResampling == 0; }, 4000));
    keys.join();
}

// The part list's channel cell opens the channel menu for its own row.
TEST_F(BrowserOnScreenTest, PartListChannelCellOpensItsMenu)
{
    // Part 4 starts on channel 4; two Downs and Return in its menu must change it.
    ASSERT_EQ(engine().PartChannel[4], 4);
    std::thread keys = menu_keys({"Down", "Down", "Return"});
    ASSERT_TRUE(xdotool(id_, {"mousemove", "--window", "{id}", "48", "147", "click", "1"}));  // row 5, "Chn"
    EXPECT_TRUE(pump_until(
        *plugin_, [&] { return engine().PartChannel[4] != 4; }, 4000));
    keys.join();
    // Only the channel changes; the current part stays part 0.
    EXPECT_EQ(state().CurrentPart, 0);  // the menu is the row's, the current part stays
}

TEST_F(BrowserOnScreenTest, FileMenuOpenLoadsAMultiThroughTheDialog)
{
    ASSERT_TRUE(load_into_part(state(), 4, {(library / "My Piano.sf2").string(), -1}));
    MultiDocument& document = state().Plugin.module().document();
    MultiCommandContext context{document, engine(), state().Plugin.prompts(), nullptr, true};
    const std::string multi = (library / "song.spf").string();
    ASSERT_TRUE(save_multi_file(context, multi));
    // Part 4 now holds the violin, so the piano only comes back if the multi really loads.
    ASSERT_TRUE(load_into_part(state(), 4, {(library / "Strings/Violin.wav").string(), -1}));
    // The dialog opens in the library, so the bare file name typed in finds song.spf.
    document.LastMultiDir = library.root();

    // Both threads run at once: the menu keys choose "&Open...", then the typing fills in the
    // dialog that opens.
    std::thread keys = menu_keys({"Down", "Return"});  // "&Open..."
    std::thread typing = type_into("Open Multi", {"type:song.spf", "Return"});
    ASSERT_TRUE(xdotool(id_, {"mousemove", "--window", "{id}", "50", "25", "click", "1"}));
    EXPECT_TRUE(pump_until(
        *plugin_,
        [&] {
            const Instrument* i = engine().Parts[4].Instrument;
            return i && std::filesystem::path(i->FilePath).filename() == "My Piano.sf2";
        },
        8000));
    keys.join();
    typing.join();
    EXPECT_EQ(engine().CurrentMultiPath, multi);
}

TEST_F(BrowserOnScreenTest, MissingFilesDialogRelocatesByKeys)
{
    ASSERT_TRUE(load_into_part(state(), 0, {(library / "My Piano.sf2").string(), -1}));
    MultiDocument& document = state().Plugin.module().document();
    MultiCommandContext context{document, engine(), state().Plugin.prompts(), nullptr, true};
    const std::string multi = (library / "moved.spf").string();
    ASSERT_TRUE(save_multi_file(context, multi));
    std::string text = platform::read_file_start(multi, 1 << 20);
    std::size_t at = text.find((library / "My Piano.sf2").string());
    ASSERT_NE(at, std::string::npos);
    // The saved multi is edited to point part 1 at a path that does not exist, so opening it
    // brings up the missing files list.
    text.replace(at, (library / "My Piano.sf2").string().size(), "/nonexistent/Gone Piano.sf2");
    test::write_text(multi, text);

    ui::Image shot;
    // The driver answers each dialog in turn: it shoots the list, opens the chooser for part 1,
    // types the real path and then confirms the list; if a window never appears it stops early and
    // the assertions below fail.
    std::thread driver([&] {
        unsigned long list = wait_for_window("Tonekeeper - Missing Files");
        if (!list) return;
        test::run_command({"sleep", "0.3"});
        shot = test::screenshot(list);
        xdotool(list, {"key", "--window", "{id}", "Return"});  // "..." of part 1
        unsigned long select = wait_for_window("Select");
        if (!select) return;
        test::run_command({"sleep", "0.2"});
        xdotool(select, {"type", "--window", "{id}", "--delay", "2", (library / "My Piano.sf2").string()});
        xdotool(select, {"key", "--window", "{id}", "Return"});
        test::run_command({"sleep", "0.5"});
        unsigned long again = wait_for_window("Tonekeeper - Missing Files");
        test::run_command({"sleep", "0.3"});
        if (again) xdotool(again, {"key", "--window", "{id}", "Return"});  // OK, the only button left first
    });
    // This call does not return until the driver has worked through its dialogs.
    open_multi_file(context, multi);
    driver.join();
    ASSERT_TRUE(engine().Parts[0].Instrument);
    EXPECT_EQ(engine().Parts[0].Instrument->FilePath, (library / "My Piano.sf2").string());
    EXPECT_TRUE(test::matches_golden(shot, "editor/dialogs", "missing_files"));
}

TEST_F(BrowserOnScreenTest, MidiFilterWindowStaysOpenBesideTheEditor)
{
    run_command(*editor_, CommandId::MidiFilter);
    ASSERT_TRUE(state().MidiFilter);
    DialogWindow& window = state().MidiFilter->dialog();
    unsigned long id = window.window()->id();
    pump(*plugin_, 300);
    EXPECT_TRUE(test::matches_golden(test::screenshot(id), "editor/dialogs", "midi_filter"));
    // The first box (controller 0) has the keyboard; Tab twice is controller 2.
    ASSERT_TRUE(xdotool(id, {"key", "--window", "{id}", "space", "Tab", "Tab", "space"}));
    EXPECT_TRUE(pump_until(*plugin_, [&] { return engine().MidiFilter[2] == 1; }));
    // Only the boxes toggled with space change; controller 1, passed over by Tab, stays 0.
    EXPECT_EQ(engine().MidiFilter[0], 1);
    EXPECT_EQ(engine().MidiFilter[1], 0);
    plugin_->call(vst::effEditClose);  // closing the editor closes the window
    EXPECT_FALSE(state().MidiFilter);
    // Controller 99 is labelled with a name, while controller 3 shows only its number.
    EXPECT_EQ(controller_label(99), "99 - NPRN MSB");
    EXPECT_EQ(controller_label(3), "3");
}

// What the window manager reads of a dialog, and where it stands.
struct DialogFacts {
    std::string Properties;  // xprop's report
    ui::Rect Area;
};

DialogFacts dialog_facts(unsigned long id)
{
    // xprop's text is kept whole; xwininfo's numbers are read after their labels, and a label that
    // is missing gives -1.
    DialogFacts facts{test::run_command({"xprop", "-id", std::to_string(id)}).text(), {}};
    std::string info = test::run_command({"xwininfo", "-id", std::to_string(id)}).text();
    auto number = [&](const std::string& label) {
        std::size_t at = info.find(label);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + label.size());
    };
    facts.Area = {number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"),
                  number("Height:")};
    return facts;
}

// A modeless window and a modal message box alike: dialogs of the host's top-level
// window, named as the program, centred over it (the frame is 1000 x 700 at 0, 0).
TEST_F(BrowserOnScreenTest, DialogsStandCentredOverTheHostWindowAsItsDialogs)
{
    run_command(*editor_, CommandId::MidiFilter);
    ASSERT_TRUE(state().MidiFilter);
    // The filter dialog is measured first; the editor is then closed and a new plugin is made for
    // the message box.
    DialogFacts filter = dialog_facts(state().MidiFilter->dialog().window()->id());
    plugin_->call(vst::effEditClose);
    plugin_ = std::make_unique<test::HostedPlugin>(&create_plugin);
    editor_ = &open(*plugin_);

    DialogFacts box;
    std::thread answer([&] {
        unsigned long id = wait_for_window("Tonekeeper");
        if (!id) return;
        test::run_command({"sleep", "0.3"});
        box = dialog_facts(id);
        xdotool(id, {"key", "--window", "{id}", "Escape"});
    });
    // ResetFonts brings up a message box titled Tonekeeper, which the thread measures and closes
    // with Escape.
    run_command(*editor_, CommandId::ResetFonts);
    answer.join();

    char owner[32];
    // The frame's id is printed in hex, as xprop reports the transient-for window.
    std::snprintf(owner, sizeof owner, "0x%lx", frame_->id());
    for (const DialogFacts& dialog : {filter, box}) {
        SCOPED_TRACE(dialog.Properties);
        EXPECT_NE(dialog.Properties.find("WM_TRANSIENT_FOR(WINDOW): window id # " + std::string(owner)),
                  std::string::npos);
        EXPECT_NE(dialog.Properties.find("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos);
        EXPECT_NE(dialog.Properties.find("WM_CLASS(STRING) = \"tonekeeper\", \"Tonekeeper\""), std::string::npos);
        ASSERT_GT(dialog.Area.width, 0);
        EXPECT_NEAR(dialog.Area.x + dialog.Area.width / 2, 500, 1);
        EXPECT_NEAR(dialog.Area.y + dialog.Area.height / 2, 350, 1);
    }
}

TEST_F(BrowserOnScreenTest, PolyphonyDialogByKeys)
{
    ui::Image shot;
    // The keys are typed once the dialog shows: three Lefts move the value, then Tab and Return
    // confirm it.
    std::thread typing = type_into("Polyphony Limiter", {"Left", "Left", "Left", "Tab", "Return"}, &shot);
    run_command(*editor_, CommandId::PolyphonyLimiter);
    typing.join();
    EXPECT_EQ(engine().PolyphonyLimiter, 253);
    EXPECT_TRUE(test::matches_golden(shot, "editor/dialogs", "polyphony"));
}

TEST_F(BrowserOnScreenTest, AutomationDialogByKeys)
{
    ui::Image shot;
    std::thread typing = type_into("MIDI Automation...", {"Right", "Tab", "Home", "Tab", "Return"}, &shot);
    run_command(*editor_, CommandId::MidiAutomation);
    typing.join();
    EXPECT_TRUE(test::matches_golden(shot, "editor/dialogs", "automation"));
    EXPECT_EQ(engine().SmoothVolumeController, 21);
    EXPECT_EQ(engine().SmoothCrossfadeController, 0);
}

TEST_F(BrowserOnScreenTest, FontChooserByKeys)
{
    ui::Image shot;
    // Typing 'd' picks a font starting with D, and 14 is typed as the size, which is stored
    // negated as -14.
    std::thread typing = type_into("Font", {"d", "Tab", "type:14", "Return"}, &shot);
    run_command(*editor_, CommandId::FontFirst);
    typing.join();
    EXPECT_TRUE(test::matches_golden(shot, "editor/dialogs", "font_chooser"));
    const FontSetting& dir = state().Settings.DirFont;
    EXPECT_TRUE(dir.Name.starts_with("D")) << dir.Name;
    EXPECT_EQ(dir.Size, -14);
    EXPECT_EQ(dir.Chosen, 1);
}

// A folder of its own name: the dialog shows its path.
TEST_F(BrowserOnScreenTest, OpenDialogLooksAsDrawnAndWalksFoldersByKeys)
{
    namespace fs = std::filesystem;
    // The folder has a fixed name under the temporary directory and is emptied first, so its
    // listing is the same each run.
    const fs::path folder = fs::temp_directory_path() / "tk_open_dialog";
    fs::remove_all(folder);
    fs::create_directories(folder / "Drums");
    test::write_file(folder / "Drums/kick.wav", test::sine_wav(100));
    for (const char* name : {"a.sf2", "b.sfz", "c.txt", "d.spf"}) test::write_text(folder / name, "x");
    ui::Image shot;
    // Down to "Drums/", into it, down to kick.wav and open it.
    std::thread typing =
        type_into("Load instrument", {"Tab", "Down", "Down", "Return", "Down", "Down", "Return"}, &shot);
    state().Settings.LastInstrumentDir = folder.string() + "/";
    run_command(*editor_, CommandId::LoadInstrument);
    typing.join();
    ASSERT_TRUE(engine().Parts[0].Instrument);
    EXPECT_EQ(engine().Parts[0].Instrument->FilePath, (folder / "Drums/kick.wav").string());
    // The recent folders on the left depend on what ran before in the process.
    ui::Image right(shot.width() - 165, shot.height());
    for (int y = 0; y < right.height(); ++y)
        for (int x = 0; x < right.width(); ++x) right.at(x, y) = shot.at(x + 165, y);
    EXPECT_TRUE(test::matches_golden(right, "editor/dialogs", "open_dialog"));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tk::editor
