#include "platform/files/output_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/byte_source.h"

namespace tk::platform {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("tk_output_file_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        set_write_fault({});
        fs::remove_all(dir);
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> list;
        for (const auto& entry : fs::directory_iterator(dir)) list.push_back(entry.path().filename().string());
        return list;
    }
    // The id of a process that has ended and been waited for.
    static pid_t ended_process()
    {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return child;
    }

    fs::path dir;
};

// A full disk at each step of replacing a file leaves the old file whole and no temporary.
TEST_F(OutputFileTest, FailureAtAnyStepKeepsTheOldFileAndLeavesNoTemporary)
{
    const std::string path = (dir / "song.spf").string();
    std::string problem;
    ASSERT_TRUE(write_whole_file(path, "old text", problem)) << problem;
    // The steps of a two-part write: write, write, finish, commit.
    for (int failing = 1; failing <= 4; ++failing) {
        int step = 0;
        set_write_fault([&](WriteStep) { return ++step == failing ? ENOSPC : 0; });
        OutputFile file;
        problem.clear();
        const bool written = file.create(path, problem) && file.write("new ", 4, problem) &&
                             file.write("text", 4, problem) && file.close(problem);
        EXPECT_FALSE(written) << failing;
        EXPECT_EQ(problem, "cannot write " + path + ": No space left on device") << failing;
        EXPECT_EQ(read_file_start(path, 100), "old text") << failing;
        EXPECT_EQ(names(), std::vector<std::string>{"song.spf"}) << failing;
    }
    set_write_fault({});
    ASSERT_TRUE(write_whole_file(path, "new text", problem)) << problem;
    EXPECT_EQ(read_file_start(path, 100), "new text");
    EXPECT_EQ(names(), std::vector<std::string>{"song.spf"});
}

// Until committed, nothing is under the final name; a file not committed leaves nothing.
TEST_F(OutputFileTest, FinishedFilesAppearOnlyWhenCommitted)
{
    const std::string path = (dir / "x.smpl").string();
    std::string problem;
    {
        OutputFile file;
        ASSERT_TRUE(file.create(path, problem) && file.write("frames", 6, problem) && file.finish(problem));
        EXPECT_FALSE(fs::exists(path));
        ASSERT_EQ(names().size(), 1u);
        EXPECT_TRUE(names()[0].starts_with(".x.smpl.partial-")) << names()[0];
    }
    EXPECT_TRUE(names().empty());
}

// A killed writer's temporaries (files and folders) go with the next write in their
// folder; a running writer's stay, and so do names that merely look alike.
TEST_F(OutputFileTest, TemporariesOfEndedWritersAreClearedByTheNextWrite)
{
    const std::string dead = std::to_string(ended_process());
    const std::string alive = std::to_string(::getppid());
    std::ofstream(dir / (".F(1).smpl.partial-" + dead + "-0")) << "orphan";
    fs::create_directories(dir / (".Song.partial-" + dead + "-3") / "inner");
    std::ofstream(dir / (".x.bank.partial-" + alive + "-0")) << "in progress";
    std::ofstream(dir / ".notes.partial-draft") << "the user's";
    std::ofstream(dir / "F(1).smpl") << "the user's";

    std::string problem;
    ASSERT_TRUE(write_whole_file((dir / "y.spf").string(), "text", problem)) << problem;
    std::vector<std::string> left = names();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".notes.partial-draft", ".x.bank.partial-" + alive + "-0", "F(1).smpl",
                                               "y.spf"}));
}

TEST_F(OutputFileTest, DevicesAreRefusedAndLinksAreFollowed)
{
    std::string problem;
    EXPECT_FALSE(write_whole_file("/dev/null", "text", problem));
    EXPECT_EQ(problem, "cannot write /dev/null: it is not a regular file");

    ASSERT_TRUE(write_whole_file((dir / "target").string(), "old", problem)) << problem;
    fs::create_symlink(dir / "target", dir / "link");
    ASSERT_TRUE(write_whole_file((dir / "link").string(), "new", problem)) << problem;
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(read_file_start(dir / "target", 100), "new");
}

}  // namespace
}  // namespace tk::platform
