#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "support/hosted_plugin.h"

namespace tk::test {

// The tonekeeper.so this build made.
std::filesystem::path built_module();

// A plug-in module opened the way hosts open one (lazy binding, symbols kept local) and
// closed with the object.
class LoadedModule {
public:
    explicit LoadedModule(const std::filesystem::path& file = built_module());
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // Null when the module did not open or does not export `name`.
    PluginEntry entry(const char* name = "VSTPluginMain") const;
    // Why the module did not open; empty when it did.
    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

// Whether `file` is mapped into this process now.
bool module_is_loaded(const std::filesystem::path& file);

// This process as the kernel sees it.
int thread_count();
long resident_kilobytes();

// `path` in single quotes for the shell.
std::string shell_quoted(const std::filesystem::path& path);
// Runs a shell command; what it wrote to its output and error output.
std::string output_of(const std::string& command);

// Every name the module's dynamic symbol table defines.
std::set<std::string> exported_names(const std::filesystem::path& module);
// The shared libraries the module asks the loader for.
std::set<std::string> needed_libraries(const std::filesystem::path& module);
// Fails the test unless the module needs only the C and C++ runtimes and the editor's
// display and font libraries, which every desktop has.
void expect_only_desktop_libraries(const std::filesystem::path& module);

}  // namespace tk::test
