#include "loading/halion/halion_samples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tk::halion {
namespace {

using Paths = std::vector<std::string>;

TEST(HalionCandidates, FollowTheLibraryFromWhereTheProgramWasSaved)
{
    struct Case {
        std::string Stored, Saved;
        Paths Expected;
    };
    const std::string d = "/new/Lib/Programs/";
    const Case cases[] = {
        // The sample's folder is deeper than the program's: its extra characters are added.
        {"C:\\Lib\\Samples\\Drums\\kick.wav",
         "C:\\Lib\\Programs\\Kit.fxp",
         {"C:\\Lib\\Samples\\Drums\\kick.wav", d + "kick.wav", d + "rums\\kick.wav", d + "Drums\\kick.wav",
          d + "..\\Drums\\kick.wav"}},
        // The program's folder is deeper: as many characters come off its new folder.
        {"C:\\Lib\\kick.wav",
         "C:\\Lib\\Programs\\Kit.fxp",
         {"C:\\Lib\\kick.wav", d + "kick.wav", "/new/Lib/kick.wav", d + "Lib\\kick.wav", d + "..\\Lib\\kick.wav"}},
        // No saved path, and a name without folders.
        {"kick.wav", "", {"kick.wav", d + "kick.wav", d + "kick.wav", d + "kick.wav", d + "kick.wav"}},
        // One backslash after the first character is not yet a folder and a name.
        {"\\kick.wav", "", {"\\kick.wav", d + "kick.wav", d + "kick.wav", d + "kick.wav", d + "kick.wav"}},
        {"D:kick.wav", "", {"D:kick.wav", d + "kick.wav", d + "kick.wav", d + "kick.wav", d + "kick.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored);
        EXPECT_EQ(candidate_paths(c.Stored, d, c.Saved), c.Expected);
    }
}

TEST(HalionCandidates, TheLibraryIsTheFolderAboveTheProgramOrWhereTheSavedPathLeads)
{
    const std::string d = "/new/Lib/Programs/Sub/";
    using Roots = std::vector<std::filesystem::path>;
    EXPECT_EQ(library_roots(d, "", {"C:\\Lib\\a.wav"}), (Roots{"/new/Lib/Programs"}));
    EXPECT_EQ(library_roots(d, "C:\\Lib\\Programs\\Sub\\x.fxp", {"C:\\Lib\\a.wav", "C:\\Lib\\b.wav"}),
              (Roots{"/new/Lib/Programs", "/new/Lib"}));
    // A saved path deeper than the whole folder, or one that would reach the
    // file system's root, opens nothing more.
    EXPECT_EQ(library_roots(d, "C:\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K\\x.fxp", {"C:\\a.wav"}), (Roots{"/new/Lib/Programs"}));
    EXPECT_EQ(library_roots("/a/b/", "C:\\Lib\\x.fxp", {"C:\\a.wav"}), (Roots{"/a"}));
}

TEST(HalionSamples, EqualPathsShareOneSampleAndMissingOnesAreNamedAfterTheirPath)
{
    HalionTree tree;
    for (const char* path : {"C:\\a.wav", "C:\\b.wav", "C:\\a.wav", "C:\\A.wav"}) {
        SampleRecord r;
        r.Path = path;
        r.Name = std::string("name of ") + path;
        tree.Samples.push_back(r);
    }
    const DistinctSamples d = distinct_samples(tree);
    EXPECT_EQ(d.StoredPaths, (Paths{"C:\\a.wav", "C:\\b.wav", "C:\\A.wav"}));
    EXPECT_EQ(d.OfRecord, (std::vector<int>{0, 1, 0, 2}));
    EXPECT_EQ(d.Names[0], "name of C:\\a.wav");

    EXPECT_EQ(found_sample("Kick 01.WAV", "/lib/k.wav").DisplayName, "Kick 01");
    EXPECT_EQ(found_sample("Kick.aiff", "/lib/k.aif").Name, "Kick");
    EXPECT_EQ(found_sample("Kick.ogg", "/lib/k.ogg").Name, "Kick.ogg");
    const StagingSample missing = missing_sample(std::string(300, 'x'));
    EXPECT_EQ(missing.Name.size(), 250u);
    EXPECT_EQ(missing.Name.rfind("NOT FOUND [xxx", 0), 0u);
    EXPECT_EQ(missing.Path.size(), 300u);
    EXPECT_EQ(missing.OwnFile, 1);
    EXPECT_EQ(missing.DataLength, 0);
}

}  // namespace
}  // namespace tk::halion
