/*
 * Tests tonekeeper's top-level command line, run in-process through `run`, which captures the
 * status and both streams. Help and version must go to standard output with status 0. A missing or
 * unknown command must exit with 2, putting one line and then the usage on standard error. Each
 * subcommand's --help must explain, on a line of its own, every option its usage lines name.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>
#include "command_run.h"
#include "support/project_version.h"

namespace tk {
namespace {

using test::CommandRun;

CommandRun run(const std::vector<std::string>& args) { return test::tonekeeper(args); }

TEST(CommandLine, HelpAndVersionGoToStandardOutput)
{
    // Both spellings of help must list the usage of at least render and inspect, with nothing on
    // standard error.
    for (const char* help : {"--help", "-h"}) {
        const CommandRun r = run({help});
        EXPECT_EQ(r.Status, 0) << help;
        EXPECT_NE(r.Out.find("usage: tonekeeper render"), std::string::npos) << r.Out;
        EXPECT_NE(r.Out.find("usage: tonekeeper inspect"), std::string::npos) << r.Out;
        EXPECT_TRUE(r.Err.empty()) << r.Err;
    }
    const CommandRun version = run({"--version"});
    EXPECT_EQ(version.Status, 0);
    ASSERT_FALSE(test::project_version().empty());
    EXPECT_EQ(version.Out, "tonekeeper " + test::project_version() + "\n");
    EXPECT_TRUE(version.Err.empty());

    const CommandRun sub = run({"inspect", "--help"});
    EXPECT_EQ(sub.Status, 0);
    // rfind(x, 0) == 0 means the output starts with x: a subcommand's help begins directly with
    // its own usage.
    EXPECT_EQ(sub.Out.rfind("usage: tonekeeper inspect", 0), 0u) << sub.Out;
}

TEST(CommandLine, ANoOrUnknownCommandIsOneLineThenTheUsage)
{
    struct Case {
        std::vector<std::string> Args;
        const char* Says;
    };
    for (const Case& c :
         {Case{{}, "tonekeeper: no command given\n"}, Case{{"bogus"}, "tonekeeper: unknown command bogus\n"},
          Case{{"--verbose"}, "tonekeeper: unknown command --verbose\n"}}) {
        const CommandRun r = run(c.Args);
        EXPECT_EQ(r.Status, 2) << c.Says;
        EXPECT_TRUE(r.Out.empty()) << r.Out;
        // The message must be the very first line, and the general usage must follow it.
        EXPECT_EQ(r.Err.rfind(c.Says, 0), 0u) << r.Err;
        EXPECT_NE(r.Err.find("usage: tonekeeper render"), std::string::npos) << r.Err;
    }
}

// Every option a command's usage names is explained on a line of its own in its --help.
TEST(CommandLine, EachCommandsHelpExplainsEveryOptionOfItsUsage)
{
    for (const char* command : {"render", "inspect", "convert", "archive", "play"}) {
        const CommandRun r = run({command, "--help"});
        EXPECT_EQ(r.Status, 0) << command;
        std::istringstream lines(r.Out);
        std::string usage, explained;
        // The usage block is the leading run of lines that start with "usage:" or a space. Once a
        // line breaks the run, inUsage stays false, so every later line counts as explanation even
        // if indented.
        bool inUsage = true;
        for (std::string line; std::getline(lines, line);) {
            inUsage = inUsage && (line.starts_with("usage:") || line.starts_with(" "));
            (inUsage ? usage : explained) += line + "\n";
        }
        // At least three lines of explanation must follow the usage.
        EXPECT_GE(std::count(explained.begin(), explained.end(), '\n'), 3) << r.Out;
        std::istringstream words(usage);
        for (std::string word; words >> word;) {
            const std::size_t dash = word.find('-');
            if (dash == std::string::npos) continue;
            // The option runs from the first dash to the next space, '|' or ']', or to the end of
            // the word: "[--all]" gives "--all", while "[-o|--out]" gives only "-o".
            const std::string option = word.substr(dash, word.find_first_of(" |]", dash) - dash);
            // The option must open an explanation line indented by two spaces and be followed by a
            // space.
            EXPECT_NE(explained.find("\n  " + option + " "), std::string::npos)
                << command << " " << option << "\n" << r.Out;
        }
    }
}

}  // namespace
}  // namespace tk
