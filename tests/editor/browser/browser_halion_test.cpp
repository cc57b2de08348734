/*
 * Writes an upper-case .FXB file and an .fxp file, checks that scan_folder lists both with the
 * "HAL " tag, that each is loadable and that neither expands, and that turning off filter 5 hides
 * both.
 */
#include <gtest/gtest.h>

#include <string>

#include "editor/browser/browser_items.h"
#include "loading/audio/audio_fixture_writer.h"

namespace tk::editor {
namespace {

// Halion banks have no preset lister: they are listed like programs and load whole.
TEST(BrowserHalion, ProgramsAndBanksAreListedAsHalionFilesThatDoNotOpen)
{
    test::AudioScratchDir dir("browser_halion");
    test::write_file(dir / "Keys.FXB", {'b'});
    test::write_file(dir / "Pad.fxp", {'p'});
    const std::string root = dir.path().string() + "/";
    BrowserItems items = scan_folder(root, 1, {});
    ASSERT_EQ(items.size(), 2u);
    for (int line = 0; line < 2; ++line) {
        const BrowserItem& item = items[static_cast<std::size_t>(line)];
        EXPECT_EQ(item.Tag, "HAL ") << item.Name;
        EXPECT_TRUE(is_loadable(item, false));
        EXPECT_FALSE(expand_item(items, line, root, {}));
    }
    // Only entry 5 of the first twelve filters is zero; the rest are on.
    const int halionOff[32] = {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1};
    EXPECT_TRUE(scan_folder(root, 1, {halionOff}).empty());
}

}  // namespace
}  // namespace tk::editor
