/*
 * Exposes the plug-in to an LV2 host: two descriptors, stereo and multi, share the same C
 * callbacks, which cast the host's handle back to the Lv2Plugin that instantiate created and
 * forward each call to it. The descriptor's URI selects the variant; the state interface is the
 * only extension offered, and one UI descriptor is exported beside them.
 */
#include <cstring>

#include "editor/window/editor_window.h"
#include "module/lv2/lv2_plugin.h"
#include "module/lv2/lv2_state.h"
#include "module/lv2/lv2_ui.h"

namespace tk::lv2 {

namespace {

LV2_Handle instantiate(const LV2_Descriptor* descriptor, double sampleRate, const char*,
                       const LV2_Feature* const* features)
{
    try {
        editor::register_editor();
        // Any URI other than the stereo one gives the multi-output variant.
        const bool stereo = std::strcmp(descriptor->URI, TK_LV2_URI "/stereo") == 0;
        return new Lv2Plugin(stereo, sampleRate, features);
    } catch (...) {
        return nullptr;  // nothing may unwind into the host; it reports the plug-in as broken
    }
}

Lv2Plugin& self(LV2_Handle instance) { return *static_cast<Lv2Plugin*>(instance); }

void connect_port(LV2_Handle instance, uint32_t port, void* data) { self(instance).connect_port(port, data); }
void activate(LV2_Handle instance) { self(instance).activate(); }
void run(LV2_Handle instance, uint32_t frames) { self(instance).run(frames); }
void deactivate(LV2_Handle instance) { self(instance).deactivate(); }
// Deletes the object instantiate allocated; the host must not use the handle afterwards.
void cleanup(LV2_Handle instance) { delete &self(instance); }

const void* extension_data(const char* uri)
{
    return std::strcmp(uri, LV2_STATE__interface) == 0 ? &state_interface() : nullptr;
}

constexpr LV2_Descriptor kStereo{TK_LV2_URI "/stereo", instantiate, connect_port,  activate, run,
                                 deactivate,           cleanup,     extension_data};
constexpr LV2_Descriptor kMulti{TK_LV2_URI "/multi", instantiate, connect_port,  activate, run,
                                deactivate,          cleanup,     extension_data};

}  // namespace

}  // namespace tk::lv2

extern "C" {

[[gnu::visibility("default")]] const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    // Indices 0 and 1 are the only plug-ins; any other index returns null, which ends the host's
    // enumeration.
    return index == 0 ? &tk::lv2::kStereo : index == 1 ? &tk::lv2::kMulti : nullptr;
}

[[gnu::visibility("default")]] const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &tk::lv2::ui_descriptor() : nullptr;
}

}  // extern "C"
