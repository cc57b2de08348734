/*
 * Implements the plug-in object that a host drives through the VST dispatcher. The constructor
 * reads the host's vendor, builds the engine and its block renderer, applies the host defaults,
 * the module-name variant and the stored settings, and then announces the outputs and unique ID.
 * Audio calls go straight to the renderer, and MIDI events can be copied to a monitor queue first.
 * State chunks pass through the module-wide multi document, and changes to the output pairs are
 * made under the engine hold.
 */
#include "plugin/plugin_instance.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/block_renderer.h"
#include "engine/engine_state.h"
#include "engine/midi_input.h"
#include "persistence/multi_document.h"
#include "persistence/multi_loading.h"
#include "persistence/settings_file.h"
#include "persistence/state_chunk.h"
#include "platform/files/output_file.h"
#include "platform/prompts/headless_prompts.h"
#include "platform/prompts/user_prompts.h"
#include "platform/text/text.h"
#include "platform/vst/module_file.h"
#include "platform/vst/vst_events.h"
#include "plugin/output_pins.h"
#include "plugin/plugin_variants.h"
#include "plugin/zone_dump.h"

namespace tk {

namespace {

constexpr int kVendorCapacity = 2048;
constexpr int kModulePathCapacity = 2048;
constexpr vst::VstInt32 kVendorVersion = 1100;
constexpr const char* kProductName = "Tonekeeper";
constexpr const char* kVendorName = "Quellmoor";
constexpr const char* kNothing = "---";

// Stays null until set_editor_factory is called; the constructor checks it once, so instances
// created before then never get an editor.
EditorFactory editorFactory = nullptr;

// The host's request for a number of output pairs: "OUTS" and "MODE" in memory order.
constexpr vst::VstInt32 kOutsCode = 0x5354554F;
constexpr vst::VstInt32 kModeCode = 0x45444F4D;

}  // namespace

// Order matters: host_kind needs the vendor string, configure_outputs must follow read_settings,
// and announce uses the LastOutputPair that configure_outputs has just set.
PluginInstance::PluginInstance(vst::HostCallback host)
    : EffectBase(host, 1, 0), prompts_(std::make_unique<platform::HeadlessPrompts>())
{
    ask_host_vendor();
    std::string debug = kDebugCanDo;
    // Only an answer of exactly 1 turns on diagnostics, which means the zone dump in idle.
    debug_ = call_host(vst::audioMasterCanDo, 0, 0, debug.data()) == 1;
    int kind = host_kind(hostVendor_);
    engine_ = std::make_unique<EngineState>();
    apply_host_defaults(*engine_, kind);
    renderer_ = std::make_unique<BlockRenderer>(*engine_);

    MultiDocument& document = module_.document();
    // The path is cut to kModulePathCapacity characters; it picks the variant and also sets where
    // idle writes the zone dump.
    document.ModulePath = vst::module_file().substr(0, kModulePathCapacity);
    apply_module_variant(*engine_, document.ModulePath);
    read_settings({&document, engine_.get(), nullptr, &module_.globals()});
    renderer_->set_multiprocessing(module_.globals().Multiprocessing);
    setUniqueID(configure_outputs(*engine_, kind, document.IgnoreVstId != 0));
    announce();
    if (editorFactory) {
        editor_ = editorFactory(*this);
        setEditor(editor_.get());
    }
}

PluginInstance::~PluginInstance()
{
    // The editor is detached from the base before it is destroyed, so the base never holds a
    // dangling editor pointer.
    setEditor(nullptr);
    editor_.reset();  // it listens to the engine
    {
        EngineHold hold(*engine_);
        if (hold) stop_all_voices(*engine_);
    }
    renderer_.reset();  // joins the render workers
    module_.leave();    // the last instance stops the disk readers
    engine_.reset();
}

void PluginInstance::ask_host_vendor()
{
    // The buffer is zero-filled and its last byte forced to zero, so an unterminated answer still
    // reads as a string; a host that writes nothing gives an empty vendor, which host_kind maps to
    // kHostOther.
    char vendor[kVendorCapacity] = {};
    call_host(vst::audioMasterGetVendorString, 0, 0, vendor);
    vendor[kVendorCapacity - 1] = 0;
    hostVendor_ = lower_case(vendor);
}

void PluginInstance::announce()
{
    setNumInputs(0);
    // There are two channels per pair for pairs 0..LastOutputPair: LastOutputPair 7 gives 16
    // outputs.
    setNumOutputs(2 * engine_->LastOutputPair + 2);
    canProcessReplacing(true);
    programsAreChunks(true);
    hasVu(false);
    hasClip(false);
    isSynth(true);
}

float PluginInstance::getParameter(vst::VstInt32) { return 0.0f; }

// Old hosts call this entry to accumulate; we overwrite, as processReplacing does.
void PluginInstance::process(float** inputs, float** outputs, vst::VstInt32 frames)
{
    processReplacing(inputs, outputs, frames);
}

void PluginInstance::processReplacing(float**, float** outputs, vst::VstInt32 frames)
{
    renderer_->process_replacing(outputs, frames);
}

void PluginInstance::process_exact(float** outputs, vst::VstInt32 frames)
{
    renderer_->process_exact(outputs, frames);
}

void PluginInstance::getProgramName(char* name) { vst::copy_text(name, kNothing, vst::kVstMaxProgNameLen); }

void PluginInstance::getParameterLabel(vst::VstInt32, char* text)
{
    vst::copy_text(text, kNothing, vst::kVstMaxParamStrLen);
}

void PluginInstance::getParameterDisplay(vst::VstInt32, char* text)
{
    vst::copy_text(text, kNothing, vst::kVstMaxParamStrLen);
}

void PluginInstance::getParameterName(vst::VstInt32, char* text)
{
    vst::copy_text(text, kNothing, vst::kVstMaxParamStrLen);
}

vst::VstInt32 PluginInstance::getChunk(void** data, bool)
{
    const char* text = nullptr;
    // get_state_chunk points text at the document's buffer; the copy in chunk_ keeps the pointer
    // given to the host valid until this instance's next getChunk.
    std::size_t length = get_state_chunk(module_.document(), *engine_, text);
    // The document's text is rewritten by every instance; a host may read this instance's
    // chunk after asking another one for its own.
    chunk_.assign(text, length);
    *data = chunk_.data();
    return static_cast<vst::VstInt32>(length);
}

vst::VstInt32 PluginInstance::setChunk(void* data, vst::VstInt32 byteSize, bool)
{
    // A null pointer or a negative size restores nothing and reports 0 bytes taken.
    if (!data || byteSize < 0) return 0;
    const bool unresolved = restore_state_chunk(module_.document(), *engine_, static_cast<const char*>(data),
                                                static_cast<std::size_t>(byteSize), *prompts_, false);
    if (editor_) editor_->state_restored();
    // Hosts restore before any editor opens; the user then learns of the missing files
    // when one does.
    missingAfterRestore_.reset();
    // A copy of the document is kept only when files were unresolved and the current prompts
    // cannot show dialogs; each restore first drops any earlier pending copy.
    if (unresolved && !prompts_->shows_dialogs()) missingAfterRestore_ = std::make_unique<MultiDocument>(module_.document());
    return byteSize;
}

bool PluginInstance::offer_missing_files_after_restore()
{
    // Nothing happens until dialogs can be shown, so the pending copy waits for the editor's
    // prompts.
    if (!missingAfterRestore_ || !prompts_->shows_dialogs()) return false;
    // Moving the copy out first means the offer is made once: the member is null again whatever
    // offer_missing_parts returns.
    const std::unique_ptr<MultiDocument> pending = std::move(missingAfterRestore_);
    return offer_missing_parts(*pending, *engine_, *prompts_);
}

void PluginInstance::setSampleRate(float rate)
{
    EffectBase::setSampleRate(rate);
    renderer_->set_sample_rate(rate);
}

void PluginInstance::setBlockSize(vst::VstInt32 frames)
{
    EffectBase::setBlockSize(renderer_->set_block_size(frames));  // rounded up to a multiple of 8
}

void PluginInstance::suspend() { renderer_->suspend(); }

void PluginInstance::idle()
{
    // The dump is rebuilt on every idle call but written only when it differs from the one last
    // written.
    if (!debug_) return;
    std::string dump = zone_dump(*engine_);
    if (dump == dumped_) return;
    const std::string path = (settings_file_path(module_.document().ModulePath).parent_path() / kZoneDumpName).string();
    std::string problem;
    if (!platform::write_whole_file(path, dump, problem)) prompts_->message("Tonekeeper", problem, platform::MessageKind::Warning);
    // dumped_ is updated even after a failed write, so one failure warns once instead of on every
    // idle call.
    dumped_ = std::move(dump);
}

void PluginInstance::resume()
{
    renderer_->resume();
    wantEvents();
}

vst::VstInt32 PluginInstance::processEvents(vst::VstEvents* events)
{
    if (events && monitoring_.load(std::memory_order_relaxed)) {
        for (int i = 0; i < events->numEvents; ++i) {
            const vst::VstEvent* e = vst::event_at(*events, i);
            // Null entries and every type other than short MIDI are skipped for the monitor; the
            // renderer still gets the whole list.
            if (!e || e->type != vst::kVstMidiType) continue;
            const auto* m = reinterpret_cast<const vst::VstMidiEvent*>(e);
            const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(m->midiData[0]),
                                           static_cast<std::uint8_t>(m->midiData[1]),
                                           static_cast<std::uint8_t>(m->midiData[2])};
            monitored_.push(bytes);  // a full queue drops: the monitor is behind, not the music
        }
    }
    return renderer_->process_events(events);
}

void PluginInstance::monitor_midi(bool on) { monitoring_.store(on, std::memory_order_relaxed); }

void PluginInstance::inputConnected(vst::VstInt32, bool) {}
void PluginInstance::outputConnected(vst::VstInt32, bool) {}

bool PluginInstance::getOutputProperties(vst::VstInt32 index, vst::VstPinProperties* properties)
{
    // Indices at or past numOutputs, the count set by announce or switch_outputs, are refused.
    if (index < 0 || index >= effect()->numOutputs) return false;
    describe_output_pin(index, engine_->ShowOutputsAsMonoPair != 0, *properties);
    return true;
}

void PluginInstance::write_name(char* destination, int capacity) const
{
    // Example: VariantOutputs 3 gives the product name followed by " 4out"; a single-output
    // variant with VariantOutputs 0 gives " 1out".
    if (engine_->VariantOutputs != 0 || engine_->VariantSingleOutput)
        std::snprintf(destination, static_cast<std::size_t>(capacity), "%s %iout", kProductName,
                      engine_->VariantOutputs + 1);
    else
        vst::copy_text(destination, kProductName, capacity);
}

bool PluginInstance::getEffectName(char* name)
{
    write_name(name, vst::kVstMaxEffectNameLen);
    return true;
}

bool PluginInstance::getProductString(char* text)
{
    write_name(text, vst::kVstMaxProductStrLen);
    return true;
}

bool PluginInstance::getVendorString(char* text)
{
    vst::copy_text(text, kVendorName, vst::kVstMaxVendorStrLen);
    return true;
}

vst::VstInt32 PluginInstance::getVendorVersion() { return kVendorVersion; }

vst::VstIntPtr PluginInstance::vendorSpecific(vst::VstInt32 lArg1, vst::VstIntPtr lArg2, void* ptr, float opt)
{
    auto code = static_cast<vst::VstInt32>(lArg2);
    // ptr must point to an int holding the last output pair; switch_output_pairs ignores values
    // out of range.
    if (lArg1 == kOutsCode && code == kModeCode && ptr) switch_outputs(*static_cast<const int*>(ptr));
    if (editor_ && lArg1 == vst::kVendorWheel && code == vst::kVendorWheel2) editor_->host_wheel(opt == -1.0f);
    if (editor_ && lArg1 == vst::kVendorSize && code == vst::kVendorSize2) editor_->fit_parent();
    return 0;
}

vst::VstInt32 PluginInstance::canDo(const char* text)
{
    // Answers 1 only for the two event-receiving capabilities and -1 to every other query.
    return std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0 ? 1 : -1;
}

void PluginInstance::switch_outputs(int last)
{
    EngineHold hold(*engine_);  // the renderer reads the number of outputs
    if (!hold) return;
    // The current ID is passed so that a refused pair count or an ignored variant ID leaves the
    // announced ID as it is.
    setUniqueID(switch_output_pairs(*engine_, last, module_.document().IgnoreVstId != 0, effect()->uniqueID));
    setNumOutputs(2 * engine_->LastOutputPair + 2);
}

void PluginInstance::set_prompts(std::unique_ptr<platform::UserPrompts> prompts) { prompts_ = std::move(prompts); }

void PluginInstance::set_multiprocessing(int workers) { renderer_->set_multiprocessing(workers); }

bool PluginInstance::request_window_size(int width, int height)
{
    return call_host(vst::audioMasterSizeWindow, width, height) != 0;
}

void set_editor_factory(EditorFactory factory) { editorFactory = factory; }

// The instance is not deleted here; it lives until the host's effClose, and only its AEffect
// record goes back to the host.
vst::AEffect* create_plugin(vst::HostCallback host) { return (new PluginInstance(host))->effect(); }

}  // namespace tk
