// Where decoded samples are kept, and how a cache file is written.
#include "loading/decoding/decoded_sample_cache.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "loading/audio/audio_fixture_writer.h"
#include "platform/files/output_file.h"
#include "support/scoped_environment.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

// Describes one cache-folder rule: the environment to set, the library file to cache for, and
// where the folder should appear.
struct FolderCase {
    const char* Name;
    std::optional<std::string> CacheHome;  // under the scratch folder; "file" is a plain file
    std::optional<std::string> Home;
    const char* Library;  // under the scratch folder
    const char* Expected;  // the folder's parent under the scratch folder; "" for none
};

// A HOME-based folder is used only when XDG_CACHE_HOME is absent or empty. When neither variable
// gives a folder that can be made, the folder goes beside the library; under a plain file, not
// even that works.
const FolderCase kFolderCases[] = {
    {"CacheHomeFirst", "xdg", "home", "lib/font.sf3", "xdg/tonekeeper/decoded_cache"},
    {"HomeWithoutCacheHome", std::nullopt, "home", "lib/font.sf3", "home/.cache/tonekeeper/decoded_cache"},
    {"EmptyCacheHomeMeansHome", "", "home", "lib/font.sf3", "home/.cache/tonekeeper/decoded_cache"},
    {"BesideOnlyWithoutAUserCache", std::nullopt, std::nullopt, "lib/font.sf3", "lib"},
    {"BesideWhenTheUserCacheCannotBeMade", "file", std::nullopt, "lib/font.sf3", "lib"},
    {"NoneWhenNeitherCanBeMade", "file", std::nullopt, "file/font.sf3", ""},
};

class CacheFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(CacheFolder, FollowsTheUsersCacheBeforeTheLibrarysFolder)
{
    const FolderCase& c = GetParam();
    test::AudioScratchDir dir{"cache_folder"};
    fs::create_directories(dir / "lib");
    // This one-byte plain file means that a cache home or library folder named "file" cannot be
    // created as a folder.
    test::write_file(dir / "file", {1});
    // Relative names become scratch paths, while absent and empty values stay as they are, so
    // those cases reach the environment unchanged.
    const auto under = [&](const std::optional<std::string>& p) {
        return p && !p->empty() ? std::optional((dir / *p).string()) : p;
    };
    test::ScopedEnvironment cacheHome{"XDG_CACHE_HOME", under(c.CacheHome)};
    test::ScopedEnvironment home{"HOME", under(c.Home)};

    std::string why;
    const fs::path folder = writable_cache_folder(dir / c.Library, "decoded_cache", why);
    if (*c.Expected == 0) {
        EXPECT_TRUE(folder.empty());
        EXPECT_NE(why.find("can be written"), std::string::npos) << why;
        return;
    }
    EXPECT_TRUE(fs::is_directory(folder)) << why;
    // Beside the library the folder is simply named decoded_cache. In a user cache it is a
    // subfolder whose name starts with "font-", and no folder is made beside the library.
    if (std::string(c.Expected) == "lib") {
        EXPECT_EQ(folder, dir / "lib" / "decoded_cache");
    } else {
        EXPECT_EQ(folder.parent_path(), dir / c.Expected);
        EXPECT_EQ(folder.filename().string().rfind("font-", 0), 0u) << folder;
        EXPECT_FALSE(fs::exists(dir / "lib" / "decoded_cache"));
    }
}

std::string case_name(const ::testing::TestParamInfo<FolderCase>& c) { return c.param.Name; }

INSTANTIATE_TEST_SUITE_P(Rules, CacheFolder, ::testing::ValuesIn(kFolderCases), case_name);

TEST(CacheFolderKey, TwoLibrariesOfOneNameNeverShareAFolderAndOneLibraryKeepsItsOwn)
{
    test::AudioScratchDir dir{"cache_key"};
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    test::ScopedEnvironment cacheHome{"XDG_CACHE_HOME", (dir / "cache").string()};
    std::string why;
    const fs::path a = writable_cache_folder(dir / "a" / "font.sf3", "decoded_cache", why);
    const fs::path b = writable_cache_folder(dir / "b" / "font.sf3", "decoded_cache", why);
    // b/../a names the same library as a, so the chosen folder must not depend on how the path is
    // spelled.
    const fs::path again = writable_cache_folder(dir / "b" / ".." / "a" / "font.sf3", "decoded_cache", why);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, again);
}

TEST(CacheFile, AFailedWriteLeavesNoCacheAndNoTemporaryAndSaysWhy)
{
    test::AudioScratchDir dir{"cache_write"};
    const std::vector<std::uint8_t> frames(100, 7);
    const std::span<const std::uint8_t> streams[] = {frames};
    std::string why;
    // The injected fault fails only the finishing step, with ENOSPC, and it is cleared before any
    // check so later writes proceed normally.
    platform::set_write_fault([](platform::WriteStep step) { return step == platform::WriteStep::Finish ? ENOSPC : 0; });
    EXPECT_FALSE(write_cache_file(dir / "x.pcm", streams, why));
    platform::set_write_fault(nullptr);
    EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;
    // An empty scratch folder shows that neither the target nor any temporary file was left
    // behind.
    EXPECT_TRUE(fs::is_empty(dir.path()));

    ASSERT_TRUE(write_cache_file(dir / "x.pcm", streams, why)) << why;
    // With the fault cleared, the same write succeeds and the cache file reports the 100 bytes of
    // its one stream.
    EXPECT_EQ(cached_stream_bytes(dir / "x.pcm", 1), 100);
}

}  // namespace
}  // namespace tk
