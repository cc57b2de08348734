#include "platform/vst/module_file.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace tk::vst {

namespace fs = std::filesystem;

namespace {

// A program started through the search path gets a bare name: find it as the shell did,
// without resolving a link, so the name stays the one it was started by.
std::string from_search_path(const std::string& name)
{
    const char* searchPath = std::getenv("PATH");
    std::istringstream folders(searchPath ? searchPath : "");
    std::error_code error;
    for (std::string folder; std::getline(folders, folder, ':');) {
        fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
        if (fs::is_regular_file(candidate, error)) return fs::absolute(candidate, error).string();
    }
    return std::string();
}

}  // namespace

std::string module_file()
{
    Dl_info info{};
    auto* self = reinterpret_cast<void*>(&module_file);
    if (!dladdr(self, &info) || !info.dli_fname || !info.dli_fname[0]) return std::string();
    std::string name = info.dli_fname;
    if (name.find('/') == std::string::npos) return from_search_path(name);
    std::error_code error;
    fs::path path = fs::absolute(name, error);
    return error ? std::string() : path.string();
}

}  // namespace tk::vst
