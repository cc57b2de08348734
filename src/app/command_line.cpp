/*
 * Dispatches the first argument to the runner of that sub-command and passes it the remaining
 * arguments. Top-level --help and --version are answered directly. The shared help test and
 * usage-error format used by every sub-command are defined here too.
 */
#include "app/command_line.h"

#include <algorithm>
#include <ostream>

#include "app/archive_command.h"
#include "app/convert_command.h"
#include "app/inspect_command.h"
#include "app/play_command.h"
#include "app/render_command.h"
#include "app/render_options.h"
#include "platform/build_info.h"

namespace tk {

namespace {

void print_usage(std::ostream& to)
{
    to << kRenderUsage << kInspectUsage << kConvertUsage << kArchiveUsage << kPlayUsage
       << "       tonekeeper --help | --version\n"
       << "Each command explains its options with --help.\n";
}

}  // namespace

bool asks_for_help(const std::vector<std::string>& args)
{
    // Looks at every argument, so `tonekeeper convert in out --help` shows help instead of
    // converting.
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

int usage_error(std::ostream& err, const std::string& command, const std::string& problem, const char* usage)
{
    err << command << ": " << problem << "\n" << usage;
    return kExitUsage;
}

int run_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const std::string command = args.empty() ? std::string() : args[0];
    // An empty args gives an empty command and an empty rest; the command then falls through to
    // "no command given".
    const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (command == "render") return run_render(rest, out, err);
    if (command == "inspect") return run_inspect(rest, out, err);
    if (command == "convert") return run_convert(rest, out, err);
    if (command == "archive") return run_archive(rest, out, err);
    if (command == "play") return run_play(rest, out, err);
    if (command == "--help" || command == "-h") {
        print_usage(out);
        return kExitDone;
    }
    if (command == "--version") {
        out << "tonekeeper " << platform::tonekeeper_version() << "\n";
        return kExitDone;
    }
    // An unknown or missing command prints the full usage on err and returns kExitUsage (2).
    const std::string problem = command.empty() ? "no command given" : "unknown command " + command;
    err << "tonekeeper: " << problem << "\n";
    print_usage(err);
    return kExitUsage;
}

}  // namespace tk
