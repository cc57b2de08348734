#include "platform/files/output_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

// A writer killed between the renames of files that belong together leaves its list; the
// next write removes what it renamed unless the last file made it. Working folders of the
// older form go once they are an hour old.
TEST_F(OutputFileTest, HalfDoneCommitsAndOldWorkingFoldersAreClearedByTheNextWrite)
{
    const std::string dead = std::to_string(ended_process());
    const auto file = [&](const std::string& name) { std::ofstream(dir / name) << name; };
    const auto list = [&](const std::string& name, const std::vector<fs::path>& files) {
        std::ofstream out(dir / ("." + name + ".partial-" + dead + "-7.commit"));
        for (const fs::path& f : files) out << f.string() << "\n";
    };
    file("A.smpl");
    file("A01.smpl");
    list("A.bank", {dir / "A.bank", dir / "A.smpl", dir / "A01.smpl"});  // killed before A.bank
    file("B.smpl");
    file("B.bank");
    list("B.bank", {dir / "B.bank", dir / "B.smpl"});  // killed after its last rename
    const fs::path outside = dir.parent_path() / ("tk_outside_" + dead);
    std::ofstream(outside) << "not the list's";
    list("C.bank", {dir / "C.bank", outside});
    const auto hidden = [&](const std::string& name, bool old) {
        fs::create_directories(dir / name);
        if (old) fs::last_write_time(dir / name, fs::file_time_type::clock::now() - std::chrono::hours(2));
    };
    hidden(".Song(1).partial-a1B2c3", true);
    hidden(".Song(2).partial-x9Y8z7", false);  // an older version may still be writing it
    hidden(".Song(3).partial-a1B2c", true);    // not the form
    file(".notes.partial-q1w2e3");             // a file, not a working folder

    std::string problem;
    ASSERT_TRUE(write_whole_file((dir / "y.spf").string(), "text", problem)) << problem;
    std::vector<std::string> left = names();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".Song(2).partial-x9Y8z7", ".Song(3).partial-a1B2c",
                                               ".notes.partial-q1w2e3", "B.bank", "B.smpl", "y.spf"}));
    EXPECT_TRUE(fs::exists(outside));
    fs::remove(outside);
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
