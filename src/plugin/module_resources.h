#pragma once

namespace tk {

struct MultiDocument;
struct GlobalSettings;

// What every plug-in instance of the loaded module shares: the multi document, the global
// settings and the disk readers. The first instance makes them afresh and the last
// releases them, so nothing of ours runs once the last instance is gone, and a host that
// unloads the module and loads it again (or keeps it loaded) starts from a clean state.
class ModuleResources {
public:
    // [user-interface thread] One per plug-in instance, held for its whole life.
    ModuleResources();
    ~ModuleResources() { leave(); }
    ModuleResources(const ModuleResources&) = delete;
    ModuleResources& operator=(const ModuleResources&) = delete;

    // [user-interface thread] Gives up this instance's share early; the destructor then
    // does nothing.
    void leave();

    MultiDocument& document() const;
    GlobalSettings& globals() const;

private:
    bool joined_ = false;
};

}  // namespace tk
