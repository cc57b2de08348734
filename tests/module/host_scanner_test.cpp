#include <glob.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_process.h"
#include "loading/audio/audio_fixture_writer.h"
#include "support/test_names.h"

// The scanners that real hosts run on every module they find, each in a process of its
// own. A scanner exits with 0 whether it could load the module or not, so only what it
// prints tells whether it listed us and as what.
namespace tk {
namespace {

namespace fs = std::filesystem;

// What a scanner told about one module.
struct Listing {
    std::string Name;
    int Inputs = -1;
    int Outputs = -1;
    int MidiInputs = -1;
    bool Instrument = false;
    long long UniqueId = -1;
};

// How to run one host's scanner, headless.
struct Scanner {
    const char* Name;
    const char* Package;
    std::vector<const char*> Places;  // where distributions install it, as glob patterns
    // The shell command that scans `module` with `scanner`, printing what it found.
    std::function<std::string(const fs::path& scanner, const fs::path& module, const fs::path& scratch)> Command;
    std::function<Listing(const std::string& output)> Read;
};

fs::path installed(const Scanner& scanner)
{
    for (const char* pattern : scanner.Places) {
        glob_t found{};
        const bool any = ::glob(pattern, 0, nullptr, &found) == 0 && found.gl_pathc > 0;
        fs::path first = any ? fs::path(found.gl_pathv[0]) : fs::path();
        ::globfree(&found);
        if (any) return first;
    }
    return {};
}

// No display, and caches and settings in the scratch folder; a scanner that hangs is
// stopped, and what it printed is still read.
std::string environment_for_scanners(const fs::path& scratch)
{
    return "timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY TONEKEEPER_CONFIG_DIR=" +
           test::shell_quoted(scratch / "config") + " HOME=" + test::shell_quoted(scratch) +
           " XDG_CACHE_HOME=" + test::shell_quoted(scratch / "cache");
}

// The value of `key="..."` in `line`, empty when absent.
std::string attribute(const std::string& line, const std::string& key)
{
    const std::string start = " " + key + "=\"";
    std::size_t at = line.find(start);
    if (at == std::string::npos) return {};
    at += start.size();
    return line.substr(at, line.find('"', at) - at);
}

long long number(const std::string& text, int base = 10)
{
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, base);
    return text.empty() || *end ? -1 : value;
}

// Its verbose output repeats the cache entry it writes: <VST2Info id=... n_outputs=...>.
Listing read_ardour(const std::string& output)
{
    Listing listing;
    std::size_t at = output.find("<VST2Info ");
    if (at == std::string::npos) return listing;
    const std::string line = output.substr(at, output.find('>', at) - at);
    listing.Name = attribute(line, "name");
    listing.Inputs = static_cast<int>(number(attribute(line, "n_inputs")));
    listing.Outputs = static_cast<int>(number(attribute(line, "n_outputs")));
    listing.MidiInputs = static_cast<int>(number(attribute(line, "n_midi_inputs")));
    listing.Instrument = attribute(line, "category") == "Instrument" && attribute(line, "is_instrument") == "1";
    listing.UniqueId = number(attribute(line, "id"));
    return listing;
}

// One line per plug-in: VST|name|inputs:outputs|MIDI in:MIDI out|parameters:0|flags|file|index|0xID.
// The host treats a plug-in without audio inputs that takes MIDI as an instrument.
Listing read_qtractor(const std::string& output)
{
    Listing listing;
    std::size_t at = output.find("VST|");
    if (at == std::string::npos) return listing;
    std::vector<std::string> fields;
    std::string line = output.substr(at, output.find('\n', at) - at);
    for (std::size_t from = 0, bar; from <= line.size(); from = bar + 1) {
        bar = line.find('|', from);
        if (bar == std::string::npos) bar = line.size();
        fields.push_back(line.substr(from, bar - from));
    }
    if (fields.size() < 9) return listing;
    listing.Name = fields[1];
    std::sscanf(fields[2].c_str(), "%d:%d", &listing.Inputs, &listing.Outputs);
    int midiOutputs = 0;
    std::sscanf(fields[3].c_str(), "%d:%d", &listing.MidiInputs, &midiOutputs);
    listing.Instrument = listing.Inputs == 0 && listing.MidiInputs > 0;
    listing.UniqueId = number(fields[8], 16);
    return listing;
}

const Scanner kScanners[] = {
    {"ardour-vst-scanner",
     "ardour",
     {"/usr/lib/ardour*/ardour-vst-scanner", "/usr/lib/*/ardour*/ardour-vst-scanner"},
     [](const fs::path& scanner, const fs::path& module, const fs::path& scratch) {
         // Its libraries lie beside it; the program that starts it sets the search path.
         return environment_for_scanners(scratch) + " LD_LIBRARY_PATH=" + test::shell_quoted(scanner.parent_path()) +
                " " + test::shell_quoted(scanner) + " -v -f " + test::shell_quoted(module);
     },
     read_ardour},
    {"qtractor_plugin_scan",
     "qtractor",
     {"/usr/lib/*/qtractor/qtractor_plugin_scan", "/usr/lib/qtractor/qtractor_plugin_scan"},
     [](const fs::path& scanner, const fs::path& module, const fs::path& scratch) {
         // It reads "TYPE:file" requests from its input.
         return "echo " + test::shell_quoted("VST:" + module.string()) + " | " + environment_for_scanners(scratch) +
                " " + test::shell_quoted(scanner);
     },
     read_qtractor},
};

class HostScanner : public ::testing::TestWithParam<Scanner> {};

TEST_P(HostScanner, ListsTheModuleAndAVariantAsInstruments)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the scanners are not instrumented and cannot load a module built with sanitizers "
                    "(ardour's hangs at exit with their runtime preloaded); the optimised build runs this test";
#endif
    const Scanner& scanner = GetParam();
    const fs::path program = installed(scanner);
    if (program.empty())
        GTEST_SKIP() << scanner.Name << " is not installed (Debian package " << scanner.Package
                     << "; scripts/install-host-deps.sh installs it)";

    test::AudioScratchDir scratch(std::string("scan_") + scanner.Package);
    fs::create_directories(scratch / "config");
    struct Case {
        const char* File;
        const char* Announced;
        int Outputs;
        char IdLetter;
    };
    for (const Case& c :
         {Case{"tonekeeper.so", "Tonekeeper", 32, '1'}, Case{"tonekeeper_2stereo.so", "Tonekeeper 2out", 4, 'b'}}) {
        fs::create_symlink(test::built_module(), scratch / c.File);
        const std::string output = test::output_of(scanner.Command(program, scratch / c.File, scratch.path()));
        const Listing listing = scanner.Read(output);
        EXPECT_EQ(listing.Name, c.Announced) << c.File << ":\n" << output;
        EXPECT_TRUE(listing.Instrument) << c.File;
        EXPECT_EQ(listing.Inputs, 0) << c.File;
        EXPECT_EQ(listing.Outputs, c.Outputs) << c.File;
        EXPECT_EQ(listing.MidiInputs, 1) << c.File;
        EXPECT_EQ(listing.UniqueId, vst::four_cc('T', 'K', 'P', c.IdLetter)) << c.File;
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostScanner, ::testing::ValuesIn(kScanners),
                         [](const ::testing::TestParamInfo<Scanner>& p) { return test::test_name(p.param.Package); });

}  // namespace
}  // namespace tk
