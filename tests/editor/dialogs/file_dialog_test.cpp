/*
 * Exercises the plugin's native save-file prompt end to end on screen. While the test thread
 * blocks in choose_save_file, a second thread finds the dialog by its title, types a name with
 * xdotool and presses Return. When asked to, it also answers the overwrite question that follows
 * and then cancels the dialog if it is still open.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "editor/browser/browser_fixture.h"
#include "platform/prompts/user_prompts.h"
#include "support/editor_on_screen.h"
#include "support/golden_image.h"

namespace tk::editor {
namespace {

namespace fs = std::filesystem;

class SaveDialogTest : public EditorOnScreenTest {
protected:
    void SetUp() override
    {
        EditorOnScreenTest::SetUp();
        if (IsSkipped()) return;
        plugin_ = std::make_unique<test::HostedPlugin>(&create_plugin);
        open(*plugin_);
        // The folder is named after the current test and wiped first, so files left by an earlier
        // run or by another test never exist here.
        folder_ = fs::path(testing::TempDir()) /
                  ("save_dialog_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        if (plugin_) plugin_->call(vst::effEditClose);
    }

    // Types `typed` and Enter into the save dialog; when the overwrite question comes,
    // answers it with `answer` (and then cancels the save dialog if it stays open).
    std::string save(const std::string& filter, const std::string& typed, std::vector<std::string> answer = {},
                     ui::Image* question = nullptr)
    {
        // The lambda captures locals by reference, which works only because the thread is joined
        // before save returns.
        std::thread driver([&] {
            unsigned long dialog = test::wait_for_window("Save Multi As");
            if (!dialog) return;
            // Gives the freshly found dialog time to be ready for typing before any keys go to it.
            test::run_command({"sleep", "0.3"});
            test::xdotool(dialog, {"type", "--window", "{id}", "--delay", "2", typed});
            test::xdotool(dialog, {"key", "--window", "{id}", "Return"});
            // With no expected question, the Return has ended the dialog and there is nothing more
            // to drive.
            if (answer.empty()) return;
            unsigned long box = test::wait_for_window("Tonekeeper");
            if (!box) return;
            test::run_command({"sleep", "0.3"});
            if (question) *question = test::screenshot(box);
            for (const std::string& key : answer) test::xdotool(box, {"key", "--window", "{id}", key});
            test::run_command({"sleep", "0.3"});
            // If the answer declined the replace, the save dialog is still open, and Escape
            // cancels it so that choose_save_file returns an empty string.
            test::xdotool(dialog, {"key", "--window", "{id}", "Escape"});
        });
        // The plugin instance is reached through the VST effect's object pointer, first as
        // EffectBase and then down to PluginInstance.
        auto& instance = static_cast<PluginInstance&>(*static_cast<vst::EffectBase*>(plugin_->effect->object));
        std::string chosen = instance.prompts().choose_save_file("Save Multi As", folder_.string() + "/", filter);
        driver.join();
        return chosen;
    }

    std::unique_ptr<test::HostedPlugin> plugin_;
    fs::path folder_;
};

// Filters are description|pattern pairs, and the first pair decides the extension added to a bare
// typed name.
constexpr const char* kMultiFilter = "Tonekeeper Multi (*.spf)|*.spf|All Files (*.*)|*.*";

TEST_F(SaveDialogTest, TypedNamesWithoutExtensionGetTheFiltersOwn)
{
    struct Case {
        const char* Filter;
        const char* Typed;
        const char* Saved;
    };
    // A typed name without an extension gets the filter's own, so dusk becomes dusk.color. A name
    // that already has the extension, or one saved under the *.* filter, gets nothing added.
    for (const Case& c :
         {Case{kMultiFilter, "layer test", "layer test.spf"}, Case{"Color Set (*.color)|*.color", "dusk", "dusk.color"},
          Case{"Tonekeeper Bank (*.bank)|*.bank", "piano", "piano.bank"}, Case{kMultiFilter, "song.spf", "song.spf"},
          Case{"All Files (*.*)|*.*", "notes", "notes"}}) {
        SCOPED_TRACE(c.Typed);
        EXPECT_EQ(save(c.Filter, c.Typed), (folder_ / c.Saved).string());
    }
}

TEST_F(SaveDialogTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysYes)
{
    test::write_text(folder_ / "old.spf", "kept");
    ui::Image question;
    EXPECT_EQ(save(kMultiFilter, "old", {"Tab", "Return"}, &question), "");  // No, then the dialog is cancelled
    EXPECT_TRUE(test::matches_golden(question, "editor/dialogs", "replace_question"));
    // Return alone takes the question's default button, which replaces the file, so the full path
    // comes back.
    EXPECT_EQ(save(kMultiFilter, "old", {"Return"}), (folder_ / "old.spf").string());
}

}  // namespace
}  // namespace tk::editor
