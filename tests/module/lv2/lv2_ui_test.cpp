/*
 * Runs the bundle's editor UI as an LV2 host would, under a shared Xvfb session. EditorUi
 * instantiates the UI from the plug-in's UI descriptor with three features: the host frame window
 * as parent, instance access to the plug-in handle, and a resize feature that records every size
 * the UI requests. Tests drive the UI through idle calls that also serve the frame's events,
 * through X tools for clicks and screenshots, and through the UI's resize interface. The fixture
 * skips when the X session or tools are missing, and points the config directory at a scratch
 * folder for each test.
 */
#include <lv2/instance-access/instance-access.h>

#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "loading/audio/audio_fixture_writer.h"
#include "lv2_test_host.h"
#include "platform/ui/window.h"
#include "support/golden_image.h"
#include "support/x_session.h"

// The editor as an LV2 host shows it: an X11 UI in the host's frame window, reaching its
// plug-in through instance access.
namespace tk {
namespace {

namespace fs = std::filesystem;

class FrameHandler : public ui::WindowHandler {
public:
    // The frame only serves as the parent window, so it paints nothing.
    void on_paint(const ui::Rect&) override {}
};

// One UI of `plugin` in `frame`, through the bundle's UI descriptor with the features a
// host offers; the sizes it asked the frame for.
class EditorUi {
public:
    EditorUi(test::Lv2Instance& plugin, ui::ChildWindow& frame) : descriptor_(plugin.ui_descriptor())
    {
        // Each size the UI asks for is recorded for the tests to compare; 0 is returned as
        // success.
        resize_ = {this, [](LV2UI_Feature_Handle self, int width, int height) {
                       static_cast<EditorUi*>(self)->Sizes.emplace_back(width, height);
                       return 0;
                   }};
        // The frame's X window id is passed as the parent pointer.
        const LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(frame.id())};
        const LV2_Feature instance{LV2_INSTANCE_ACCESS_URI, plugin.handle_};
        const LV2_Feature resize{LV2_UI__resize, &resize_};
        const LV2_Feature* features[] = {&parent, &instance, &resize, nullptr};
        // Without a UI descriptor, handle_ stays null and operator bool reports false.
        if (descriptor_)
            handle_ = descriptor_->instantiate(descriptor_, test::kStereoUri, test::built_bundle().c_str(), nullptr,
                                               nullptr, &widget_, features);
    }
    ~EditorUi()
    {
        if (handle_) descriptor_->cleanup(handle_);
    }
    EditorUi(const EditorUi&) = delete;
    EditorUi& operator=(const EditorUi&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    // The widget carries the editor's X window id.
    unsigned long window() const { return reinterpret_cast<unsigned long>(widget_); }
    // The host's idle calls for `milliseconds`, serving the frame between them.
    void idle_for(ui::ChildWindow& frame, int milliseconds)
    {
        // The idle interface is optional; without it, the loop only serves frame events until the
        // time is up.
        const auto* idle = static_cast<const LV2UI_Idle_Interface*>(descriptor_->extension_data(LV2_UI__idleInterface));
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            frame.wait_events(5);
            if (idle) idle->idle(handle_);
        }
    }

    // The host resized its frame to this size and tells the UI through its resize interface.
    void host_resized(ui::ChildWindow& frame, int width, int height)
    {
        frame.resize(width, height);
        const auto* resize = static_cast<const LV2UI_Resize*>(descriptor_->extension_data(LV2_UI__resize));
        // ASSERT in a void helper returns from this helper only, and the test continues.
        ASSERT_NE(resize, nullptr);
        resize->ui_resize(handle_, width, height);
    }

    std::vector<std::pair<int, int>> Sizes;

private:
    const LV2UI_Descriptor* descriptor_;
    LV2UI_Handle handle_ = nullptr;
    LV2UI_Widget widget_ = nullptr;
    LV2UI_Resize resize_{};
};

class Lv2EditorOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::XvfbSession& xvfb = test::XvfbSession::shared();
        if (!xvfb.running()) GTEST_SKIP() << xvfb.why_not();
        for (const char* tool : {"xdotool", "import", "xwininfo"})
            if (!test::has_program(tool)) GTEST_SKIP() << tool << " is not installed (xdotool, imagemagick, x11-utils)";
        fs::create_directories(dir / "config");
        ::setenv("TONEKEEPER_CONFIG_DIR", (dir / "config").c_str(), 1);
        // A 1000 by 700 frame, bigger than the editor's default size.
        frame_ = ui::ChildWindow::create(0, 1000, 700, frameHandler_, "Host frame");
        ASSERT_TRUE(frame_);
    }
    void TearDown() override { ::unsetenv("TONEKEEPER_CONFIG_DIR"); }

    test::AudioScratchDir dir{"lv2_editor"};
    FrameHandler frameHandler_;
    std::unique_ptr<ui::ChildWindow> frame_;
};

TEST_F(Lv2EditorOnScreen, ShowsTheVstEditorAndAClickOnAKeySounds)
{
    // Counted before any editor exists so the test can check at the end that none is left.
    const int windowsBefore = test::window_count();
    test::Lv2Instance plugin(test::kStereoUri);
    ASSERT_TRUE(plugin);
    {
        EditorUi editor(plugin, *frame_);
        ASSERT_TRUE(editor);
        // The editor asks exactly once, for 900 by 540.
        EXPECT_EQ(editor.Sizes, (std::vector<std::pair<int, int>>{{900, 540}})) << "the frame fits the editor";
        // A temporary second UI on the same plug-in must fail to instantiate.
        EXPECT_FALSE(EditorUi(plugin, *frame_)) << "one editor per plug-in";
        editor.idle_for(*frame_, 150);
        EXPECT_TRUE(test::matches_golden(test::screenshot(editor.window()), "editor/window", "editor_default"));

        // The tone is a square wave of ±0.5 with a 100-frame period, looped from frame 100 to the
        // last frame.
        const int frames = 44100;
        test::write_file(
            dir / "tone.wav",
            test::AudioFileBytes::wav()
                .chunk("fmt ", test::wav_fmt(1, 1, 44100, 16))
                .chunk("smpl", test::wav_smpl(1, 100, frames - 1))
                .chunk("data", test::pcm16_le(frames, 1, [](int f, int) { return (f % 100) < 50 ? 0.5 : -0.5; }))
                .finish());
        ASSERT_EQ(plugin.restore(
                      plugin.state_with_multi("*PART1 {\r\n\t*FilePath " + (dir / "tone.wav").string() + "\r\n}\r\n")),
                  LV2_STATE_SUCCESS);
        // No key is down yet, so the part stays silent.
        EXPECT_EQ(test::energy(plugin.render(4096, 1024)[0]), 0.0);
        // Presses the mouse at 250, 475 in the editor and holds it, so the note keeps sounding
        // through the render below.
        ASSERT_TRUE(test::xdotool(editor.window(), {"mousemove", "--window", "{id}", "250", "475", "mousedown", "1"}));
        editor.idle_for(*frame_, 200);
        // The idle calls let the UI handle the press before the plug-in renders.
        EXPECT_GT(test::energy(plugin.render(4096, 1024)[0]), 1.0) << "the key sounds";
        ASSERT_TRUE(test::xdotool(editor.window(), {"mouseup", "1"}));
        editor.idle_for(*frame_, 50);
    }
    // Once the first editor's scope has ended, a new UI on the same plug-in instantiates again.
    EXPECT_TRUE(EditorUi(plugin, *frame_)) << "open again once closed";
    frame_->wait_events(50);
    EXPECT_EQ(test::window_count(), windowsBefore) << "no editor window is left";
}

// The host resizes its frame: the editor fills it, down to its smallest size, and asks the
// host for that size when the frame is smaller.
TEST_F(Lv2EditorOnScreen, TheEditorFollowsAResizeDrivenByTheHost)
{
    test::Lv2Instance plugin(test::kStereoUri);
    ASSERT_TRUE(plugin);
    EditorUi editor(plugin, *frame_);
    ASSERT_TRUE(editor);
    editor.idle_for(*frame_, 50);
    struct Case {
        int FrameWidth, FrameHeight, Width, Height;
    };
    // A 500 by 300 frame is below the smallest size, so the editor stays 822 by 390 and requests
    // that size.
    for (const Case c : {Case{960, 600, 960, 600}, Case{1000, 700, 1000, 700}, Case{500, 300, 822, 390}}) {
        editor.Sizes.clear();
        editor.host_resized(*frame_, c.FrameWidth, c.FrameHeight);
        editor.idle_for(*frame_, 100);
        const ui::Image shown = test::screenshot(editor.window());
        EXPECT_EQ(shown.width(), c.Width) << c.FrameWidth << " x " << c.FrameHeight;
        EXPECT_EQ(shown.height(), c.Height) << c.FrameWidth << " x " << c.FrameHeight;
        EXPECT_EQ(editor.Sizes, (std::vector<std::pair<int, int>>{{c.Width, c.Height}})) << "the host is told";
    }
}

TEST_F(Lv2EditorOnScreen, EditorsOfTwoInstancesOpenAtOnce)
{
    test::Lv2Instance first(test::kStereoUri), second(test::kMultiUri);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EditorUi a(first, *frame_), b(second, *frame_);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    // Each instance gets its own editor window.
    EXPECT_NE(a.window(), b.window());
    a.idle_for(*frame_, 50);
    b.idle_for(*frame_, 50);
}

}  // namespace
}  // namespace tk
