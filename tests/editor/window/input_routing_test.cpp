/*
 * Tests the rules that route keys, wheel notches and focus-taking presses either through the
 * window or through the host, with an InputSource variable passed by reference recording which
 * path is in charge. Under autodetect the first path to deliver a key is used; when the other path
 * then delivers, that event is dropped as the same key again and the source switches to it for
 * good. Capture modes force one path, KeyCommandsOff refuses both, and TabMode and EnterMode gate
 * Tab and Return. Host keys come in as vst codes and go out as ui::vk codes, with 0 meaning the
 * key is not passed on.
 */
#include "editor/window/input_routing.h"

#include <gtest/gtest.h>

#include "platform/ui/window.h"

namespace tk::editor {
namespace {

// Default-constructed options, used throughout as the autodetect setting.
constexpr KeyOptions kAutodetect{};

TEST(KeyRoutingTest, AutodetectHandsKeysToWhicheverPathSpokeFirstAndNeverTwice)
{
    InputSource source = InputSource::None;
    EXPECT_TRUE(window_takes_key(source, kAutodetect, ui::vk::Down));
    EXPECT_EQ(source, InputSource::Window);
    // The host sends the same key again: it was handled through the window.
    EXPECT_EQ(host_key_down(source, kAutodetect, vst::VKEY_DOWN), 0);
    EXPECT_EQ(source, InputSource::Host);
    // From now on the host delivers and window keys are left alone.
    EXPECT_EQ(host_key_down(source, kAutodetect, vst::VKEY_DOWN), ui::vk::Down);
    EXPECT_FALSE(window_takes_key(source, kAutodetect, ui::vk::Down));
    InputSource fresh = InputSource::None;
    // With no source yet the host delivers at once; nothing is dropped.
    EXPECT_EQ(host_key_down(fresh, kAutodetect, vst::VKEY_UP), ui::vk::Up);
}

TEST(KeyRoutingTest, CaptureModesChooseOnePath)
{
    InputSource source = InputSource::None;
    KeyOptions hostMode{.Capture = CaptureMode::Host};
    // In host capture mode the window refuses keys even though no source has been recorded.
    EXPECT_FALSE(window_takes_key(source, hostMode, ui::vk::Up));
    EXPECT_EQ(host_key_down(source, hostMode, vst::VKEY_UP), ui::vk::Up);

    source = InputSource::None;
    KeyOptions windowsMode{.Capture = CaptureMode::Windows};
    EXPECT_EQ(host_key_down(source, windowsMode, vst::VKEY_UP), 0);
    EXPECT_TRUE(window_takes_key(source, windowsMode, ui::vk::Up));

    source = InputSource::None;
    KeyOptions off{.KeyCommandsOff = true};
    EXPECT_FALSE(window_takes_key(source, off, ui::vk::Up));
    // With key commands off both paths refuse, and a press does not take focus either.
    EXPECT_EQ(host_key_down(source, off, vst::VKEY_UP), 0);
    EXPECT_FALSE(press_takes_focus(source, off));
}

TEST(KeyRoutingTest, TabAndReturnFollowTheirModes)
{
    KeyOptions modesOff{.TabMode = false, .EnterMode = false};
    InputSource source = InputSource::None;
    EXPECT_FALSE(window_takes_key(source, modesOff, ui::vk::Tab));
    EXPECT_FALSE(window_takes_key(source, modesOff, ui::vk::Return));
    source = InputSource::None;
    // The same source is reused afterwards: refusals under modesOff leave it able to deliver
    // through the host with default options.
    EXPECT_EQ(host_key_down(source, modesOff, vst::VKEY_TAB), 0);
    EXPECT_EQ(host_key_down(source, modesOff, vst::VKEY_RETURN), 0);
    EXPECT_EQ(host_key_down(source, kAutodetect, vst::VKEY_TAB), ui::vk::Tab);
    EXPECT_EQ(host_key_down(source, kAutodetect, vst::VKEY_RETURN), ui::vk::Return);
}

TEST(KeyRoutingTest, HostKeysMapToWindowCodes)
{
    // Each host code and the window code it must become; Escape and F1 map to 0, so they are not
    // passed on.
    const std::pair<vst::VstInt32, int> keys[] = {
        {vst::VKEY_END, ui::vk::End},
        {vst::VKEY_HOME, ui::vk::Home},
        {vst::VKEY_LEFT, ui::vk::Left},
        {vst::VKEY_UP, ui::vk::Up},
        {vst::VKEY_RIGHT, ui::vk::Right},
        {vst::VKEY_DOWN, ui::vk::Down},
        {vst::VKEY_PAGEUP, ui::vk::Prior},
        {vst::VKEY_PAGEDOWN, ui::vk::Next},
        {vst::VKEY_ADD, ui::vk::Add},
        {vst::VKEY_SUBTRACT, ui::vk::Subtract},
        {vst::VKEY_ESCAPE, 0},
        {vst::VKEY_F1, 0},
    };
    for (const auto& [host, window] : keys) {
        // Starting from Host skips the autodetect hand-over, so each key maps directly.
        InputSource source = InputSource::Host;
        EXPECT_EQ(host_key_down(source, kAutodetect, host), window) << host;
    }
    InputSource source = InputSource::Host;
    // On key release only Add and Subtract come through; releasing Down gives 0.
    EXPECT_EQ(host_key_up(source, kAutodetect, vst::VKEY_ADD), ui::vk::Add);
    EXPECT_EQ(host_key_up(source, kAutodetect, vst::VKEY_SUBTRACT), ui::vk::Subtract);
    EXPECT_EQ(host_key_up(source, kAutodetect, vst::VKEY_DOWN), 0);
}

TEST(KeyRoutingTest, PressTakesFocusUnlessTheHostDeliversKeys)
{
    InputSource source = InputSource::None;
    // Under autodetect a press claims the window path by setting the source to Window.
    EXPECT_TRUE(press_takes_focus(source, kAutodetect));
    EXPECT_EQ(source, InputSource::Window);
    KeyOptions hostMode{.Capture = CaptureMode::Host};
    source = InputSource::None;
    EXPECT_FALSE(press_takes_focus(source, hostMode));
    source = InputSource::Host;
    // Once the host delivers keys a press does not take focus, and the source is left at Host.
    EXPECT_FALSE(press_takes_focus(source, kAutodetect));
    EXPECT_EQ(source, InputSource::Host);
}

TEST(WheelRoutingTest, OneSourceScrolls)
{
    InputSource source = InputSource::None;
    EXPECT_TRUE(window_takes_wheel(source, false, CaptureMode::Autodetect));
    // As with keys, the host's copy of a notch the window already took is dropped and hands the
    // source to the host.
    EXPECT_FALSE(host_takes_wheel(source, false, CaptureMode::Autodetect));  // the same notch again
    EXPECT_TRUE(host_takes_wheel(source, false, CaptureMode::Autodetect));
    EXPECT_FALSE(window_takes_wheel(source, false, CaptureMode::Autodetect));

    source = InputSource::None;
    EXPECT_FALSE(host_takes_wheel(source, false, CaptureMode::Windows));
    EXPECT_FALSE(window_takes_wheel(source, false, CaptureMode::Host));
    // With the second argument true neither path scrolls, whatever the source.
    EXPECT_FALSE(window_takes_wheel(source, true, CaptureMode::Autodetect));
    EXPECT_FALSE(host_takes_wheel(source, true, CaptureMode::Autodetect));
}

}  // namespace
}  // namespace tk::editor
