/*
 * Hosts one plug-in of the built LV2 bundle in-process for tests. Lv2Instance opens the shared
 * object with dlopen, picks the descriptor whose URI matches, and instantiates it with a URID map,
 * a maximum-block-length option and the bounded-block feature. midi() appends events to an atom
 * sequence buffer. render() connects that buffer to port 0 and the output ports to per-channel
 * vectors, and clears the buffer after each run. save and restore move properties through
 * SavedState via the plug-in's state interface, and FolderPaths can map file paths relative to a
 * folder.
 */
#include "lv2_test_host.h"

#include <dlfcn.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "allocation_counter.h"

namespace tk::test {

namespace fs = std::filesystem;

namespace {

// Sequence buffer size in bytes: 65536 bytes are 8192 uint64 words, and the word type keeps the
// atom header 8-byte aligned.
constexpr std::size_t kSequenceBytes = 1 << 16;

// Enough output ports for the largest plug-in of the bundle.
constexpr int kMaxOutputs = 32;

}  // namespace

// Both bounds are clamped to the channel size, so the default `to` of SIZE_MAX sums to the end;
// for example, samples 0.5 and -0.5 give 0.5.
double energy(const std::vector<float>& channel, std::size_t from, std::size_t to)
{
    const auto end = channel.begin() + static_cast<std::ptrdiff_t>(std::min(to, channel.size()));
    return std::accumulate(channel.begin() + static_cast<std::ptrdiff_t>(std::min(from, channel.size())), end, 0.0,
                           [](double sum, float v) { return sum + static_cast<double>(v) * static_cast<double>(v); });
}

fs::path built_bundle() { return TK_LV2_BUNDLE; }

UridMap::UridMap()
{
    // The C callback finds this object through the handle, so a UridMap must not move once
    // feature() has been handed out.
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*>(handle)->map(uri); };
}

LV2_URID UridMap::map(const std::string& uri)
{
    // This is a linear search, and each URID is the index plus one so that 0 is never returned.
    // The first URI maps to 1, and mapping it again returns 1 again.
    for (std::size_t i = 0; i < uris_.size(); ++i)
        if (uris_[i] == uri) return static_cast<LV2_URID>(i + 1);
    uris_.push_back(uri);
    return static_cast<LV2_URID>(uris_.size());
}

FolderPaths::FolderPaths(fs::path folder) : folder_(std::move(folder))
{
    // Both callbacks get this object as their handle to reach folder_.
    map_ = {this, abstract_path, absolute_path};
    feature_ = {LV2_STATE__mapPath, &map_};
}

char* FolderPaths::abstract_path(LV2_State_Map_Path_Handle handle, const char* path)
{
    const fs::path& folder = static_cast<FolderPaths*>(handle)->folder_;
    // With folder /s, /s/a.wav becomes a.wav. /x/a.wav becomes ../x/a.wav, which starts with "..",
    // so it is returned unchanged; an empty result also keeps the path as given.
    const fs::path relative = fs::path(path).lexically_relative(folder);
    const bool inside = !relative.empty() && *relative.begin() != "..";
    // Returns a heap copy made by strdup, which the caller owns.
    return ::strdup(inside ? relative.c_str() : path);
}

char* FolderPaths::absolute_path(LV2_State_Map_Path_Handle handle, const char* path)
{
    const fs::path file(path);
    // Relative names are joined to the folder, and absolute ones are copied as they are.
    return ::strdup(file.is_absolute() ? path : (static_cast<FolderPaths*>(handle)->folder_ / file).c_str());
}

Lv2Instance::Lv2Instance(const char* uri, int maxBlock, double sampleRate)
    : sequence_(kSequenceBytes / sizeof(std::uint64_t)), maxBlock_(maxBlock)
{
    module_ = ::dlopen((built_bundle() / "tonekeeper.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    // Each failure returns early with handle_ still null, and operator bool reports that.
    if (!module_) return;
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(::dlsym(module_, "lv2_descriptor"));
    // Scans until the entry returns null; a later match overrides an earlier one.
    for (std::uint32_t i = 0; entry && entry(i); ++i)
        if (std::strcmp(entry(i)->URI, uri) == 0) descriptor = entry(i);
    if (!descriptor) return;
    // maxBlock_ and options_ are members so the pointers handed to the plug-in stay valid after
    // the constructor. The list ends with an all-zero option.
    options_ = {{LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof maxBlock_,
                 urids.map(LV2_ATOM__Int), &maxBlock_},
                {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    const LV2_Feature map{LV2_URID__map, urids.feature()};
    const LV2_Feature options{LV2_OPTIONS__options, options_.data()};
    const LV2_Feature bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&map, &options, &bounded, nullptr};
    handle_ = descriptor->instantiate(descriptor, sampleRate, built_bundle().c_str(), features);
    if (!handle_) return;
    // The stereo plug-in gets two audio outputs, and any other URI gets kMaxOutputs ports.
    outputs = std::strcmp(uri, kStereoUri) == 0 ? 2 : kMaxOutputs;
    descriptor->activate(handle_);
    // Status 0 resets the buffer, so the first run sees a valid empty sequence.
    midi(0, 0, 0);  // an empty sequence
}

Lv2Instance::~Lv2Instance()
{
    if (handle_) {
        descriptor->deactivate(handle_);
        descriptor->cleanup(handle_);
    }
    if (module_) ::dlclose(module_);
}

void Lv2Instance::midi(std::int64_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
    // Status 0 is a reset, not a message. The atom size counts only the sequence body header, so
    // the sequence holds no events.
    if (status == 0) {
        sequence->atom = {sizeof(LV2_Atom_Sequence_Body), urids.map(LV2_ATOM__Sequence)};
        sequence->body = {0, 0};
        return;
    }
    struct {
        LV2_Atom_Event Header;
        std::uint8_t Bytes[3];
    } event{};
    event.Header.time.frames = frame;
    event.Header.body = {3, urids.map(LV2_MIDI__MidiEvent)};
    event.Bytes[0] = status;
    event.Bytes[1] = data1;
    event.Bytes[2] = data2;
    // The capacity leaves out the outer atom header. If the event does not fit, the append fails
    // and the event is dropped.
    lv2_atom_sequence_append_event(sequence, kSequenceBytes - sizeof(LV2_Atom), &event.Header);
}

std::vector<std::vector<float>> Lv2Instance::render(int frames, int block)
{
    std::vector<std::vector<float>> out(static_cast<std::size_t>(outputs), std::vector<float>(frames));
    descriptor->connect_port(handle_, 0, sequence_.data());
    // For example, 4096 frames in blocks of 1024 give runs at offsets 0, 1024, 2048 and 3072. With
    // 1000 frames and blocks of 300, the last run has 100 frames.
    for (int done = 0; done < frames; done += block) {
        const int n = std::min(block, frames - done);
        for (int c = 0; c < outputs; ++c)
            descriptor->connect_port(handle_, static_cast<std::uint32_t>(c + 1),
                                     out[static_cast<std::size_t>(c)].data() + done);
        // Only allocations made during run are added to allocationsInRun.
        const long before = heap_allocations();
        descriptor->run(handle_, static_cast<std::uint32_t>(n));
        allocationsInRun += heap_allocations() - before;
        // Events given before render play only in its first block.
        midi(0, 0, 0);
    }
    return out;
}

LV2_State_Status Lv2Instance::save(SavedState& state, const LV2_Feature* paths)
{
    const auto* interface = static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    if (!interface) return LV2_STATE_ERR_UNKNOWN;
    const LV2_Feature* features[] = {paths, nullptr};
    auto store = [](LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size, std::uint32_t type,
                    std::uint32_t flags) {
        // Bytes are copied, and storing a key again replaces the earlier value.
        static_cast<SavedState*>(handle)->Properties[key] = {std::string(static_cast<const char*>(value), size), type,
                                                             flags};
        return LV2_STATE_SUCCESS;
    };
    return interface->save(handle_, store, &state, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
}

LV2_State_Status Lv2Instance::restore(const SavedState& state, const LV2_Feature* paths)
{
    const auto* interface = static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    if (!interface) return LV2_STATE_ERR_UNKNOWN;
    const LV2_Feature* features[] = {paths, nullptr};
    auto retrieve = [](LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                       std::uint32_t* flags) -> const void* {
        const auto& properties = static_cast<const SavedState*>(handle)->Properties;
        auto found = properties.find(key);
        // A missing key gives null, which tells the plug-in the property is absent.
        if (found == properties.end()) return nullptr;
        *size = found->second.Bytes.size();
        *type = found->second.Type;
        *flags = found->second.Flags;
        // The pointer refers into the SavedState, so that state must outlive the restore call.
        return found->second.Bytes.data();
    };
    // The handle type is non-const, and the retrieve callback only reads through it.
    return interface->restore(handle_, retrieve, const_cast<SavedState*>(&state), 0, features);
}

const LV2UI_Descriptor* Lv2Instance::ui_descriptor() const
{
    auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(::dlsym(module_, "lv2ui_descriptor"));
    // Only the first UI of the bundle is returned.
    return entry ? entry(0) : nullptr;
}

SavedState Lv2Instance::state_with_multi(const std::string& multi)
{
    SavedState state;
    // The terminating null is copied into Bytes, as a string atom carries it; "ab" is stored as 3
    // bytes.
    state.Properties[urids.map(kMultiKey)] = {std::string(multi.c_str(), multi.size() + 1), urids.map(LV2_ATOM__String),
                                              LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE};
    return state;
}

}  // namespace tk::test
