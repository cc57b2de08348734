/*
 * Draws the whole editor off screen and compares it with golden images. It checks the about view
 * pixel for pixel against a composition built here by hand. It also checks that the shared skin's
 * adjustment lasts while any plug-in is alive, and the texts and widths of the memory and progress
 * counters. drawn() builds an EditorState on a freshly hosted plug-in, sets its size and about
 * flag, computes the layout, and draws everything.
 */
#include "editor/window/editor_drawing.h"

#include <gtest/gtest.h>

#include "editor/skin/skin.h"
#include "editor/window/editor_fonts.h"
#include "editor/window/editor_state.h"
#include "platform/build_info.h"
#include "editor/window/editor_window.h"
#include "plugin/plugin_instance.h"
#include "support/golden_image.h"
#include "support/hosted_plugin.h"
#include "support/project_version.h"

namespace tk::editor {
namespace {

PluginInstance& instance_of(test::HostedPlugin& host)
{
    // The effect's object holds the instance as an EffectBase, so it is cast to that first and
    // then down to PluginInstance.
    return static_cast<PluginInstance&>(*static_cast<vst::EffectBase*>(host.effect->object));
}

class EditorDrawingTest : public testing::Test {
protected:
    // An empty settings folder keeps stored sizes or colours out of the drawings.
    void SetUp() override { test::use_empty_settings_folder(); }

    ui::Image drawn(EditorSize size, bool about = false)
    {
        test::HostedPlugin host(&create_plugin);
        EditorState state(instance_of(host));
        state.Size = size;
        state.AboutShown = about;
        // The layout is computed after Size and AboutShown are set, since draw_editor draws from
        // it.
        state.compute_layout();
        ui::Canvas canvas(size.Width, size.Height);
        draw_editor(state, canvas, Redraw::Everything);
        return canvas.image();
    }
};

TEST_F(EditorDrawingTest, WholeEditorAtTheDefaultSize)
{
    EXPECT_TRUE(test::matches_golden(drawn(kDefaultSize), "editor/window", "editor_default"));
}

TEST_F(EditorDrawingTest, WholeEditorAtTheMinimumSizeHidesTheKeyboard)
{
    EXPECT_TRUE(test::matches_golden(drawn(kMinimumSize), "editor/window", "editor_minimum"));
}

TEST_F(EditorDrawingTest, AboutViewShowsTheVersionOfTheBuildFileAndTheBuildDate)
{
    ui::Canvas expected(kDefaultSize.Width, kDefaultSize.Height);
    expected.blit(drawn(kDefaultSize), {0, 0, kDefaultSize.Width, kDefaultSize.Height}, 0, 0);
    const ui::Image& about = Skin::shared().bitmap(401);
    // The about bitmap is centred on the editor, and the version line is drawn 12 pixels in and 22
    // pixels above the bitmap's bottom edge.
    const int x = (kDefaultSize.Width - about.width()) / 2, y = (kDefaultSize.Height - about.height()) / 2;
    expected.blit(about, about.bounds(), x, y);
    editor_font(EditorFont::TahomaBold11)
        .draw(expected, x + 12, y + about.height() - 22,
              "Version " + test::project_version() + "   Build " + platform::build_date(),
              Skin::shared().colour(SkinColour::StatusText));
    EXPECT_TRUE(drawn(kDefaultSize, true) == expected.image());
}

TEST_F(EditorDrawingTest, LastPlugInGivesTheSharedSkinBack)
{
    register_editor();
    auto first = std::make_unique<test::HostedPlugin>(&create_plugin);
    auto second = std::make_unique<test::HostedPlugin>(&create_plugin);
    Skin::shared().adjust({40, 0, 0, 0});
    // One plug-in is still alive, so the adjustment stays.
    first.reset();
    EXPECT_EQ(Skin::shared().adjustment(), (ColourAdjustment{40, 0, 0, 0}));  // still in use
    second.reset();
    EXPECT_TRUE(Skin::shared().adjustment().is_identity());  // decoded afresh
}

TEST(EditorCountersTest, MemoryTextAndProgressWidth)
{
    EXPECT_EQ(memory_text(0, false), "0.0 MB");
    // 943718 bytes is just under 0.9 of 1048576, so the tenths read 8, not 9.
    EXPECT_EQ(memory_text(1048576 + 943718, false), "1.8 MB");  // tenths are cut, not rounded
    EXPECT_EQ(memory_text(123456789, true), "123456789 B");
    EXPECT_EQ(progress_width(0), 13);
    // The width runs from 13 to 119: 13 + 106 × 500 / 1000 = 66, and values above 1000 stop at
    // 119.
    EXPECT_EQ(progress_width(500), 66);
    EXPECT_EQ(progress_width(1000), 119);
    EXPECT_EQ(progress_width(5000), 119);
}

}  // namespace
}  // namespace tk::editor
