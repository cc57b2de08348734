#include "host_process.h"

#include <dlfcn.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>

namespace tk::test {

std::filesystem::path built_module() { return TK_MODULE_FILE; }

LoadedModule::LoadedModule(const std::filesystem::path& file)
{
    handle_ = ::dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle_) error_ = ::dlerror();
}

LoadedModule::~LoadedModule()
{
    if (handle_) ::dlclose(handle_);
}

PluginEntry LoadedModule::entry(const char* name) const
{
    return handle_ ? reinterpret_cast<PluginEntry>(::dlsym(handle_, name)) : nullptr;
}

bool module_is_loaded(const std::filesystem::path& file)
{
    void* handle = ::dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

int thread_count()
{
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

long resident_kilobytes()
{
    ::malloc_trim(0);  // free memory the allocator still holds is no growth
    std::ifstream status("/proc/self/status");
    for (std::string key; status >> key;) {
        if (key == "VmRSS:") {
            long kilobytes = 0;
            status >> kilobytes;
            return kilobytes;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

std::string shell_quoted(const std::filesystem::path& path)
{
    std::string text(1, '\'');
    text += path.string();
    text += '\'';
    return text;
}

std::string output_of(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

}  // namespace tk::test
