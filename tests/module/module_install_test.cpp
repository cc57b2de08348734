/*
 * Installs the build into a scratch prefix with cmake --install and checks that the module lands
 * in lib/vst. It then runs the variant script: a request that includes 21 stereo outputs must fail
 * without creating any link, while 2 and 16 create symlinks to the module. Loading through the
 * 2-stereo link must give four outputs and the matching name.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "host_process.h"
#include "loading/audio/audio_fixture_writer.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

// The README's commands: install into a prefix, then make variant links beside the module.
TEST(ModuleInstall, GoesWhereHostsLookWithVariantLinksBeside)
{
    test::AudioScratchDir prefix("module_install");
    const std::string install = test::shell_quoted(TK_CMAKE_COMMAND) + " --install " +
                                test::shell_quoted(TK_BUILD_DIR) + " --prefix " + test::shell_quoted(prefix.path());
    ASSERT_EQ(std::system((install + " >/dev/null").c_str()), 0);
    const fs::path folder = prefix / "lib" / "vst";
    ASSERT_TRUE(fs::is_regular_file(folder / "tonekeeper.so"));

    const std::string variants = test::shell_quoted(fs::path(TK_SOURCE_DIR) / "scripts" / "install-variants.sh") + " " +
                                 test::shell_quoted(folder);
    // The whole call is refused, so even the valid 3 listed before 21 gets no link.
    EXPECT_NE(std::system((variants + " 3 21 2>/dev/null").c_str()), 0) << "21 stereo outputs are too many";
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "tonekeeper_3stereo.so"))) << "nothing made when refused";
    ASSERT_EQ(std::system((variants + " 2 16 >/dev/null").c_str()), 0);
    // The link target is the bare file name, relative to the folder.
    EXPECT_EQ(fs::read_symlink(folder / "tonekeeper_16stereo.so"), "tonekeeper.so");
    ASSERT_EQ(fs::read_symlink(folder / "tonekeeper_2stereo.so"), "tonekeeper.so");

    test::LoadedModule module(folder / "tonekeeper_2stereo.so");
    ASSERT_EQ(module.error(), "");
    test::HostedPlugin plugin(module.entry());
    EXPECT_EQ(plugin.effect->numOutputs, 4);
    EXPECT_EQ(plugin.text_of(vst::effGetEffectName), "Tonekeeper 2out");
}

}  // namespace
}  // namespace tk
