/*
 * Draws the whole editor with the fixture library as the browser root, a folder and a font
 * expanded and the cursor on a row, then crops the browser rectangle out of the canvas and
 * compares it with a golden image. It then checks browser_row_at against browser_geometry: a point
 * in the list gives its row, and a point in the sizes column or past the last row gives -1.
 */
#include "editor/browser/browser_drawing.h"

#include <gtest/gtest.h>

#include "editor/browser/browser_fixture.h"
#include "editor/window/editor_drawing.h"
#include "editor/window/editor_state.h"
#include "plugin/plugin_instance.h"
#include "support/golden_image.h"
#include "support/hosted_plugin.h"

namespace tk::editor {
namespace {

class BrowserDrawingTest : public testing::Test {
protected:
    // Each test starts from an empty settings folder, so saved settings cannot change the layout
    // or the root.
    void SetUp() override { test::use_empty_settings_folder(); }

    test::BrowserLibrary library;
};

TEST_F(BrowserDrawingTest, ListWithFoldersFilesPresetsCursorAndBackgroundLines)
{
    test::HostedPlugin host(&create_plugin);
    EditorState state(static_cast<PluginInstance&>(*static_cast<vst::EffectBase*>(host.effect->object)));
    state.compute_layout();
    set_root(state.Browser, state.Settings, library.root());
    BrowserFilter filter = browser_filter(state.Settings);
    expand_item(state.Browser.Items, 2, state.Settings.BrowserRootDir, filter);  // Strings
    expand_item(state.Browser.Items, 8, state.Settings.BrowserRootDir, filter);  // My Piano.sf2
    state.Browser.Cursor = 9;
    state.KeyFocus = Focus::Browser;
    ui::Canvas canvas(state.Size.Width, state.Size.Height);
    draw_editor(state, canvas, Redraw::Everything);
    const ui::Rect& b = state.Layout.Browser;
    ui::Image browser(b.width, b.height);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) browser.at(x, y) = canvas.image().at(b.x + x, b.y + y);
    EXPECT_TRUE(test::matches_golden(browser, "editor/browser", "browser_list"));

    // A click selects the row under it; the sizes column and rows past the end do not.
    BrowserGeometry g = browser_geometry(state);
    EXPECT_EQ(browser_row_at(state, g.List.x + 20, g.List.y + 3 * g.RowHeight + 1), 3);
    EXPECT_EQ(browser_row_at(state, g.Frame.right() - 40, g.List.y + 1), -1);
    // The list holds 20 lines here (16 at the root, 2 under Strings and 2 presets), so row 40 is
    // past the end.
    EXPECT_EQ(browser_row_at(state, g.List.x + 20, g.List.y + 40 * g.RowHeight), -1);
}

}  // namespace
}  // namespace tk::editor
