#pragma once

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tk::test {

inline constexpr const char* kStereoUri = "http://quellmoor.net/plugins/tonekeeper/stereo";
inline constexpr const char* kMultiUri = "http://quellmoor.net/plugins/tonekeeper/multi";
inline constexpr const char* kMultiKey = "http://quellmoor.net/plugins/tonekeeper#multi";

// Energy of frames [from, to) of one output channel.
double energy(const std::vector<float>& channel, std::size_t from = 0, std::size_t to = SIZE_MAX);

// The bundle this build made, and its binary.
std::filesystem::path built_bundle();

// URIs to numbers, as a host maps them for every plug-in it runs.
class UridMap {
public:
    UridMap();
    LV2_URID map(const std::string& uri);
    LV2_URID_Map* feature() { return &map_; }

private:
    std::vector<std::string> uris_;
    LV2_URID_Map map_{};
};

// The properties a plug-in stored, and the host's path mapping for save and restore.
struct SavedState {
    struct Value {
        std::string Bytes;
        std::uint32_t Type = 0;
        std::uint32_t Flags = 0;
    };
    std::map<std::uint32_t, Value> Properties;
};

// Maps files under `folder` to names relative to it and back, as a host does for a
// session folder; files elsewhere stay absolute.
class FolderPaths {
public:
    explicit FolderPaths(std::filesystem::path folder);
    const LV2_Feature* feature() { return &feature_; }

private:
    static char* abstract_path(LV2_State_Map_Path_Handle handle, const char* path);
    static char* absolute_path(LV2_State_Map_Path_Handle handle, const char* path);
    std::filesystem::path folder_;
    LV2_State_Map_Path map_{};
    LV2_Feature feature_{};
};

// An LV2 module opened and one plug-in of it instantiated the way hosts do: URID map,
// options with the maximum block length, every port connected.
class Lv2Instance {
public:
    Lv2Instance(const char* uri, int maxBlock = 1024, double sampleRate = 44100.0);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    // A MIDI message for the next run, at `frame` of its block.
    void midi(std::int64_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2 = 0);
    // Runs `frames` in calls of `block` frames; every output channel.
    std::vector<std::vector<float>> render(int frames, int block);
    // Heap allocations made inside the plug-in's run calls so far.
    long allocationsInRun = 0;

    // Through the state interface; the host's path mapping when given.
    LV2_State_Status save(SavedState& state, const LV2_Feature* paths = nullptr);
    LV2_State_Status restore(const SavedState& state, const LV2_Feature* paths = nullptr);
    // The bundle's editor UI.
    const LV2UI_Descriptor* ui_descriptor() const;
    // The multi text as the state holds it.
    SavedState state_with_multi(const std::string& multi);

    UridMap urids;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle_ = nullptr;
    int outputs = 0;

private:
    void* module_ = nullptr;
    std::vector<std::uint64_t> sequence_;  // the atom MIDI input, 8-byte aligned
    std::vector<LV2_Options_Option> options_;
    std::int32_t maxBlock_;
};

}  // namespace tk::test
