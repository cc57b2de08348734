/*
 * Opens real editor windows for hosted plug-ins and drives them with xdotool input and VST editor
 * opcodes. Each test opens editors through the fixture's open() and pumps the plug-in until the
 * editor state shows the expected result. Each editor is closed with effEditClose. Screenshots are
 * compared with the same golden image the off-screen drawing test checks, so drawing in a window
 * and drawing on a canvas must agree.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "editor/window/editor_window.h"
#include "editor/window/open_editors.h"
#include "plugin/plugin_instance.h"
#include "support/editor_on_screen.h"
#include "support/golden_image.h"
#include "support/hosted_plugin.h"
#include "support/x_session.h"

namespace tk::editor {
namespace {

using test::xdotool;

TEST_F(EditorOnScreenTest, ScreenshotShowsTheEditorAsDrawn)
{
    test::HostedPlugin plugin(&create_plugin);
    EditorWindow& editor = open(plugin);
    ASSERT_NE(editor.window(), nullptr);
    EXPECT_TRUE(test::matches_golden(test::screenshot(editor.window()->id()), "editor/window", "editor_default"));
    plugin.call(vst::effEditClose);
}

// A host may hand over the id of a window it has destroyed, or none at all.
TEST_F(EditorOnScreenTest, ParentThatDoesNotExistFailsTheOpenAndTheEditorStaysUsable)
{
    test::HostedPlugin plugin(&create_plugin);
    auto* missing = reinterpret_cast<void*>(std::uintptr_t{0x1ffffff0});  // the last client's range, never given out
    // The open fails with 0 and leaves no window, yet idle and close still run on the unopened
    // editor, and a later open works normally.
    EXPECT_EQ(plugin.call(vst::effEditOpen, 0, 0, missing), 0);
    EXPECT_EQ(editor_of(plugin).window(), nullptr);
    plugin.call(vst::effEditIdle);
    plugin.call(vst::effEditClose);

    EditorWindow& editor = open(plugin);
    ASSERT_NE(editor.window(), nullptr);
    EXPECT_TRUE(test::matches_golden(test::screenshot(editor.window()->id()), "editor/window", "editor_default"));
    plugin.call(vst::effEditClose);
}

TEST_F(EditorOnScreenTest, ClicksAndKeysReachTheirHandlers)
{
    test::HostedPlugin plugin(&create_plugin);
    EditorWindow& editor = open(plugin);
    EditorState& state = editor.state();
    unsigned long id = editor.window()->id();

    // The click at 470, 82 selects page 2 before the rows are clicked.
    ASSERT_TRUE(xdotool(id, {"mousemove", "--window", "{id}", "470", "82", "click", "1"}));
    EXPECT_TRUE(pump_until(plugin, [&] { return state.Page == 2; }));
    ASSERT_TRUE(xdotool(id, {"mousemove", "--window", "{id}", "200", "75", "click", "1"}));  // row 0
    ASSERT_TRUE(xdotool(id, {"mousemove", "--window", "{id}", "200", "150", "click", "1"}));
    EXPECT_TRUE(pump_until(plugin, [&] { return state.CurrentPart == 4; }));
    // Two Down keys move from part 4 to part 6.
    ASSERT_TRUE(xdotool(id, {"key", "--window", "{id}", "Down", "Down"}));
    EXPECT_TRUE(pump_until(plugin, [&] { return state.CurrentPart == 6; }));
    ASSERT_TRUE(xdotool(id, {"key", "--window", "{id}", "Tab"}));
    EXPECT_TRUE(pump_until(plugin, [&] { return state.KeyFocus == Focus::Browser; }));
    EXPECT_EQ(state.KeySource, InputSource::Window);

    // The host now sends the same keys: the first is dropped, as the window had it.
    EXPECT_EQ(plugin.call(vst::effEditKeyDown, 0, vst::VKEY_TAB), 0);
    // The second host Tab is handled and moves the focus back to the part panel.
    EXPECT_EQ(plugin.call(vst::effEditKeyDown, 0, vst::VKEY_TAB), 1);
    EXPECT_EQ(state.KeyFocus, Focus::PartPanel);
    plugin.call(vst::effEditClose);
}

TEST_F(EditorOnScreenTest, DraggingTheGripResizesInGridStepsAndAsksTheHost)
{
    test::HostedPlugin plugin(&create_plugin);
    EditorWindow& editor = open(plugin);
    unsigned long id = editor.window()->id();
    // The press grabs the resize grip; the moves and release drag it 31 pixels right and 20 down.
    ASSERT_TRUE(xdotool(id, {"mousemove", "--window", "{id}", "895", "535", "mousedown", "1"}));
    pump(plugin, 100);
    ASSERT_TRUE(xdotool(id, {"mousemove", "--window", "{id}", "926", "555"}));
    pump(plugin, 100);
    ASSERT_TRUE(xdotool(id, {"mouseup", "1"}));
    // 900 + 31 and 24 + (540 - 24 + 20), each down to a multiple of 6.
    EXPECT_TRUE(pump_until(plugin, [&] { return editor.state().Size == EditorSize{930, 558}; }));
    ASSERT_FALSE(test::test_host().SizeRequests.empty());
    EXPECT_EQ(test::test_host().SizeRequests.back(), (std::pair{930, 558}));
    // The window, the host's size request and effEditGetRect must all report the new size.
    EXPECT_EQ(editor.window()->width(), 930);
    EXPECT_EQ(editor.window()->height(), 558);
    vst::ERect* rect = nullptr;
    plugin.call(vst::effEditGetRect, 0, 0, &rect);
    EXPECT_EQ(rect->right, 930);
    plugin.call(vst::effEditClose);
}

TEST_F(EditorOnScreenTest, MenuSizesAreFittedToTheScreen)
{
    test::HostedPlugin plugin(&create_plugin);
    EditorWindow& editor = open(plugin);
    // The 1600 × 1200 request below is larger than this screen, so it is cut to 1236 × 942, and
    // the width is stored in the settings.
    ASSERT_EQ(editor.window()->screen().width, 1280);  // the virtual display's size
    editor.choose_size({1600, 1200});
    EXPECT_EQ(editor.state().Size, (EditorSize{1236, 942}));
    EXPECT_EQ(test::test_host().SizeRequests.back(), (std::pair{1236, 942}));
    EXPECT_EQ(editor.state().Settings.EditorWidth, 1236);
    editor.choose_size(kMinimumSize);
    // The minimum size makes the window 822 pixels wide.
    EXPECT_EQ(editor.window()->width(), 822);
    plugin.call(vst::effEditClose);
}

TEST_F(EditorOnScreenTest, ColourSchemeRecoloursEveryOpenEditorAndIsStored)
{
    test::HostedPlugin first(&create_plugin);
    test::HostedPlugin second(&create_plugin);
    EditorWindow& a = open(first);
    EditorWindow& b = open(second);
    ui::Image before = b.back_buffer().image();
    // Adjusting through editor a changes editor b's back buffer and stores the hue in the module
    // globals; the all-zero adjustment gives b its image back exactly.
    apply_colour_adjustment(a, {-169, -204, 28, -8});
    EXPECT_NE(b.back_buffer().image(), before);
    EXPECT_EQ(b.state().Plugin.module().globals().ColorHue, -169.0f);
    apply_colour_adjustment(a, {});
    EXPECT_EQ(b.back_buffer().image(), before);
    first.call(vst::effEditClose);
    second.call(vst::effEditClose);
}

TEST_F(EditorOnScreenTest, HeldButtonRepeatsUntilItsEndOrTheRelease)
{
    test::HostedPlugin plugin(&create_plugin);
    EditorWindow& editor = open(plugin);
    int steps = 0;
    // The repeat calls its callback until it returns false, so the third call ends it at steps 3,
    // and later pumping adds none.
    editor.start_repeat([&] { return ++steps < 3; });
    EXPECT_TRUE(pump_until(plugin, [&] { return steps == 3; }));
    pump(plugin, 200);
    EXPECT_EQ(steps, 3);  // the end was reached

    // A press where no button is, held while the repeat runs, then released.
    ASSERT_TRUE(xdotool(editor.window()->id(), {"mousemove", "--window", "{id}", "720", "20", "mousedown", "1"}));
    pump(plugin, 100);
    steps = 0;
    // This callback never returns false, so only the mouse release can stop the repeat, and steps
    // must not grow after it.
    editor.start_repeat([&] { return ++steps > 0; });
    EXPECT_TRUE(pump_until(plugin, [&] { return steps > 0; }));
    ASSERT_TRUE(xdotool(editor.window()->id(), {"mouseup", "1"}));
    pump(plugin, 100);
    int atRelease = steps;
    pump(plugin, 200);
    EXPECT_EQ(steps, atRelease);
    plugin.call(vst::effEditClose);
}

TEST_F(EditorOnScreenTest, ClosingAndReopeningLeavesNoWindowBehind)
{
    test::HostedPlugin plugin(&create_plugin);
    int before = test::window_count();
    // Twenty open-close rounds must leave exactly as many X windows as before.
    for (int i = 0; i < 20; ++i) {
        open(plugin);
        EXPECT_EQ(open_editor_count(), 1);
        plugin.call(vst::effEditClose);
        EXPECT_EQ(open_editor_count(), 0);
    }
    pump(plugin, 100);
    EXPECT_EQ(test::window_count(), before);
}

TEST_F(EditorOnScreenTest, EditorsOfTwoInstancesOpenAtOnce)
{
    test::HostedPlugin first(&create_plugin);
    test::HostedPlugin second(&create_plugin);
    EditorWindow& a = open(first);
    EditorWindow& b = open(second);
    EXPECT_EQ(open_editor_count(), 2);
    ASSERT_NE(a.window()->id(), b.window()->id());
    // Both lie at the frame's origin; the second is on top and takes the click.
    ASSERT_TRUE(xdotool(b.window()->id(), {"mousemove", "--window", "{id}", "410", "64", "click", "1"}));
    // Setting page 1 after queuing the click lets the pump wait for the click to set page 0.
    b.state().Page = 1;
    EXPECT_TRUE(pump_until(second, [&] { return b.state().Page == 0; }));
    first.call(vst::effEditIdle);
    // The first editor's page is untouched by the click on the second.
    EXPECT_EQ(a.state().Page, 0);
    first.call(vst::effEditClose);
    second.call(vst::effEditClose);
}

}  // namespace
}  // namespace tk::editor
