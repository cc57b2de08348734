/*
 * Drives the colour dialog on screen through a hosted plugin's editor, checking its effect on the
 * shared skin and the stored global settings. The fixture hosts the plugin, opens its editor,
 * builds a ColourDialog on it and shows the dialog's window. Each test then sends real key presses
 * with xdotool, calls the dialog's randomise or store directly, or compares a screenshot with a
 * golden image. The skin's colour adjustment belongs to the whole process, so TearDown restores
 * the identity adjustment before the dialog and editor go away.
 */
#include "editor/dialogs/colour_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor/skin/skin.h"
#include "persistence/multi_document.h"
#include "plugin/module_resources.h"
#include "support/editor_on_screen.h"
#include "support/golden_image.h"
#include "support/recording_prompts.h"

namespace tk::editor {
namespace {

using test::xdotool;

class ColourDialogTest : public EditorOnScreenTest {
protected:
    void SetUp() override
    {
        EditorOnScreenTest::SetUp();
        // A skipped base fixture leaves nothing to open, so the rest of the setup is skipped too,
        // and TearDown copes with the null members this leaves.
        if (IsSkipped()) return;
        plugin_ = std::make_unique<test::HostedPlugin>(&create_plugin);
        editor_ = &open(*plugin_);
        colours_ = std::make_unique<ColourDialog>(*editor_);
        ASSERT_TRUE(colours_->dialog().show());
        extra_ = colours_->dialog().window();
        // Lets the dialog's window appear and settle before any test sends it keys or takes a
        // screenshot.
        pump(*plugin_, 100);
    }
    void TearDown() override
    {
        if (editor_) apply_colour_adjustment(*editor_, {});  // the skin is the process's
        colours_.reset();
        extra_ = nullptr;
        if (plugin_) plugin_->call(vst::effEditClose);
    }
    // Prefixes the key, --window and {id} arguments of an xdotool key command, hands them over
    // with the dialog's window id, then pumps so the change has landed before the caller checks
    // it.
    bool keys(std::vector<std::string> names)
    {
        names.insert(names.begin(), {"key", "--window", "{id}"});
        bool sent = xdotool(colours_->dialog().window()->id(), names);
        pump(*plugin_, 100);
        return sent;
    }
    const GlobalSettings& globals() { return editor_->state().Plugin.module().globals(); }

    std::unique_ptr<test::HostedPlugin> plugin_;
    EditorWindow* editor_ = nullptr;
    std::unique_ptr<ColourDialog> colours_;
};

TEST_F(ColourDialogTest, LooksAsDrawn)
{
    EXPECT_TRUE(
        test::matches_golden(test::screenshot(colours_->dialog().window()->id()), "editor/dialogs", "colour_dialog"));
}

TEST_F(ColourDialogTest, TrackBarKeysRecolourEveryEditorAndStoreTheSetting)
{
    ui::Image before = editor_->back_buffer().image();
    ASSERT_TRUE(keys({"Right", "Right", "Right"}));  // the hue bar has the focus first
    // Each Right press moves the hue by one, so three presses give 3.
    EXPECT_EQ(Skin::shared().adjustment().Hue, 3.0f);
    EXPECT_EQ(globals().ColorHue, 3.0f);
    EXPECT_NE(editor_->back_buffer().image(), before);
    ASSERT_TRUE(keys({"Tab", "Prior"}));  // saturation, one tick up
    // Page Up moves by a larger step than the arrows, which takes saturation to 32.
    EXPECT_EQ(globals().ColorSaturation, 32.0f);

    // Tab on to Reset and press it from the keyboard.
    ASSERT_TRUE(keys({"Tab", "Tab", "Tab", "Return"}));
    // Reset brings back the identity adjustment, so the editor redraws exactly as it did before
    // the keys.
    EXPECT_TRUE(Skin::shared().adjustment().is_identity());
    EXPECT_EQ(editor_->back_buffer().image(), before);
}

TEST_F(ColourDialogTest, RandomDrawsEachValueFromItsRange)
{
    // The same seed is set here and again before randomise, so both read one sequence. The four
    // draws must stay in the order randomise makes them, giving hue in -180..179, saturation
    // -255..254, luminance -64..63 and lightness -128..127.
    std::srand(7);
    int hue = std::rand() % 360 - 180;
    int saturation = std::rand() % 510 - 255;
    int luminance = std::rand() % 128 - 64;
    int lightness = std::rand() % 256 - 128;
    std::srand(7);
    colours_->randomise();
    EXPECT_EQ(Skin::shared().adjustment(), (ColourAdjustment{static_cast<float>(hue), static_cast<float>(saturation),
                                                             static_cast<float>(luminance), lightness}));
}

TEST_F(ColourDialogTest, StoreWritesAColourFileThatJoinsTheSchemes)
{
    std::filesystem::path folder =
        std::filesystem::path(editor_->state().Plugin.module().document().ModulePath).parent_path();
    auto prompts = std::make_unique<test::RecordingPrompts>();
    std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "tonekeeper_dusk";
    prompts->SaveFile = file.string();
    editor_->state().Plugin.set_prompts(std::move(prompts));
    apply_colour_adjustment(*editor_, {-20, 98, 0, 0});
    // The dialog is rebuilt after the adjustment, so it is created with these values already in
    // place.
    colours_ = std::make_unique<ColourDialog>(*editor_);
    colours_->store();
    std::ifstream in(file.string() + ".color", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The chosen name gets .color appended, and each value is written as a name=value line ending
    // in CR LF.
    EXPECT_EQ(text.str(), "color.Hue=-20\r\ncolor.Saturation=98\r\ncolor.Luminance=0\r\ncolor.Lightness=0\r\n");
}

TEST_F(ColourDialogTest, StoreThatCannotWriteSaysWhyAndWritesNothing)
{
    std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "no_such_folder" / "dusk";
    auto owned = std::make_unique<test::RecordingPrompts>();
    test::RecordingPrompts& prompts = *owned;
    prompts.SaveFile = file.string();
    editor_->state().Plugin.set_prompts(std::move(owned));
    colours_->store();
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0], "Tonekeeper: Can't store the color set.\ncannot create " + file.string() +
                                       ".color: No such file or directory");
    // A failed store must not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

}  // namespace
}  // namespace tk::editor
