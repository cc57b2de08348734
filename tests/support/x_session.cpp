/*
 * Gives window tests one Xvfb per process, the display it chose, and helpers that run X tools and
 * collect their output. shared() starts the server on first use. Xvfb reports its display number
 * through a pipe, and the constructor then sets DISPLAY. The server is stopped when the static
 * object is destroyed at program exit. Screenshots, xdotool and window counting all go through
 * run_command, which spawns a program with its stdout on a pipe, reads until EOF and then reaps
 * the program.
 */
#include "support/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support/png_image.h"

// Children get the current environment, so a DISPLAY set by the session reaches every tool started
// afterwards.
extern char** environ;

namespace tk::test {
namespace {

// The limit applies to each wait for the next character, not to the whole start-up.
constexpr int kStartMilliseconds = 10000;

// The pointers point into `arguments`, which must outlive the result; spawn keeps its own copy for
// that reason.
std::vector<char*> argv_of(std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Starts `arguments` with its output into `outputFd`; -1 when it failed.
pid_t spawn(std::vector<std::string> arguments, int outputFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    std::vector<char*> argv = argv_of(arguments);
    pid_t pid = -1;
    // posix_spawnp returns an error number rather than -1, and pid is valid only when that number
    // is 0.
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// The display number Xvfb writes to its -displayfd once it accepts connections.
std::string read_display_number(int fd)
{
    std::string number;
    pollfd ready{fd, POLLIN, 0};
    // A timeout, a poll error, EOF from an exited Xvfb, or a newline all end the loop; "99\n"
    // gives "99".
    while (poll(&ready, 1, kStartMilliseconds) > 0) {
        char c = 0;
        if (read(fd, &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    return number;
}

// Xvfb on a display number of its choosing, written to `displayFd`. It ends with this
// process even when a test crashes, and holds none of the test's output pipes, so a test
// runner never waits for it.
pid_t start_server(int displayFd, const std::string& log)
{
    std::string fd = std::to_string(displayFd);
    std::vector<std::string> arguments = {"Xvfb",         "-displayfd", fd,    "-screen", "0",
                                          "1280x1024x24", "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv = argv_of(arguments);
    pid_t parent = getpid();
    // Uses fork rather than spawn so that the child can ask for SIGTERM when its parent dies. The
    // check after prctl catches a parent that died before the request took effect.
    pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    int quiet = open("/dev/null", O_RDWR);
    int errors = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(quiet, STDIN_FILENO);
    dup2(quiet, STDOUT_FILENO);
    // stdin and stdout go to /dev/null, and stderr goes to the log, or to /dev/null when the log
    // cannot be opened.
    dup2(errors >= 0 ? errors : quiet, STDERR_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
}

}  // namespace

XvfbSession& XvfbSession::shared()
{
    static XvfbSession session;
    return session;
}

XvfbSession::XvfbSession()
{
    if (!has_program("Xvfb")) {
        whyNot_ = "Xvfb is not installed (Debian package xvfb)";
        return;
    }
    // Only the write end goes to Xvfb.
    int pipeFds[2];
    // The read end is close-on-exec, so Xvfb inherits only the write end that -displayfd names.
    if (pipe(pipeFds) != 0 || fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC) != 0) {
        whyNot_ = "no pipe for Xvfb";
        return;
    }
    std::string log =
        (std::filesystem::temp_directory_path() / ("tk-xvfb-" + std::to_string(getpid()) + ".log")).string();
    pid_ = start_server(pipeFds[1], log);
    // Without this close, the parent's own write end would keep EOF from arriving, and a dead Xvfb
    // would only be noticed at the timeout.
    close(pipeFds[1]);
    std::string number = pid_ > 0 ? read_display_number(pipeFds[0]) : "";
    close(pipeFds[0]);
    if (number.empty()) {
        whyNot_ = "Xvfb did not start; see " + log;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        return;
    }
    // The log is deleted only on success; on failure it is kept for the message.
    std::filesystem::remove(log);
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
}

XvfbSession::~XvfbSession()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

CommandResult run_command(const std::vector<std::string>& arguments)
{
    CommandResult result;
    int pipeFds[2];
    // If the pipe fails, ExitCode stays -1 and Output stays empty.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    pid_t pid = spawn(arguments, pipeFds[1]);
    // The parent closes its write end so that read returns 0 once the child exits. When the spawn
    // failed, the loop then ends at once.
    close(pipeFds[1]);
    std::uint8_t buffer[65536];
    ssize_t got = 0;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.Output.insert(result.Output.end(), buffer, buffer + got);
    close(pipeFds[0]);
    int status = 0;
    // ExitCode stays -1 when the spawn failed or the child was ended by a signal.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
    return result;
}

bool has_program(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((std::filesystem::path(folder) / name).c_str(), X_OK) == 0) return true;
    return false;
}

ui::Image screenshot(unsigned long id)
{
    CommandResult shot = run_command({"import", "-window", std::to_string(id), "png:-"});
    if (shot.ExitCode != 0) return {};
    return decode_png(shot.Output);
}

bool xdotool(unsigned long id, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"xdotool"};
    // Only an argument that is exactly "{id}" is replaced; a longer text containing it is passed
    // unchanged.
    for (const std::string& a : arguments) command.push_back(a == "{id}" ? std::to_string(id) : a);
    return run_command(command).ExitCode == 0;
}

int window_count()
{
    CommandResult tree = run_command({"xwininfo", "-root", "-tree"});
    std::istringstream lines(tree.text());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        std::size_t start = line.find_first_not_of(' ');
        // Counts indented lines that begin with "0x", which are window lines such as `
        // 0x200001 "x": ...`. Lines such as "  2 children:" and the unindented header are not
        // counted.
        if (start != std::string::npos && start > 0 && line.compare(start, 2, "0x") == 0) ++count;
    }
    return count;
}

}  // namespace tk::test
