#pragma once

#include <memory>

#include "platform/ui/canvas.h"

namespace tk::ui {

enum class MouseButton { Left, Right, Middle };
enum class Cursor { Arrow, Wait, Hand, SizeAll, SizeHorizontal, SizeVertical, SizeCorner };

// Keys as the editor's handlers expect them: Windows virtual-key numbers.
namespace vk {
constexpr int Back = 0x08, Tab = 0x09, Return = 0x0D, Shift = 0x10, Control = 0x11, Escape = 0x1B, Space = 0x20,
              Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28,
              Delete = 0x2E, Add = 0x6B, Subtract = 0x6D, F1 = 0x70, F10 = 0x79, Clear = 0x0C, Menu = 0x12, Pause = 0x13,
              Select = 0x29, Snapshot = 0x2C, Insert = 0x2D, Help = 0x2F, Numpad0 = 0x60,
              Multiply = 0x6A, Separator = 0x6C, Decimal = 0x6E, Divide = 0x6F, NumLock = 0x90, Scroll = 0x91,
              OemPlus = 0xBB;
}

struct Modifiers {
    bool Shift = false;
    bool Control = false;
    bool Alt = false;
};

// What a window tells its owner. Every call comes from `ChildWindow::process_events`, on
// the thread that owns the window. A handler must not destroy the window during a call
// (on_close included): it notes the wish and destroys it after process_events returns.
// Every window paints; the other calls are there for the handlers that want them.
class WindowHandler {
public:
    virtual ~WindowHandler() = default;
    virtual void on_paint(const Rect& area) = 0;
    virtual void on_mouse_down(MouseButton, int /*x*/, int /*y*/, bool /*doubleClick*/, Modifiers) {}
    virtual void on_mouse_up(MouseButton, int /*x*/, int /*y*/, Modifiers) {}
    virtual void on_mouse_move(int /*x*/, int /*y*/, Modifiers) {}
    virtual void on_wheel(int /*steps*/, int /*x*/, int /*y*/, Modifiers) {}  // steps > 0: away from the user
    // `virtualKey` from vk:: or an upper-case letter/digit; `text` is the typed UTF-8, if any.
    virtual void on_key_down(int /*virtualKey*/, const char* /*text*/, Modifiers) {}
    virtual void on_key_up(int /*virtualKey*/, Modifiers) {}
    virtual void on_timer(int /*id*/) {}
    virtual void on_focus(bool /*focused*/) {}
    // The window's size changed (by the window manager, or by `resize`).
    virtual void on_resize(int /*width*/, int /*height*/) {}
    // The window was closed by the window manager (top-level windows only).
    virtual void on_close() {}
};

// An X11 window showing a Canvas: a child of a host's window, or a top-level window of
// our own. It has its own display connection, so it never blocks or confuses the host's.
// [user-interface thread] All operations.
class ChildWindow {
public:
    virtual ~ChildWindow() = default;

    // A child of `parent` (an X11 window id; 0 makes a top-level window with `title`).
    // Null when no display can be opened.
    static std::unique_ptr<ChildWindow> create(unsigned long parent, int width, int height, WindowHandler& handler,
                                               const char* title = "Window");

    // A top-level dialog of `owner` (a window of ours or of the host; 0 for none): the
    // window manager keeps it above the owner's top-level window and treats it as a
    // dialog, and it opens centred over that window (over the screen without an owner).
    // Null when no display can be opened.
    static std::unique_ptr<ChildWindow> create_dialog(unsigned long owner, int width, int height,
                                                      WindowHandler& handler, const char* title);

    // A pop-up at (x, y) on the screen, above every other window and outside the window
    // manager's care; it takes the pointer and the keyboard while it is shown. Null when
    // no display can be opened.
    static std::unique_ptr<ChildWindow> create_popup(int x, int y, int width, int height, WindowHandler& handler);

    virtual unsigned long id() const = 0;
    // Where the window's top-left corner lies on the screen.
    virtual Point screen_origin() const = 0;
    // Copies `area` of `canvas` (same coordinates as the window) to the screen.
    virtual void present(const Canvas& canvas, const Rect& area) = 0;
    virtual void resize(int width, int height) = 0;
    // Places the window at (x, y) in its parent (on the screen for a top-level window).
    virtual void move(int x, int y) = 0;
    // The caption of a top-level window.
    virtual void set_title(const char* title) = 0;
    // A top-level window that the window manager shows maximised.
    virtual bool maximised() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Size of the screen the window is on.
    virtual Rect screen() const = 0;
    // Size of the parent's client area (the window's own size for a top-level window).
    virtual Rect parent_area() const = 0;
    virtual void capture_mouse(bool on) = 0;
    virtual void take_focus() = 0;
    virtual void set_cursor(Cursor cursor) = 0;
    // A repeating timer; delivered by process_events once due. Restarting resets it.
    virtual void start_timer(int id, int milliseconds) = 0;
    virtual void stop_timer(int id) = 0;
    // Handles every pending event and due timer without waiting; the host's idle call and
    // a poll of `connection_fd` drive it.
    virtual void process_events() = 0;
    // Waits at most `milliseconds` for an event or a due timer, then processes.
    virtual void wait_events(int milliseconds) = 0;
    virtual int connection_fd() const = 0;
};

}  // namespace tk::ui
