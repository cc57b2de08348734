/*
 * Runs a command's entry point in this process with string streams for its output and error, so
 * tests check the exit status and both texts without starting a separate tonekeeper process.
 */
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace tk::test {

// What a command printed and returned.
struct CommandRun {
    int Status = 0;
    std::string Out, Err;
};

using CommandEntry = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);

inline CommandRun run_capturing(CommandEntry command, const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    CommandRun run;
    run.Status = command(args, out, err);
    run.Out = out.str();
    run.Err = err.str();
    return run;
}

// `tonekeeper ARGS...` in this process.
inline CommandRun tonekeeper(const std::vector<std::string>& args) { return run_capturing(&run_command_line, args); }

}  // namespace tk::test
