/*
 * Drives the X11 child window on a virtual X server: xdotool moves the pointer and presses keys,
 * and a RecordingHandler turns each callback into a text line the tests compare. WindowTest opens
 * a top-level frame and a child inside it, waits for each to paint, then clears the record; each
 * input step runs xdotool and pumps both windows so the events arrive. Other tests compare
 * screenshots of presented canvases, run timers, resize, use two windows on separate connections,
 * and check that closing windows returns X windows, shared-memory segments and descriptors to
 * their earlier counts. Tests skip when the server or tools are missing.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/window.h"
#include "support/x_session.h"

namespace tk::ui {
namespace {

using test::xdotool;
using test::XvfbSession;

// Everything a window reports, one line per call, in a form a test can compare.
class RecordingHandler : public WindowHandler {
public:
    // One line per input callback in arrival order, such as "down left 20,30 double shift"; paints
    // and timer ticks are only counted.
    std::vector<std::string> Calls;
    int Paints = 0;
    int Ticks = 0;

    void on_paint(const Rect&) override { ++Paints; }
    void on_mouse_down(MouseButton button, int x, int y, bool doubleClick, Modifiers m) override
    {
        std::ostringstream line;
        line << "down " << name(button) << " " << x << "," << y << (doubleClick ? " double" : "");
        record(line, m);
    }
    void on_mouse_up(MouseButton button, int x, int y, Modifiers m) override
    {
        std::ostringstream line;
        line << "up " << name(button) << " " << x << "," << y;
        record(line, m);
    }
    void on_mouse_move(int x, int y, Modifiers m) override
    {
        std::ostringstream line;
        line << "move " << x << "," << y;
        record(line, m);
    }
    void on_wheel(int steps, int x, int y, Modifiers m) override
    {
        std::ostringstream line;
        line << "wheel " << steps << " " << x << "," << y;
        record(line, m);
    }
    void on_key_down(int key, const char* text, Modifiers m) override
    {
        std::ostringstream line;
        line << "key " << key << " '" << text << "'";
        record(line, m);
    }
    void on_key_up(int key, Modifiers m) override
    {
        std::ostringstream line;
        line << "key up " << key;
        record(line, m);
    }
    void on_timer(int id) override
    {
        ++Ticks;
        // OnTimer lets a test act inside a tick, such as stopping the timer from its own callback.
        if (OnTimer) OnTimer(id);
    }

    // The calls other than pointer moves, which xdotool's pointer warps add in between.
    std::vector<std::string> without_moves() const
    {
        std::vector<std::string> kept;
        for (const std::string& c : Calls)
            if (!c.starts_with("move")) kept.push_back(c);
        return kept;
    }

    std::function<void(int)> OnTimer;

private:
    void record(std::ostringstream& line, Modifiers m)
    {
        // Modifiers follow in a fixed order, shift, ctrl, alt, so expected lines must list them
        // that way.
        line << (m.Shift ? " shift" : "") << (m.Control ? " ctrl" : "") << (m.Alt ? " alt" : "");
        Calls.push_back(line.str());
    }
    static const char* name(MouseButton b)
    {
        // Any button other than Left and Right prints as middle.
        return b == MouseButton::Left ? "left" : b == MouseButton::Right ? "right" : "middle";
    }
};

// Processes events until `done` holds or `milliseconds` pass.
template <typename Done>
bool pump_until(std::initializer_list<ChildWindow*> windows, Done done, int milliseconds = 3000)
{
    // The deadline is checked only between rounds, each calling wait_events(10) on every window in
    // turn; false means time ran out.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        for (ChildWindow* w : windows) w->wait_events(10);
    }
    return true;
}

void pump_for(std::initializer_list<ChildWindow*> windows, int milliseconds)
{
    // A condition that never holds turns pump_until into a fixed-length pump.
    pump_until(
        windows, [] { return false; }, milliseconds);
}

// A top-level window standing in for the host's frame, and our window inside it, both
// painted once, with the pointer parked on the frame.
class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        XvfbSession& xvfb = XvfbSession::shared();
        // A missing server or tool skips the test instead of failing it.
        if (!xvfb.running()) GTEST_SKIP() << xvfb.why_not();
        for (const char* tool : {"xdotool", "import", "xwininfo"})
            if (!test::has_program(tool)) GTEST_SKIP() << tool << " is not installed (xdotool, imagemagick, x11-utils)";
        // The frame is made with parent 0 and our windows with the frame's id as parent.
        frame_ = ChildWindow::create(0, 400, 300, frameHandler_, "Host frame");
        ASSERT_TRUE(frame_);
        window_ = open_child(handler_, 200, 150);
        // Parking the pointer at (390,290), outside the 200×150 child, keeps it from giving the
        // child events when a test starts.
        xdotool(frame_->id(), {"mousemove", "--window", "{id}", "390", "290"});
        pump_for({frame_.get(), window_.get()}, 50);
        // Clearing after the settling pump drops setup events, so each test sees only its own
        // input.
        handler_.Calls.clear();
    }

    std::unique_ptr<ChildWindow> open_child(RecordingHandler& handler, int width, int height)
    {
        // A null window is returned as it is; otherwise this waits up to 3 s for the first paint,
        // and either failure is only recorded.
        auto window = ChildWindow::create(frame_->id(), width, height, handler);
        EXPECT_TRUE(window);
        if (window) {
            EXPECT_TRUE(pump_until({frame_.get(), window.get()}, [&] { return handler.Paints > 0; }));
        }
        return window;
    }

    // xdotool against our window, then the events it caused.
    void input(std::vector<std::string> arguments)
    {
        // "{id}" in the arguments stands for the id passed first, so every step targets our
        // window.
        ASSERT_TRUE(xdotool(window_->id(), arguments));
        // 100 ms of pumping lets the events of the run arrive before the test reads the record.
        pump_for({frame_.get(), window_.get()}, 100);
    }

    RecordingHandler frameHandler_;
    RecordingHandler handler_;
    std::unique_ptr<ChildWindow> frame_;
    std::unique_ptr<ChildWindow> window_;
};

Canvas pattern(int width, int height)
{
    // Colours depend on x and y and the white frame marks the edges, so a shift or crop shows in a
    // screenshot.
    Canvas canvas(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) canvas.put(x, y, rgb(x * 5, y * 7, (x ^ y) & 0xFF));
    canvas.frame({0, 0, width, height}, rgb(255, 255, 255));
    return canvas;
}

// Shared-memory segments this process made (System V), attached or marked for removal.
// Other test programs running at the same time make their own.
int shared_memory_segments()
{
    // /proc/sysvipc/shm lists every System V segment on the machine after a heading line; the
    // fifth field is the creator's process id, which keeps only ours.
    std::ifstream list("/proc/sysvipc/shm");
    std::string line;
    std::getline(list, line);  // the heading
    int count = 0;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        long key = 0, id = 0, size = 0, creator = 0;
        std::string permissions;
        fields >> key >> id >> permissions >> size >> creator;
        if (creator == getpid()) ++count;
    }
    return count;
}

int open_descriptors()
{
    // The entries include "." and ".." and the descriptor opendir holds, the same on every call,
    // so only differences between calls mean anything.
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count;
}

// The parameter true forces the plain copy; false uses shared memory.
class WindowCopyTest : public WindowTest, public testing::WithParamInterface<bool> {};

// Both ways of copying show the canvas exactly; the shared-memory way holds a segment
// while the window lives, the plain one none.
TEST_P(WindowCopyTest, ScreenshotEqualsThePresentedCanvas)
{
    const bool plain = GetParam();
    // Set just before open_child and unset just after, so the choice applies to this window alone.
    if (plain) setenv("TK_X11_NO_SHM", "1", 1);
    int segments = shared_memory_segments();
    RecordingHandler handler;
    auto window = open_child(handler, 120, 90);
    unsetenv("TK_X11_NO_SHM");
    ASSERT_TRUE(window);

    Canvas canvas = pattern(160, 100);  // larger than the window, as the editor's buffer is
    // The 160×100 canvas shows only its top-left 120×90 in the window, which expected copies pixel
    // by pixel.
    window->present(canvas, {0, 0, 160, 100});
    Image shot = test::screenshot(window->id());
    Image expected(120, 90);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) expected.at(x, y) = canvas.image().at(x, y);
    EXPECT_TRUE(shot == expected) << "screenshot " << shot.width() << "x" << shot.height();
    // Shared copying holds exactly one more segment than before the window existed.
    EXPECT_EQ(shared_memory_segments(), segments + (plain ? 0 : 1));

    // A part only changes that part.
    Canvas changed = canvas;
    changed.fill({0, 0, 160, 100}, rgb(0, 0, 255));
    // The part covers x 10 to 39 and rows 20 to 24: (39,24) is its last pixel and turns blue,
    // while (40,24) and (10,25) just outside keep the old pattern though the whole canvas changed.
    window->present(changed, {10, 20, 30, 5});
    shot = test::screenshot(window->id());
    ASSERT_EQ(shot.width(), 120);
    EXPECT_EQ(shot.at(10, 20), rgb(0, 0, 255));
    EXPECT_EQ(shot.at(39, 24), rgb(0, 0, 255));
    EXPECT_EQ(shot.at(40, 24), canvas.image().at(40, 24));
    EXPECT_EQ(shot.at(10, 25), canvas.image().at(10, 25));

    // Destroying the window must release its segment.
    window.reset();
    EXPECT_EQ(shared_memory_segments(), segments);
}

INSTANTIATE_TEST_SUITE_P(Copies, WindowCopyTest, testing::Bool(), [](const testing::TestParamInfo<bool>& p) {
    return std::string(p.param ? "Plain" : "Shared");
});

TEST_F(WindowTest, ClicksDoubleClicksAndTheWheelArriveWithPositionAndButton)
{
    // Moving once first puts every later click at 20,30; the moves xdotool adds are dropped by
    // without_moves.
    input({"mousemove", "--window", "{id}", "20", "30"});
    input({"click", "1"});
    input({"click", "3"});
    // Two presses 60 ms apart give one plain press and one double; buttons 4 and 5 arrive as wheel
    // steps +1 and -1, not as presses.
    input({"click", "--repeat", "2", "--delay", "60", "1"});
    input({"click", "4"});
    input({"click", "5"});
    // Holding shift adds key 16 down and up around the click, and both middle-button calls carry
    // the shift modifier.
    input({"keydown", "shift", "click", "2", "keyup", "shift"});
    const std::vector<std::string> expected = {
        "down left 20,30", "up left 20,30",           "down right 20,30",      "up right 20,30",  "down left 20,30",
        "up left 20,30",   "down left 20,30 double",  "up left 20,30",         "wheel 1 20,30",   "wheel -1 20,30",
        "key 16 ''",       "down middle 20,30 shift", "up middle 20,30 shift", "key up 16 shift",
    };
    EXPECT_EQ(handler_.without_moves(), expected);
}

// A second press is a double click only soon enough, near enough and with the same button;
// a third starts over.
TEST_F(WindowTest, DoubleClicksNeedTheSameButtonSoonAndNear)
{
    // Each case is one xdotool run after a first click, so a loaded machine adds no delay.
    struct Case {
        const char* Name;
        std::vector<std::string> Second;
        bool Double;
    };
    const Case cases[] = {
        {"same place at once", {"click", "1"}, true},
        {"3 px away", {"mousemove", "--window", "{id}", "53", "50", "click", "1"}, true},
        {"6 px away", {"mousemove", "--window", "{id}", "56", "50", "click", "1"}, false},
        {"after 700 ms", {"sleep", "0.7", "click", "1"}, false},
        {"other button", {"click", "3"}, false},
    };
    for (const Case& c : cases) {
        // 600 ms of pumping lets an earlier click age out, so the case's first press is never a
        // second one.
        pump_for({window_.get()}, 600);  // no double click with what went before
        std::vector<std::string> steps = {"mousemove", "--window", "{id}", "50", "50", "click", "1"};
        steps.insert(steps.end(), c.Second.begin(), c.Second.end());
        handler_.Calls.clear();
        input(steps);
        auto calls = handler_.without_moves();
        // Two presses and two releases: calls[0] is the first press, calls[2] the second.
        ASSERT_EQ(calls.size(), 4u) << c.Name;
        EXPECT_FALSE(calls[0].ends_with("double")) << c.Name << ": " << calls[0];
        // The limits lie between the cases: 3 px is near enough and 6 px not, 700 ms is too late,
        // and another button never pairs.
        EXPECT_EQ(calls[2].ends_with("double"), c.Double) << c.Name << ": " << calls[2];
    }
    handler_.Calls.clear();
    input({"click", "--repeat", "3", "--delay", "60", "1"});
    auto calls = handler_.without_moves();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_TRUE(calls[2].ends_with("double"));
    EXPECT_FALSE(calls[4].ends_with("double")) << "a third press is a new first click";
}

TEST_F(WindowTest, DragAndCaptureReportPositionsOutsideTheWindow)
{
    input({"mousemove", "--window", "{id}", "10", "10"});
    input({"mousedown", "1"});
    input({"mousemove", "--window", "{id}", "50", "40"});
    // While the button is held, moves past the 200×150 window still reach it, in its own
    // coordinates, up to and including the release.
    input({"mousemove", "--window", "{id}", "250", "160"});  // beyond the window, inside the frame
    input({"mouseup", "1"});
    const std::vector<std::string> drag = {"down left 10,10", "move 50,40", "move 250,160", "up left 250,160"};
    std::vector<std::string> calls;
    for (const std::string& c : handler_.Calls)
        if (c != "move 10,10") calls.push_back(c);
    EXPECT_EQ(calls, drag);

    // Without a button held, only a capture brings the pointer's moves outside to us.
    handler_.Calls.clear();
    input({"mousemove", "--window", "{id}", "300", "200"});
    EXPECT_TRUE(handler_.Calls.empty()) << handler_.Calls.front();
    // Capture brings outside moves to us; releasing it stops them again.
    window_->capture_mouse(true);
    input({"mousemove", "--window", "{id}", "310", "210"});
    EXPECT_EQ(handler_.Calls, std::vector<std::string>{"move 310,210"});
    window_->capture_mouse(false);
    handler_.Calls.clear();
    input({"mousemove", "--window", "{id}", "320", "220"});
    EXPECT_TRUE(handler_.Calls.empty());
}

TEST_F(WindowTest, KeysArriveAsVirtualKeysWithTheTypedText)
{
    // Focus is taken so the keys xdotool sends reach our window.
    window_->take_focus();
    input({"mousemove", "--window", "{id}", "20", "20"});
    handler_.Calls.clear();
    struct Case {
        const char* Key;
        std::string Down;
    };
    // Keypad plus and minus give text, F-keys and navigation keys none, and ctrl+c none either
    // though c alone would.
    const Case cases[] = {
        {"a", "key 65 'a'"},          {"shift+a", "key 65 'A' shift"},
        {"ctrl+c", "key 67 '' ctrl"}, {"7", "key 55 '7'"},
        {"KP_Add", "key 107 '+'"},    {"KP_Subtract", "key 109 '-'"},
        {"F5", "key 116 ''"},         {"Prior", "key 33 ''"},
        {"Next", "key 34 ''"},        {"Home", "key 36 ''"},
        {"End", "key 35 ''"},         {"Left", "key 37 ''"},
        {"Up", "key 38 ''"},          {"Right", "key 39 ''"},
        {"Down", "key 40 ''"},        {"Tab", "key 9 ''"},
        {"Return", "key 13 ''"},      {"Escape", "key 27 ''"},
        {"Delete", "key 46 ''"},      {"BackSpace", "key 8 ''"},
        {"space", "key 32 ' '"},
    };
    for (const Case& c : cases) {
        handler_.Calls.clear();
        input({"key", c.Key});
        std::vector<std::string> downs;
        // The Shift and Control presses (16 and 17) that xdotool adds for combinations, and all
        // releases, are left out, so only the main key's press is compared.
        for (const std::string& call : handler_.Calls)
            if (call.starts_with("key ") && !call.starts_with("key up") && !call.starts_with("key 16 ") &&
                !call.starts_with("key 17 "))
                downs.push_back(call);
        EXPECT_EQ(downs, std::vector<std::string>{c.Down}) << c.Key;
        // Each run must end with a release.
        EXPECT_TRUE(handler_.Calls.back().starts_with("key up ")) << c.Key;
    }
}

TEST_F(WindowTest, TimerRepeatsUntilStoppedAndRestartResetsIt)
{
    // Timer 21 every 50 ms must tick at least five times within the 3 s default.
    window_->start_timer(21, 50);
    EXPECT_TRUE(pump_until({window_.get()}, [&] { return handler_.Ticks >= 5; }));
    window_->stop_timer(21);
    int ticks = handler_.Ticks;
    pump_for({window_.get()}, 200);
    // 200 ms after stop_timer, four periods, adds no tick.
    EXPECT_EQ(handler_.Ticks, ticks);

    // Restarting every 20 ms keeps a 300 ms timer from ever coming due; a timer may
    // stop itself from its own tick.
    handler_.Ticks = 0;
    // Ten restarts 20 ms apart keep the last start less than 300 ms back, so no tick comes due.
    for (int i = 0; i < 10; ++i) {
        window_->start_timer(7, 300);
        pump_for({window_.get()}, 20);
    }
    EXPECT_EQ(handler_.Ticks, 0);
    // With the handler stopping the timer from its own tick, 800 ms, over two periods, yields
    // exactly one tick.
    handler_.OnTimer = [&](int id) { window_->stop_timer(id); };
    pump_for({window_.get()}, 800);
    EXPECT_EQ(handler_.Ticks, 1);
}

TEST_F(WindowTest, ResizeAndSizesOfScreenAndParent)
{
    // The virtual screen is 1280×1024; the child's parent area is the 400×300 frame, and the frame
    // reports that area too.
    EXPECT_EQ(window_->screen(), (Rect{0, 0, 1280, 1024}));
    EXPECT_EQ(window_->parent_area(), (Rect{0, 0, 400, 300}));
    EXPECT_EQ(frame_->parent_area(), (Rect{0, 0, 400, 300}));
    window_->resize(300, 220);
    // The new size is reported at once, before any event is processed.
    EXPECT_EQ(window_->width(), 300);
    EXPECT_EQ(window_->height(), 220);
    pump_for({frame_.get(), window_.get()}, 100);
    Image shot = test::screenshot(window_->id());
    EXPECT_EQ(shot.width(), 300);
    EXPECT_EQ(shot.height(), 220);
    input({"mousemove", "--window", "{id}", "280", "210"});
    input({"click", "1"});
    EXPECT_EQ(handler_.without_moves().front(), "down left 280,210") << "the grown part takes input";
}

// Two windows on two connections at once, each with its own input and contents.
TEST_F(WindowTest, TwoWindowsWorkSideBySide)
{
    RecordingHandler otherHandler;
    auto other = ChildWindow::create(frame_->id(), 150, 100, otherHandler);
    ASSERT_TRUE(other);
    // Distinct descriptors show each window has its own connection.
    ASSERT_NE(other->connection_fd(), window_->connection_fd());
    ASSERT_TRUE(pump_until({frame_.get(), window_.get(), other.get()}, [&] { return otherHandler.Paints > 0; }));
    // Both were made at (0, 0); the newer lies on top, so the first is reached below it.
    Canvas red(200, 150), green(150, 100);
    red.fill({0, 0, 200, 150}, rgb(255, 0, 0));
    green.fill({0, 0, 150, 100}, rgb(0, 255, 0));
    window_->present(red, {0, 0, 200, 150});
    other->present(green, {0, 0, 150, 100});
    Image shot = test::screenshot(frame_->id());
    ASSERT_EQ(shot.width(), 400);
    // (10,10) lies in both windows and shows the newer green one; (180,130) lies only in the first
    // and shows red.
    EXPECT_EQ(shot.at(10, 10), rgb(0, 255, 0));
    EXPECT_EQ(shot.at(180, 130), rgb(255, 0, 0));

    // One xdotool run clicks both windows; --sync waits for the pointer to arrive before button 3
    // is pressed at 180,130, which is also the window's own position since both sit at (0,0).
    ASSERT_TRUE(xdotool(frame_->id(), {"mousemove", "--window", "{id}", "10", "10", "click", "1", "mousemove", "--sync",
                                       "--window", "{id}", "180", "130", "click", "3"}));
    pump_for({frame_.get(), window_.get(), other.get()}, 150);
    // Each handler must see only the click over its own window.
    EXPECT_EQ(otherHandler.without_moves(), (std::vector<std::string>{"down left 10,10", "up left 10,10"}));
    EXPECT_EQ(handler_.without_moves(), (std::vector<std::string>{"down right 180,130", "up right 180,130"}));
}

// Opening, drawing into and closing windows leaves no window, connection or memory segment.
TEST_F(WindowTest, TwentyWindowsOpenedAndClosedLeaveNothingBehind)
{
    // The counts are taken first, so what the fixture or earlier tests hold is left out.
    int windows = test::window_count();
    int segments = shared_memory_segments();
    int descriptors = open_descriptors();
    Canvas canvas = pattern(200, 150);
    for (int i = 0; i < 20; ++i) {
        RecordingHandler handler;
        auto window = open_child(handler, 200, 150);
        ASSERT_TRUE(window);
        // The first seven Cursor values in turn, a running 50 ms timer and a presented canvas are
        // all in place when each window is destroyed at the end of its pass.
        window->set_cursor(static_cast<Cursor>(i % 7));
        window->start_timer(1, 50);
        window->present(canvas, {0, 0, 200, 150});
        window->process_events();
    }
    EXPECT_EQ(test::window_count(), windows);
    EXPECT_EQ(shared_memory_segments(), segments);
    EXPECT_EQ(open_descriptors(), descriptors);
}

TEST(WindowWithoutDisplayTest, CreateGivesNullWithoutADisplay)
{
    const char* display = std::getenv("DISPLAY");
    std::string saved = display ? display : "";
    // Without DISPLAY no server can be reached and create must return null; DISPLAY is restored
    // only if it was set.
    unsetenv("DISPLAY");
    RecordingHandler handler;
    EXPECT_EQ(ChildWindow::create(0, 100, 100, handler), nullptr);
    if (display) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace tk::ui
