/*
 * Adapts a VST-style PluginInstance to LV2. The constructor maps URIs, sizes buffers from the
 * host's maximum block length and points the instance's host callback back at this object. On each
 * run, MIDI channel messages from the atom input are copied into a fixed array of VST MIDI events
 * and handed over at the frames where they fall, with the block rendered in pieces between them.
 * The stereo variant renders every channel into private fold buffers and sums them into two ports;
 * the multi variant writes straight into the connected ports.
 */
#include "module/lv2/lv2_plugin.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/vst/effect_base.h"
#include "platform/vst/host_answers.h"
#include "plugin/plugin_instance.h"

namespace tk::lv2 {

namespace {

constexpr int kDefaultMaxBlock = 4096;  // when the host states no maximum

// Throwing here makes instantiate return null, since the adapter cannot work without a URID map.
const LV2_URID_Map& required_map(const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*>(feature(features, LV2_URID__map));
    if (!map) throw std::runtime_error("the host offers no URID map");
    return *map;
}

// Only an option with the maxBlockLength key, Int atom type and 32-bit size is taken; a value
// below 1 becomes 1.
int max_block_length(const LV2_Feature* const* features, const Urids& urids)
{
    const auto* option = static_cast<const LV2_Options_Option*>(feature(features, LV2_OPTIONS__options));
    // The options array ends at an entry whose key is zero.
    for (; option && option->key; ++option)
        if (option->key == urids.MaxBlockLength && option->type == urids.AtomInt && option->size == sizeof(int32_t) &&
            option->value)
            return std::max(1, *static_cast<const int32_t*>(option->value));
    return kDefaultMaxBlock;
}

}  // namespace

// Linear search of the null-terminated feature array by URI; null when the URI is absent or the
// array itself is null.
const void* feature(const LV2_Feature* const* features, const char* uri)
{
    for (; features && *features; ++features)
        if (std::strcmp((*features)->URI, uri) == 0) return (*features)->data;
    return nullptr;
}

Urids::Urids(const LV2_URID_Map& map)
    : AtomSequence(map.map(map.handle, LV2_ATOM__Sequence)),
      AtomString(map.map(map.handle, LV2_ATOM__String)),
      AtomInt(map.map(map.handle, LV2_ATOM__Int)),
      MidiEvent(map.map(map.handle, LV2_MIDI__MidiEvent)),
      MaxBlockLength(map.map(map.handle, LV2_BUF_SIZE__maxBlockLength)),
      Multi(map.map(map.handle, TK_LV2_URI "#multi"))
{}

Lv2Plugin::Lv2Plugin(bool stereo, double sampleRate, const LV2_Feature* const* features)
    : urids_(required_map(features)), stereo_(stereo), midi_(kMaxEvents)
{
    const int maxBlock = max_block_length(features, urids_);
    if (stereo_) {
        foldLength_ = maxBlock;
        // One allocation holds a maxBlock-long row per channel, with row pointers kept in fold_;
        // only the stereo variant needs them.
        foldStorage_.resize(static_cast<std::size_t>(kChannels) * static_cast<std::size_t>(maxBlock));
        for (int c = 0; c < kChannels; ++c)
            fold_[static_cast<std::size_t>(c)] = foldStorage_.data() + static_cast<std::ptrdiff_t>(c) * maxBlock;
    }
    // VstEvents ends in an array of event pointers, so the storage is sized for kMaxEvents entries
    // past the header, which is then built in place.
    listStorage_ =
        std::make_unique<std::byte[]>(offsetof(vst::VstEvents, events) + kMaxEvents * sizeof(vst::VstEvent*));
    list_ = new (listStorage_.get()) vst::VstEvents{};
    plugin_ = std::make_unique<PluginInstance>(&host_callback);
    // Lets the static host_callback find this object.
    plugin_->effect()->user = this;
    plugin_->switch_outputs(kChannels / 2 - 1);
    plugin_->setSampleRate(static_cast<float>(sampleRate));
    plugin_->setBlockSize(maxBlock);
}

Lv2Plugin::~Lv2Plugin() = default;

// Port 0 is MIDI input; ports from 1 are outputs, two for the stereo variant and kChannels for the
// multi one. Higher port numbers are ignored.
void Lv2Plugin::connect_port(std::uint32_t port, void* data)
{
    if (port == 0)
        midiIn_ = static_cast<const LV2_Atom_Sequence*>(data);
    else if (port <= (stereo_ ? 2u : static_cast<std::uint32_t>(kChannels)))
        outputs_[port - 1] = static_cast<float*>(data);
}

void Lv2Plugin::activate() { plugin_->resume(); }

void Lv2Plugin::deactivate() { plugin_->suspend(); }

// The block goes in pieces that end where events fall, each piece's events handed over at
// its first frame: the engine starts a voice on a grid of 4 frames within a block, so a
// note sounds at its own frame only at a block's start.
void Lv2Plugin::run(std::uint32_t frames)
{
    const int count = collect_events(frames);
    vst::VstEvent** entries = list_->events;
    std::uint32_t done = 0;
    // Runs until every event is handed over and every frame rendered. Example: events at 0, 0 and
    // 100 in a 256-frame block: both frame-0 events go in one call, frames 0 to 99 render, then
    // the third event goes, then frames 100 to 255.
    for (int next = 0; next < count || done < frames;) {
        int due = 0;
        for (; next < count && static_cast<std::uint32_t>(midi_[static_cast<std::size_t>(next)].deltaFrames) <= done;
             ++next) {
            vst::VstMidiEvent& midi = midi_[static_cast<std::size_t>(next)];
            // Zero because the event is delivered at the start of the piece that begins at its
            // frame.
            midi.deltaFrames = 0;
            entries[due++] = reinterpret_cast<vst::VstEvent*>(&midi);
        }
        if (due > 0) {
            list_->numEvents = due;
            plugin_->processEvents(list_);
        }
        const std::uint32_t end =
            next < count ? static_cast<std::uint32_t>(midi_[static_cast<std::size_t>(next)].deltaFrames) : frames;
        render(done, end - done);
        done = end;
    }
}

void Lv2Plugin::render(std::uint32_t offset, std::uint32_t frames)
{
    // Reached with zero frames when a zero-frame run still carries events.
    if (frames == 0) return;
    if (stereo_) {
        render_folded(offset, frames);
        return;
    }
    std::array<float*, kChannels> piece{};
    // Each connected port is offset to the piece's start; an unconnected one is passed as null.
    for (std::size_t c = 0; c < kChannels; ++c) piece[c] = outputs_[c] ? outputs_[c] + offset : nullptr;
    plugin_->process_exact(piece.data(), static_cast<vst::VstInt32>(frames));
}

// In pieces of the buffers' length should a host pass more than it said it would; notes
// due in a later piece wait for it.
void Lv2Plugin::render_folded(std::uint32_t offset, std::uint32_t frames)
{
    for (std::uint32_t done = 0; done < frames;) {
        // At most foldLength_ frames per call, since each fold row holds only that many.
        const auto n = std::min(frames - done, static_cast<std::uint32_t>(foldLength_));
        plugin_->process_exact(fold_.data(), static_cast<vst::VstInt32>(n));
        for (std::size_t side = 0; side < 2; ++side) {
            float* out = outputs_[side] + offset + done;
            std::copy_n(fold_[side], n, out);
            // Channels 0 and 1 are copied to the left and right ports, then every further even
            // channel is added to the left and every odd one to the right.
            for (std::size_t c = side + 2; c < kChannels; c += 2)
                for (std::uint32_t i = 0; i < n; ++i) out[i] += fold_[c][i];
        }
        done += n;
    }
}

// Channel messages only, as a VST host delivers them; each keeps its frame in the block.
int Lv2Plugin::collect_events(std::uint32_t frames)
{
    int count = 0;
    // Times are clamped into the block: an event stamped at or past its end plays at the last
    // frame, a negative one at frame 0.
    const auto last = static_cast<std::int64_t>(frames > 0 ? frames - 1 : 0);
    for (const LV2_Atom_Event* event = midiIn_ ? lv2_atom_sequence_begin(&midiIn_->body) : nullptr;
         event && !lv2_atom_sequence_is_end(&midiIn_->body, midiIn_->atom.size, event) && count < kMaxEvents;
         event = lv2_atom_sequence_next(event)) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(event + 1);
        // Only one- to three-byte MIDI atoms are taken; longer ones are dropped, and the loop
        // stops at kMaxEvents.
        if (event->body.type != urids_.MidiEvent || event->body.size < 1 || event->body.size > 3) continue;
        // Status bytes 0x80 to 0xEF only, so running-status data and system messages are skipped.
        if (bytes[0] < 0x80 || bytes[0] >= 0xF0) continue;
        vst::VstMidiEvent& midi = midi_[static_cast<std::size_t>(count++)];
        midi = vst::VstMidiEvent{};
        midi.type = vst::kVstMidiType;
        midi.byteSize = sizeof midi;
        midi.deltaFrames = static_cast<vst::VstInt32>(std::clamp<std::int64_t>(event->time.frames, 0, last));
        std::memcpy(midi.midiData, bytes, event->body.size);
    }
    return count;
}

bool Lv2Plugin::attach_ui(const UiHost& host)
{
    // One UI at a time: a second attach fails until detach_ui clears the first.
    if (uiAttached_) return false;
    uiAttached_ = true;
    ui_ = host;
    return true;
}

void Lv2Plugin::detach_ui()
{
    uiAttached_ = false;
    ui_ = UiHost{};
}

// The plug-in object asks its host for a few things; the editor's size goes to the UI host.
vst::VstIntPtr Lv2Plugin::host_callback(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32 index,
                                        vst::VstIntPtr value, void* ptr, float)
{
    // With no effect or no resize feature from the UI host, a size request answers 0.
    auto* self = effect ? static_cast<Lv2Plugin*>(effect->user) : nullptr;
    if (opcode == vst::audioMasterSizeWindow) {
        LV2UI_Resize* resize = self ? self->ui_.Resize : nullptr;
        // LV2's resize returns 0 on success, which is answered to the instance as 1.
        return resize && resize->ui_resize(resize->handle, index, static_cast<int>(value)) == 0 ? 1 : 0;
    }
    // Every other request goes to the answers shared with other hosts.
    return vst::answer_common_host_call(opcode, ptr);
}

}  // namespace tk::lv2
