#include "editor/window/editor_window.h"
#include "platform/vst/vst_abi.h"
#include "plugin/plugin_instance.h"

namespace {

tk::vst::AEffect* create_for_host(tk::vst::HostCallback host)
{
    if (!host) return nullptr;
    try {
        tk::editor::register_editor();
        return tk::create_plugin(host);
    } catch (...) {
        return nullptr;  // nothing may unwind into the host; it reports the plug-in as broken
    }
}

}  // namespace

extern "C" {

// The entry every current host looks up.
[[gnu::visibility("default")]] tk::vst::AEffect* VSTPluginMain(tk::vst::HostCallback host)
{
    return create_for_host(host);
}

// The entry of older hosts. C++ reserves the name main for the program, so only the
// symbol carries it.
[[gnu::visibility("default")]] tk::vst::AEffect* vst_main_entry(tk::vst::HostCallback host) __asm__("main");
tk::vst::AEffect* vst_main_entry(tk::vst::HostCallback host) { return create_for_host(host); }

}  // extern "C"
