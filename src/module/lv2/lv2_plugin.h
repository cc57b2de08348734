#pragma once

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vst/vst_abi.h"
#include "platform/vst/vst_events.h"

namespace tk {
class PluginInstance;
}

namespace tk::lv2 {

// The URIs the adapter speaks, mapped once per instance.
struct Urids {
    explicit Urids(const LV2_URID_Map& map);
    LV2_URID AtomSequence;
    LV2_URID AtomString;
    LV2_URID AtomInt;
    LV2_URID MidiEvent;
    LV2_URID MaxBlockLength;
    LV2_URID Multi;  // the state property: the multi text
};

// One LV2 instance: the plug-in object of the VST module, driven as a VST host drives it.
// The atom MIDI input becomes its event list with the events' frame offsets, and every
// host call it makes comes back here. The engine always has its 16 output pairs; the
// stereo plug-in adds them all into its one pair, as the standalone program does.
class Lv2Plugin {
public:
    // [instantiation] Throws when the host lacks a required feature.
    Lv2Plugin(bool stereo, double sampleRate, const LV2_Feature* const* features);
    ~Lv2Plugin();
    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    void connect_port(std::uint32_t port, void* data);
    void activate();
    void deactivate();
    // [audio thread] No allocation, no lock: the event list has a fixed capacity and
    // every buffer was sized at instantiation from the host's maximum block length.
    // Nothing is rendered ahead of its events, so they sound at their frames in blocks of
    // any length.
    void run(std::uint32_t frames);

    PluginInstance& plugin() { return *plugin_; }
    const Urids& urids() const { return urids_; }

    // The editor of this instance, shown by at most one UI at a time.
    struct UiHost {
        LV2UI_Resize* Resize = nullptr;
    };
    // [user-interface thread] False when another UI shows the editor already.
    bool attach_ui(const UiHost& host);
    void detach_ui();

private:
    static vst::VstIntPtr host_callback(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32 index,
                                        vst::VstIntPtr value, void* ptr, float opt);
    // The block's MIDI messages, in the order the host gave them; how many.
    int collect_events(std::uint32_t frames);
    void render(std::uint32_t offset, std::uint32_t frames);
    void render_folded(std::uint32_t offset, std::uint32_t frames);

    static constexpr int kChannels = 32;

    static constexpr int kMaxEvents = 2048;  // per run call; later ones are dropped

    Urids urids_;
    std::unique_ptr<PluginInstance> plugin_;
    bool stereo_;
    const LV2_Atom_Sequence* midiIn_ = nullptr;
    std::array<float*, kChannels> outputs_{};
    int foldLength_ = 0;
    std::vector<float> foldStorage_;  // the stereo plug-in's 16 pairs before they are added up
    std::array<float*, kChannels> fold_{};
    std::vector<vst::VstMidiEvent> midi_;
    std::unique_ptr<std::byte[]> listStorage_;  // a VstEvents with kMaxEvents entries
    vst::VstEvents* list_ = nullptr;
    bool uiAttached_ = false;
    UiHost ui_;
};

// Finds `uri` among the host's features; null when it is not offered.
const void* feature(const LV2_Feature* const* features, const char* uri);

}  // namespace tk::lv2
