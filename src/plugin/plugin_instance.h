#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/threads/midi_queue.h"
#include "platform/vst/effect_base.h"
#include "plugin/module_resources.h"

namespace tk {

struct EngineState;
struct MultiDocument;
class BlockRenderer;
namespace platform {
class UserPrompts;
}

// The editor as the plug-in object sees it: the editor opcodes, and the hosts' vendor
// notifications meant for it. [user-interface thread]
class PluginEditor : public vst::EditorBase {
public:
    // The common mouse-wheel notification; `backward` when the host says -1.
    virtual void host_wheel(bool backward) = 0;
    // The "size"/"Wind" notification: take the parent window's size.
    virtual void fit_parent() = 0;
    // The host handed over a state: the parts may all have changed.
    virtual void state_restored() = 0;
};

// The plug-in object: owns the engine and its render workers, and answers the host
// through the record and dispatcher of its base. A host creates it with
// `create_plugin` and destroys it with effClose.
class PluginInstance : public vst::EffectBase {
public:
    // [user-interface thread] Asks the host for its vendor string, builds the engine,
    // reads the settings and applies the module-name variant and the host kind.
    explicit PluginInstance(vst::HostCallback host);
    ~PluginInstance() override;

    float getParameter(vst::VstInt32 index) override;
    void process(float** inputs, float** outputs, vst::VstInt32 frames) override;
    void processReplacing(float** inputs, float** outputs, vst::VstInt32 frames) override;
    // [audio thread] As processReplacing, but every frame is rendered in this call, none
    // ahead of its events: for hosts whose blocks vary in length (LV2).
    void process_exact(float** outputs, vst::VstInt32 frames);
    void getProgramName(char* name) override;
    void getParameterLabel(vst::VstInt32 index, char* text) override;
    void getParameterDisplay(vst::VstInt32 index, char* text) override;
    void getParameterName(vst::VstInt32 index, char* text) override;
    vst::VstInt32 getChunk(void** data, bool isPreset) override;
    vst::VstInt32 setChunk(void* data, vst::VstInt32 byteSize, bool isPreset) override;
    void setSampleRate(float rate) override;
    void setBlockSize(vst::VstInt32 frames) override;
    void suspend() override;
    void resume() override;
    void idle() override;
    vst::VstInt32 processEvents(vst::VstEvents* events) override;
    void inputConnected(vst::VstInt32 index, bool connected) override;
    void outputConnected(vst::VstInt32 index, bool connected) override;
    bool getOutputProperties(vst::VstInt32 index, vst::VstPinProperties* properties) override;
    bool getEffectName(char* name) override;
    bool getProductString(char* text) override;
    bool getVendorString(char* text) override;
    vst::VstInt32 getVendorVersion() override;
    vst::VstIntPtr vendorSpecific(vst::VstInt32 lArg1, vst::VstIntPtr lArg2, void* ptr, float opt) override;
    vst::VstInt32 canDo(const char* text) override;

    EngineState& engine() { return *engine_; }
    const std::string& host_vendor() const { return hostVendor_; }
    ModuleResources& module() { return module_; }
    PluginEditor* editor() { return editor_.get(); }
    platform::UserPrompts& prompts() { return *prompts_; }
    // [user-interface thread] How the plug-in reaches the user from now on (the editor's
    // windows once it has them); never null.
    void set_prompts(std::unique_ptr<platform::UserPrompts> prompts);
    // [user-interface thread] Offers the files the host's last restore could not find, once,
    // when no dialog could be shown then; the editor calls it while it is open. Whether a
    // part was loaded.
    bool offer_missing_files_after_restore();
    // [user-interface thread] Render worker threads from the next block on: 0, 2, 4 or 8.
    void set_multiprocessing(int workers);
    // [user-interface thread] Output pairs 0..last from now on, as a host's "OUTS"/"MODE"
    // request sets them.
    void switch_outputs(int last);
    // [user-interface thread] Asks the host to fit its editor frame to this size.
    bool request_window_size(int width, int height);
    // [user-interface thread] While on, every MIDI message the host sends is copied for
    // the MIDI monitor, which takes them from `monitored_midi` (as its one consumer).
    void monitor_midi(bool on);
    MidiQueue& monitored_midi() { return monitored_; }

private:
    void ask_host_vendor();
    void announce();
    void write_name(char* destination, int capacity) const;

    ModuleResources module_;
    std::unique_ptr<platform::UserPrompts> prompts_;  // headless until an editor exists
    std::string hostVendor_;                          // lower case
    std::unique_ptr<EngineState> engine_;
    std::unique_ptr<BlockRenderer> renderer_;
    std::string chunk_;  // what getChunk last handed the host
    std::atomic<bool> monitoring_{false};
    MidiQueue monitored_;  // [audio thread] pushes while monitoring
    bool debug_ = false;    // the host asked for diagnostics: the zone dump follows every change
    std::string dumped_;    // the zone dump last written
    std::unique_ptr<MultiDocument> missingAfterRestore_;  // the document as such a restore left it
    std::unique_ptr<PluginEditor> editor_;
};

// The editor lives in a layer above the plug-in object; a program that shows it (the
// module, the standalone application) registers how to make one before creating plug-ins.
using EditorFactory = std::unique_ptr<PluginEditor> (*)(PluginInstance& plugin);
void set_editor_factory(EditorFactory factory);

// [user-interface thread] A new plug-in object for `host`; the record it returns stays
// valid until the host sends effClose.
vst::AEffect* create_plugin(vst::HostCallback host);

}  // namespace tk
