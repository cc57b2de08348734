/*
 * Linux helpers for tests of the built plug-in module. LoadedModule wraps dlopen, dlsym and
 * dlclose so that a test can open the module as a host would and reach an exported entry point.
 * Other helpers read this process's thread count and resident memory from /proc. output_of runs a
 * shell command through popen and returns its combined output. exported_names and needed_libraries
 * parse the text output of nm and readelf, and expect_only_desktop_libraries checks the readelf
 * result against a fixed list.
 */
#include "host_process.h"

#include <dlfcn.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace tk::test {

std::filesystem::path built_module() { return TK_MODULE_FILE; }

LoadedModule::LoadedModule(const std::filesystem::path& file)
{
    // On failure the handle stays null and dlerror's text is kept for error(), because a later dl
    // call would overwrite it.
    handle_ = ::dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle_) error_ = ::dlerror();
}

LoadedModule::~LoadedModule()
{
    // Closes only a handle that dlopen actually returned.
    if (handle_) ::dlclose(handle_);
}

PluginEntry LoadedModule::entry(const char* name) const
{
    // A module that failed to open yields null instead of calling dlsym with a null handle.
    return handle_ ? reinterpret_cast<PluginEntry>(::dlsym(handle_, name)) : nullptr;
}

bool module_is_loaded(const std::filesystem::path& file)
{
    // RTLD_NOLOAD returns a handle only if the file is already mapped. That handle adds a
    // reference, so it is closed at once to leave the count as it was.
    void* handle = ::dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

int thread_count()
{
    int count = 0;
    // Each entry under /proc/self/task is one thread of this process.
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

long resident_kilobytes()
{
    ::malloc_trim(0);  // free memory the allocator still holds is no growth
    std::ifstream status("/proc/self/status");
    // Reads one token at a time; the VmRSS: line holds its value in kilobytes, and every other
    // line is skipped to its end, up to 4096 characters.
    for (std::string key; status >> key;) {
        if (key == "VmRSS:") {
            long kilobytes = 0;
            status >> kilobytes;
            return kilobytes;
        }
        status.ignore(1 << 12, '\n');
    }
    // 0 when no VmRSS: line was found.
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
    // Error output is merged into the pipe, so a tool's complaints are part of what callers parse.
    // If popen fails, the result is empty.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

std::set<std::string> exported_names(const std::filesystem::path& module)
{
    std::set<std::string> names;
    std::istringstream lines(output_of("nm -D --defined-only " + shell_quoted(module)));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, kind, name;
        // Defined symbols print as address, kind and name; lines with fewer fields are ignored.
        if (fields >> address >> kind >> name) names.insert(name);
    }
    return names;
}

std::set<std::string> needed_libraries(const std::filesystem::path& module)
{
    std::set<std::string> names;
    std::istringstream lines(output_of("readelf -d " + shell_quoted(module)));
    for (std::string line; std::getline(lines, line);) {
        // Only lines tagged (NEEDED) count; the library name is the text between the brackets that
        // follow.
        std::size_t open = line.find("(NEEDED)") != std::string::npos ? line.find('[') : std::string::npos;
        if (open != std::string::npos) names.insert(line.substr(open + 1, line.find(']', open) - open - 1));
    }
    return names;
}

void expect_only_desktop_libraries(const std::filesystem::path& module)
{
    std::set<std::string> allowed = {
        "libc.so.6",   "libm.so.6",    "libstdc++.so.6",   "libgcc_s.so.1",     "ld-linux-x86-64.so.2",
        "libX11.so.6", "libXext.so.6", "libfreetype.so.6", "libfontconfig.so.1",
        // Kontakt instruments are zlib streams; compressed samples decode through libsndfile.
        "libz.so.1", "libsndfile.so.1"};
#if defined(__SANITIZE_ADDRESS__)
    // Sanitized builds also link the sanitizer runtimes.
    allowed.insert({"libasan.so.8", "libubsan.so.1"});
#endif
    const std::set<std::string> needed = needed_libraries(module);
    // Requiring libc means that empty readelf output, for example from a missing tool, fails the
    // check instead of passing with nothing to compare.
    EXPECT_TRUE(needed.count("libc.so.6")) << module;
    for (const std::string& library : needed) EXPECT_TRUE(allowed.count(library)) << module << ": " << library;
}

}  // namespace tk::test
