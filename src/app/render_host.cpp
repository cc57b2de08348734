/*
 * Drives the plug-in offline as a minimal VST host. The constructor creates the plug-in with
 * render_host_callback, stores itself in `effect->user` so the callback can report the block size,
 * swaps in render prompts and runs the same start-up calls as the standalone host. `restore` hands
 * the multi text over as a chunk. `play` then walks the song block by block: it sends each block's
 * MIDI events, calls processReplacing into the host's own buffers and passes them to the sink. The
 * destructor turns the plug-in off and closes it.
 */
#include "app/render_host.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "app/midi_file.h"
#include "app/multi_source.h"
#include "engine/engine_limits.h"
#include "engine/engine_state.h"
#include "persistence/multi_document.h"
#include "persistence/multi_loading.h"
#include "platform/prompts/headless_prompts.h"
#include "platform/threads/threads.h"
#include "platform/vst/effect_base.h"
#include "platform/vst/host_answers.h"
#include "plugin/plugin_instance.h"

namespace tk {

namespace {

// The most events in one effProcessEvents call. A block with more events is sent in several calls.
constexpr int kEventsPerCall = 1024;
// The audio thread's priority under a real-time host; the render workers, started on this
// thread, inherit it, and the disk readers stay below it.
constexpr int kAudioPriority = 70;

bool answers_yes(const char* text)
{
    static constexpr const char* kYes[] = {"sendVstEvents", "sendVstMidiEvent", "receiveVstEvents",
                                           "receiveVstMidiEvent"};
    return std::any_of(std::begin(kYes), std::end(kYes),
                       [text](const char* yes) { return std::strcmp(text, yes) == 0; });
}

// The render tells each missing file itself, once, after the load.
class RenderPrompts final : public platform::UserPrompts {
public:
    platform::PromptAnswer message(const std::string& caption, const std::string& text,
                                   platform::MessageKind kind) override
    {
        return shown_.message(caption, text, kind);
    }
    std::string choose_folder(const std::string&, const std::string&) override { return {}; }
    std::string choose_file(const std::string&, const std::string&, const std::string&) override { return {}; }
    void progress(int permille) override { shown_.progress(permille); }
    void pump_messages(int) override {}

private:
    platform::HeadlessPrompts shown_;
};

}  // namespace

// Only the block size and the four MIDI capabilities get answers of their own. Every other opcode
// goes to answer_common_host_call.
vst::VstIntPtr render_host_callback(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr,
                                    void* ptr, float)
{
    switch (opcode) {
    case vst::audioMasterGetBlockSize: {
        // Unknown until the plug-in's constructor has returned its record.
        auto* host = effect ? static_cast<RenderHost*>(effect->user) : nullptr;
        return host ? host->block_size() : 0;
    }
    case vst::audioMasterCanDo:
        return ptr && answers_yes(static_cast<const char*>(ptr)) ? 1 : 0;
    default:
        return vst::answer_common_host_call(opcode, ptr);
    }
}

// A wrong magic or a missing processReplacing sets the problem and skips both `user` and start_up.
RenderHost::RenderHost(int sampleRate, int blockSize) : sampleRate_(sampleRate), blockSize_(blockSize)
{
    effect_ = create_plugin(render_host_callback);
    if (effect_->magic != vst::kEffectMagic || !effect_->processReplacing) {
        problem_ = "Not vst plugin!";
        return;
    }
    effect_->user = this;
    // Replaces the plug-in's prompts, so loads during the render report through RenderPrompts.
    static_cast<PluginInstance*>(effect_->object)->set_prompts(std::make_unique<RenderPrompts>());
    start_up();
}

// Switches processing off, closes the editor, then closes the plug-in.
RenderHost::~RenderHost()
{
    call(vst::effMainsChanged, 0, 0);
    call(vst::effEditClose);
    call(vst::effClose);
}

vst::VstIntPtr RenderHost::call(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value, void* ptr, float opt)
{
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

// The calls and their order are those of the standalone host; only the answer about
// MIDI matters here.
void RenderHost::start_up()
{
    call(vst::effOpen);
    call(vst::effGetPlugCategory);
    call(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate_));
    call(vst::effSetBlockSize, 0, blockSize_);
    call(vst::effMainsChanged, 0, 1);
    call(vst::effGetVstVersion);
    // Copied into strings because effCanDo takes a non-const pointer. Only the first answer is
    // kept.
    std::string receives = "receiveVstEvents", receivesMidi = "receiveVstMidiEvent", names = "midiProgramNames";
    bool midiIn = call(vst::effCanDo, 0, 0, receives.data()) == 1;
    call(vst::effCanDo, 0, 0, receivesMidi.data());
    call(vst::effCanDo, 0, 0, names.data());
    for (int i = 0; i < effect_->numOutputs; ++i) {
        vst::VstPinProperties pin{};
        call(vst::effGetOutputProperties, i, 0, &pin);
    }
    vst::ERect* rect = nullptr;
    call(vst::effEditGetRect, 0, 0, &rect);
    if (!midiIn) problem_ = "the plug-in takes no MIDI events";

    // One buffer of blockSize floats per output. `pointers_` points into `buffers_` and must be
    // rebuilt whenever `buffers_` is assigned again.
    buffers_.assign(static_cast<std::size_t>(effect_->numOutputs),
                    std::vector<float>(static_cast<std::size_t>(blockSize_)));
    pointers_.clear();
    for (auto& buffer : buffers_) pointers_.push_back(buffer.data());
}

void RenderHost::restore(const std::string& multiText, const std::string& multiPath)
{
    // search_beside runs before effSetChunk, so the document can look beside the multi file for
    // files that are missing at their paths. The text is copied because the chunk is passed as a
    // non-const pointer.
    if (!multiPath.empty()) search_beside(static_cast<PluginInstance*>(effect_->object)->module().document(), multiPath);
    std::string chunk = multiText;
    call(vst::effSetChunk, 0, static_cast<vst::VstIntPtr>(chunk.size()), chunk.data());
}

// What a host would learn from the editor's missing-files dialog, which a render has not.
std::vector<std::string> RenderHost::parts_not_loaded(int& named) const
{
    auto* plugin = static_cast<PluginInstance*>(effect_->object);
    const MultiDocument& document = plugin->module().document();
    named = parts_naming_files(document);
    std::vector<std::string> lines = parts_not_loaded_lines(document, plugin->engine());
    for (std::string& line : presets_not_found_lines(document, plugin->engine())) lines.push_back(std::move(line));
    return lines;
}

// Statistics only: the voice count is no part of the plug-in interface.
int RenderHost::sounding_voices() const
{
    // Scans all kVoiceCount voices. `play` calls this once per block.
    EngineState& engine = static_cast<PluginInstance*>(effect_->object)->engine();
    int count = 0;
    for (int i = 0; i < kVoiceCount; ++i) count += engine.voice(i).sounding() ? 1 : 0;
    return count;
}

// `next` carries over between blocks, so each event is sent once, and the loop expects events in
// time order. An event due before the block start is clamped to offset 0. The first event at or
// past the block end stops the scan. Example with blockSize 512: an event at frame 700 goes into
// the second block at offset 188. With 1000 frames, the blocks are 512 and 488 frames long. Events
// are sent before processReplacing, so they act within their own block.
RenderStats RenderHost::play(const MidiSong& song, std::int64_t frames, const BlockSink& sink,
                             const RenderProgress& progress)
{
    auto events = std::make_unique<vst::VstEventList<kEventsPerCall>>();
    auto send = [this, &events] {
        if (events->size() > 0) call(vst::effProcessEvents, 0, 0, events->events());
        events->clear();
    };
    RenderStats stats;
    platform::ScopedRealtimePriority audioThread(kAudioPriority);
    auto started = std::chrono::steady_clock::now();
    std::size_t next = 0;
    for (std::int64_t start = 0; start < frames; start += blockSize_) {
        auto n = static_cast<int>(std::min<std::int64_t>(blockSize_, frames - start));
        for (; next < song.Events.size(); ++next) {
            const TimedMidiEvent& e = song.Events[next];
            std::int64_t at = std::max(frame_at(e.Seconds, sampleRate_), start);
            if (at >= start + n) break;
            if (events->full()) send();
            events->add_midi(static_cast<vst::VstInt32>(at - start), e.Status, e.Data1, e.Data2);
        }
        send();
        effect_->processReplacing(effect_, nullptr, pointers_.data(), n);
        sink(pointers_.data(), n);
        stats.PeakVoices = std::max(stats.PeakVoices, sounding_voices());
        stats.Frames += n;
        progress(static_cast<double>(stats.Frames) / static_cast<double>(frames));
    }
    stats.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return stats;
}

}  // namespace tk
