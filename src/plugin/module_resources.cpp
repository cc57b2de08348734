#include "plugin/module_resources.h"

#include <mutex>

#include "engine/streaming/stream_memory.h"
#include "engine/streaming/stream_queues.h"
#include "persistence/multi_document.h"
#include "persistence/settings_file.h"

namespace tk {

namespace {

// Hosts create and destroy instances on their user-interface thread, but some do it on
// another one; the count and what it guards change together.
std::mutex lifetimeMutex;
int instanceCount = 0;
GlobalSettings globalSettings;

void make_shared_state()
{
    shared_multi_document() = MultiDocument{};
    globalSettings = GlobalSettings{};
}

void release_shared_state()
{
    stop_streaming();
    stream_memory().trim();
    shared_multi_document() = MultiDocument{};
}

}  // namespace

ModuleResources::ModuleResources()
{
    std::lock_guard lock(lifetimeMutex);
    if (instanceCount++ == 0) make_shared_state();
    joined_ = true;
}

void ModuleResources::leave()
{
    std::lock_guard lock(lifetimeMutex);
    if (!joined_) return;
    joined_ = false;
    if (--instanceCount == 0) release_shared_state();
}

MultiDocument& ModuleResources::document() const { return shared_multi_document(); }

GlobalSettings& ModuleResources::globals() const { return globalSettings; }

}  // namespace tk
