#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/canvas.h"

// A virtual X display for window tests, and the X tools that drive and inspect it.
namespace tk::test {

// Xvfb on a free display number, started on first use and stopped when the test program
// ends; DISPLAY points at it meanwhile. Tests that need it skip with `why_not()` when it
// cannot run (Xvfb not installed, say).
class XvfbSession {
public:
    static XvfbSession& shared();
    bool running() const { return pid_ > 0; }
    const std::string& why_not() const { return whyNot_; }
    const std::string& display() const { return display_; }

    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

private:
    XvfbSession();

    pid_t pid_ = -1;
    std::string display_;
    std::string whyNot_;
};

struct CommandResult {
    int ExitCode = -1;  // -1 when the program could not be started
    std::vector<std::uint8_t> Output;
    std::string text() const { return {Output.begin(), Output.end()}; }
};

// Runs a program found on PATH with `arguments`, waits for it and collects its output.
CommandResult run_command(const std::vector<std::string>& arguments);
bool has_program(const std::string& name);

// What the screen shows of window `id` (ImageMagick's import); empty when it fails.
ui::Image screenshot(unsigned long id);

// xdotool with the arguments; "{id}" in an argument stands for the window id. True when
// it succeeded.
bool xdotool(unsigned long id, const std::vector<std::string>& arguments);

// Windows the display has, at any depth (xwininfo -root -tree).
int window_count();

}  // namespace tk::test
