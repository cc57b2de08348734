#include "module/lv2/lv2_state.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "module/lv2/lv2_plugin.h"
#include "module/lv2/state_paths.h"
#include "plugin/plugin_instance.h"

namespace tk::lv2 {

namespace {

// The host's path mapping for this call, through which every file of the multi goes.
class PathMapping {
public:
    explicit PathMapping(const LV2_Feature* const* features)
        : map_(static_cast<const LV2_State_Map_Path*>(feature(features, LV2_STATE__mapPath))),
          free_(static_cast<const LV2_State_Free_Path*>(feature(features, LV2_STATE__freePath)))
    {}

    std::string abstract(const std::string& path) const
    {
        return map_ ? taken(map_->abstract_path(map_->handle, path.c_str()), path) : path;
    }
    std::string absolute(const std::string& path) const
    {
        return map_ ? taken(map_->absolute_path(map_->handle, path.c_str()), path) : path;
    }

private:
    // The host's answer, freed as the host asks; `fallback` when it gave none.
    std::string taken(char* mapped, const std::string& fallback) const
    {
        if (!mapped) return fallback;
        std::string text = mapped;
        if (free_)
            free_->free_path(free_->handle, mapped);
        else
            std::free(mapped);
        return text;
    }

    const LV2_State_Map_Path* map_;
    const LV2_State_Free_Path* free_;
};

LV2_State_Status save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                      const LV2_Feature* const* features)
{
    auto& self = *static_cast<Lv2Plugin*>(instance);
    try {
        void* data = nullptr;
        const auto size = self.plugin().getChunk(&data, false);
        const PathMapping paths(features);
        const std::string multi =
            map_file_paths(std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size)),
                           [&paths](const std::string& path) { return paths.abstract(path); });
        return store(handle, self.urids().Multi, multi.c_str(), multi.size() + 1, self.urids().AtomString,
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;  // nothing may unwind into the host
    }
}

// The host calls this outside the audio thread; the plug-in object loads the multi under
// the engine hold, as it does for a VST chunk, so a running audio thread only skips blocks.
LV2_State_Status restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                         const LV2_Feature* const* features)
{
    auto& self = *static_cast<Lv2Plugin*>(instance);
    std::size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    const void* value = retrieve(handle, self.urids().Multi, &size, &type, &flags);
    if (!value) return LV2_STATE_ERR_NO_PROPERTY;
    if (type != self.urids().AtomString) return LV2_STATE_ERR_BAD_TYPE;
    try {
        const PathMapping paths(features);
        std::string multi = map_file_paths(
            std::string_view(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), size)),
            [&paths](const std::string& path) { return paths.absolute(path); });
        self.plugin().setChunk(multi.data(), static_cast<vst::VstInt32>(multi.size()), false);
        return LV2_STATE_SUCCESS;
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

}  // namespace

const LV2_State_Interface& state_interface()
{
    static const LV2_State_Interface interface {
        save, restore
    };
    return interface;
}

}  // namespace tk::lv2
