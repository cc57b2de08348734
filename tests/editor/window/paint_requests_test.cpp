#include "editor/window/paint_requests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "editor/window/editor_window.h"
#include "plugin/plugin_instance.h"
#include "support/hosted_plugin.h"

namespace tk::editor {
namespace {

// The audio thread posts while the user-interface thread takes, as a host runs them; the
// thread sanitizer build checks that nothing else is shared.
TEST(PaintRequestsTest, AudioThreadPostsWhileTheInterfaceTakes)
{
    test::use_empty_settings_folder();
    register_editor();
    test::HostedPlugin plugin(&create_plugin, 256);
    auto& instance = static_cast<PluginInstance&>(*static_cast<vst::EffectBase*>(plugin.effect->object));
    EditorState& state = dynamic_cast<EditorWindow&>(*instance.editor()).state();

    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 0; i < 8; ++i) {
            plugin.midi(0, 0x90, 60 + i, 100);
            plugin.render(44100 / 8);
            plugin.midi(0, 0x80, 60 + i, 0);
            plugin.render(44100 / 8);
        }
        done = true;
    });
    unsigned seen = 0;
    while (!done) {
        seen |= state.Requests.take();
        EXPECT_GE(state.Requests.sounding_voices(), 0);
        static_cast<void>(state.Requests.part_sounding(0));
        std::this_thread::yield();
    }
    audio.join();
    seen |= state.Requests.take();
    EXPECT_TRUE(seen & PaintRequests::kVoiceCounter);  // about four times a second of audio
    EXPECT_TRUE(seen & 1u);                            // part 1's lamp
}

TEST(PaintRequestsTest, RequestsAreTakenOnce)
{
    EngineState engine;
    PaintRequests requests(engine);
    requests.engine_notification(kNotifyKeyDisplay, 3);
    requests.engine_notification(kNotifyRedraw, 0);
    requests.engine_notification(kNotifyKeyDisplay, 99);  // no such part
    EXPECT_EQ(requests.take(), (1u << 3) | PaintRequests::kInstrumentColumn);
    EXPECT_EQ(requests.take(), 0u);
}

}  // namespace
}  // namespace tk::editor
