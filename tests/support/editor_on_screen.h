#pragma once

// A test host's frame window on the virtual display, with editors opened in it through
// the plug-in interface.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/window/editor_window.h"
#include "plugin/plugin_instance.h"
#include "support/hosted_plugin.h"
#include "support/x_session.h"

namespace tk::test {

// The id of the top-level window titled `title`, once it shows (0 after 5 seconds).
inline unsigned long wait_for_window(const std::string& title)
{
    test::CommandResult found =
        test::run_command({"timeout", "5", "xdotool", "search", "--sync", "--name", "^" + title + "$"});
    return found.ExitCode == 0 ? std::stoul(found.text()) : 0;
}

// Types into the dialog titled `title` once it shows, from another thread: the dialog
// runs modally in the test's own thread.
inline std::thread type_into(const std::string& title, std::vector<std::string> keys, ui::Image* shot = nullptr)
{
    return std::thread([title, keys = std::move(keys), shot] {
        unsigned long id = wait_for_window(title);
        if (!id) return;
        test::run_command({"sleep", "0.3"});
        if (shot) *shot = test::screenshot(id);
        for (const std::string& key : keys) {
            if (key.starts_with("type:"))
                xdotool(id, {"type", "--window", "{id}", "--delay", "2", key.substr(5)});
            else
                xdotool(id, {"key", "--window", "{id}", key});
        }
    });
}

}  // namespace tk::test

namespace tk::editor {

class FrameHandler : public ui::WindowHandler {
public:
    void on_paint(const ui::Rect&) override {}
};

// Our test host's frame window, and editors of plug-ins opened in it through the
// plug-in interface, as a host does.
class EditorOnScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        test::XvfbSession& xvfb = test::XvfbSession::shared();
        if (!xvfb.running()) GTEST_SKIP() << xvfb.why_not();
        for (const char* tool : {"xdotool", "import", "xwininfo"})
            if (!test::has_program(tool)) GTEST_SKIP() << tool << " is not installed (xdotool, imagemagick, x11-utils)";
        test::use_empty_settings_folder();
        test::test_host().SizeRequests.clear();
        register_editor();
        frame_ = ui::ChildWindow::create(0, 1000, 700, frameHandler_, "Host frame");
        ASSERT_TRUE(frame_);
    }

    static EditorWindow& editor_of(test::HostedPlugin& plugin)
    {
        auto& instance = static_cast<PluginInstance&>(*static_cast<vst::EffectBase*>(plugin.effect->object));
        return dynamic_cast<EditorWindow&>(*instance.editor());
    }

    EditorWindow& open(test::HostedPlugin& plugin)
    {
        vst::ERect* rect = nullptr;
        EXPECT_EQ(plugin.call(vst::effEditGetRect, 0, 0, &rect), 1);
        EXPECT_EQ(rect->right, 900);
        EXPECT_EQ(rect->bottom, 540);
        auto parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(frame_->id()));
        EXPECT_EQ(plugin.call(vst::effEditOpen, 0, 0, parent), 1);
        pump(plugin, 150);
        return editor_of(plugin);
    }

    // The host's idle calls for `milliseconds`, or until `done` holds.
    template <typename Done>
    bool pump_until(test::HostedPlugin& plugin, Done done, int milliseconds = 3000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            frame_->wait_events(5);
            if (extra_) extra_->wait_events(5);
            plugin.call(vst::effEditIdle);
        }
        return true;
    }
    void pump(test::HostedPlugin& plugin, int milliseconds)
    {
        pump_until(
            plugin, [] { return false; }, milliseconds);
    }

    FrameHandler frameHandler_;
    std::unique_ptr<ui::ChildWindow> frame_;
    ui::ChildWindow* extra_ = nullptr;  // another window of ours to serve while pumping (a dialog)
};

}  // namespace tk::editor
