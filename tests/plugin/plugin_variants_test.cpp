/*
 * Checks how the module's file name and the host's kind decide the plug-in's output pairs, its
 * single-output flag and its unique id. Each parameterised case builds a fresh engine and applies,
 * in this order, the host defaults, the name variant and configure_outputs, which returns the id.
 * host_kind turns vendor strings into kinds. The last test starts copies of this program under
 * variant names through a symlink; each copy runs only the disabled probe, which writes what the
 * created effect announces to a file that the parent reads back.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/engine_state.h"
#include "loading/audio/audio_fixture_writer.h"
#include "plugin/plugin_variants.h"
#include "plugin_rig.h"
#include "support/test_names.h"

namespace tk {
namespace {

struct VariantCase {
    const char* Module;
    int HostKind;
    bool IgnoreVstId;
    int LastPair;  // with the default 16 outputs of the settings
    int Single;
    const char* Id;
};

class ModuleVariants : public ::testing::TestWithParam<VariantCase> {};

TEST_P(ModuleVariants, OutputsAndId)
{
    const VariantCase& c = GetParam();
    EngineState engine;
    apply_host_defaults(engine, c.HostKind);
    apply_module_variant(engine, c.Module);
    vst::VstInt32 id = configure_outputs(engine, c.HostKind, c.IgnoreVstId);
    EXPECT_EQ(engine.LastOutputPair, c.LastPair);
    EXPECT_EQ(engine.StereoOutputs, c.LastPair);
    EXPECT_EQ(engine.VariantSingleOutput, c.Single);
    EXPECT_EQ(engine.HostKind, c.HostKind);
    // The expected id is packed from four characters. For example, a file name ending in 8stereo
    // gives last pair 7 and id TKPh, while the same word only in a directory or the extension, as
    // in /opt/8stereo.d/tonekeeper.8stereo, keeps 15 and TKP1.
    EXPECT_EQ(id, vst::four_cc(c.Id[0], c.Id[1], c.Id[2], c.Id[3]));
}

// Read from the cases: N stereo pairs give last pair N−1 and an id letter of their own; 1stereo
// and 01stereo set the single output instead; Nout gives pair N and the default id; #N changes
// only the id letter; IgnoreVstId keeps TKP1 while the outputs still follow the name; under the
// other host kind the plain name gets pair 7 and 20stereo stays at 15.
INSTANTIATE_TEST_SUITE_P(Names, ModuleVariants,
                         ::testing::Values(VariantCase{"/usr/lib/vst/tonekeeper.so", 0, false, 15, 0, "TKP1"},
                                           VariantCase{"/usr/lib/vst/Tonekeeper8stereo.so", 0, false, 7, 0, "TKPh"},
                                           VariantCase{"/usr/lib/vst/TONEKEEPER8STEREO.SO", 0, false, 7, 0, "TKPh"},
                                           VariantCase{"tonekeeper11stereo", 0, false, 10, 0, "TKPk"},
                                           VariantCase{"tonekeeper1stereo", 0, false, 0, 1, "TKPa"},
                                           VariantCase{"tonekeeper01stereo", 0, false, 0, 1, "TKPa"},
                                           VariantCase{"tonekeeper20stereo#2", 0, false, 19, 0, "TKPB"},
                                           VariantCase{"tonekeeper10out", 0, false, 10, 0, "TKP1"},
                                           VariantCase{"tonekeeper0out", 0, false, 0, 1, "TKP1"},
                                           VariantCase{"tonekeeper1out", 0, false, 1, 0, "TKP1"},
                                           VariantCase{"tonekeeper17out", 0, false, 17, 0, "TKP1"},
                                           VariantCase{"tonekeeper#3", 0, false, 15, 0, "TKPC"},
                                           VariantCase{"/opt/8stereo.d/tonekeeper.8stereo", 0, false, 15, 0, "TKP1"},
                                           VariantCase{"tonekeeper8stereo", 0, true, 7, 0, "TKP1"},
                                           VariantCase{"tonekeeper#3", 0, true, 15, 0, "TKP1"},
                                           VariantCase{"tonekeeper20stereo", kHostEmagic, false, 15, 0, "TKPt"},
                                           VariantCase{"tonekeeper", kHostEmagic, false, 7, 0, "TKP1"}),
                         [](const ::testing::TestParamInfo<VariantCase>& param) {
                             const VariantCase& c = param.param;
                             // The suffixes keep module strings that repeat apart, such as the two
                             // tonekeeper#3 cases, which differ only in IgnoreVstId.
                             return test::test_name(c.Module) + (c.IgnoreVstId ? "_ignoring_id" : "") +
                                    (c.HostKind ? "_host" + std::to_string(c.HostKind) : "");
                         });

TEST(HostKinds, LaterMatchWinsAndUnknownIsZero)
{
    struct Case {
        const char* Vendor;
        int Kind;
    };
    // An empty or unknown vendor gives 0. A string holding two known names gets the kind of the
    // second (3), not that of the first (1).
    for (Case c : {Case{"", 0}, Case{"some host", 0}, Case{"emagic", 1}, Case{"image-line software", 2},
                   Case{"steinberg media", 3}, Case{"twelve tone systems", 4}, Case{"emagic by steinberg", 3}})
        EXPECT_EQ(host_kind(c.Vendor), c.Kind) << c.Vendor;
}

// Run by the test below in a copy of this program started under another name.
TEST(PluginVariantProbe, DISABLED_ReportsWhatTheModuleAnnounces)
{
    // Set by announced_by_program_named. In a plain run that includes disabled tests, the variable
    // is missing and the probe fails here.
    const char* report = std::getenv("TK_VARIANT_REPORT");
    ASSERT_NE(report, nullptr);
    test::PluginRig rig;
    // One line: the output count, the unique id as a decimal number, then the effect name, which
    // may hold spaces and so runs to the end of the line.
    std::ofstream(report) << rig.effect->numOutputs << ' ' << rig.effect->uniqueID << ' '
                          << rig.text_of(vst::effGetEffectName);
}

std::string announced_by_program_named(const test::AudioScratchDir& dir, const std::string& name)
{
    std::filesystem::path link = dir / name;
    // The link points at this very program, so the copy starts under the chosen name.
    std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"), link);
    std::filesystem::path report = dir / (name + ".txt");
    std::string command = "TK_VARIANT_REPORT='" + report.string() + "' '" + link.string() +
                          "' --gtest_also_run_disabled_tests --gtest_filter=PluginVariantProbe.* >/dev/null 2>&1";
    // Any nonzero exit, including a failed probe assertion, yields "failed", which matches no
    // expected line.
    if (std::system(command.c_str()) != 0) return "failed";
    std::ifstream in(report);
    std::string text;
    std::getline(in, text);
    return text;
}

TEST(PluginVariantModules, ProgramNameDecidesWhatTheHostSees)
{
    test::use_empty_settings_folder();  // inherited by the copies
    test::AudioScratchDir dir("plugin_variants");
    struct Case {
        const char* Name;
        std::string Announced;
    };
    auto id = [](char last) { return std::to_string(vst::four_cc('T', 'K', 'P', last)); };
    // Worked numbers: Tonekeeper8Stereo announces 16 outputs, 8 pairs. tonekeeper10out has last
    // pair 10, so it announces 11 pairs, 22 outputs and a name with 11out. tonekeeper#3 keeps the
    // default 16 pairs, 32 outputs, and a name with no suffix.
    for (const Case& c : {Case{"Tonekeeper8Stereo", "16 " + id('h') + " Tonekeeper 8out"},
                          Case{"tonekeeper11stereo", "22 " + id('k') + " Tonekeeper 11out"},
                          Case{"tonekeeper10out", "22 " + id('1') + " Tonekeeper 11out"},
                          Case{"tonekeeper0out", "2 " + id('1') + " Tonekeeper 1out"},
                          Case{"tonekeeper#3", "32 " + id('C') + " Tonekeeper"}})
        EXPECT_EQ(announced_by_program_named(dir, c.Name), c.Announced) << c.Name;
}

}  // namespace
}  // namespace tk
