#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// What every sub-command of `tonekeeper` shares: its exit statuses and the
// way it answers `--help` and mistakes in its arguments.
namespace tk {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;  // the command could not do its work
constexpr int kExitUsage = 2;   // the arguments were wrong; nothing was done

// True when `args` ask for the usage: "--help" or "-h" at any place.
bool asks_for_help(const std::vector<std::string>& args);

// A mistake in the arguments: one line naming it after `command`, then
// `usage`, on `err`. Returns kExitUsage.
int usage_error(std::ostream& err, const std::string& command, const std::string& problem, const char* usage);

// `tonekeeper [--help | --version | render ... | inspect ...]`: runs the
// sub-command that `args` name and returns the exit status.
int run_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tk
