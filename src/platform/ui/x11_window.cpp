/*
 * Implements ChildWindow over Xlib. Each window opens its own display connection, registers it
 * with the error counter, creates a window with its parent's visual and forwards X events to a
 * WindowHandler. Events are read only inside process_events. It drops a motion event that another
 * one follows, dispatches the rest and then fires due timers. wait_events first blocks on the
 * connection's descriptor until the nearest timer is due. Pixels reach the screen through a
 * ScreenCopy. The factories return null when the connection or the window cannot be made, and the
 * window owns and closes its connection.
 */
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/window.h"
#include "platform/ui/x11_errors.h"
#include "platform/ui/x11_keys.h"
#include "platform/ui/x11_screen_copy.h"

namespace tk::ui {
namespace {

using Clock = std::chrono::steady_clock;

// X11 has no double clicks: a second press of the same button soon and near enough is one.
constexpr Time kDoubleClickMilliseconds = 500;
// Largest per-axis distance between the two presses of a double click: presses at (100,50) and
// (104,47) still count.
constexpr int kDoubleClickDistance = 4;

// StructureNotifyMask brings the ConfigureNotify and DestroyNotify events that configured() and
// dispatch() rely on.
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask | FocusChangeMask | StructureNotifyMask;

// Indexed by the Cursor enum's value, so the order must match its enumerators from Arrow to
// SizeCorner.
constexpr std::array<unsigned, 7> kCursorShapes = {
    XC_left_ptr, XC_watch, XC_hand2, XC_fleur, XC_sb_h_double_arrow, XC_sb_v_double_arrow, XC_bottom_right_corner};

Modifiers modifiers_of(unsigned state)
{
    // Mod1 is reported as Alt.
    return {(state & ShiftMask) != 0, (state & ControlMask) != 0, (state & Mod1Mask) != 0};
}

// A repeating timer: each time it fires, Due moves to the firing time plus Period.
struct Timer {
    int Id;
    std::chrono::milliseconds Period;
    Clock::time_point Due;
};

// The press that may begin a double click. Button 0 means none is pending.
struct LastPress {
    unsigned Button = 0;
    Time When = 0;
    int X = 0;
    int Y = 0;
};

// What kind of window to make, and where.
struct Placement {
    bool Popup = false;   // outside the window manager's care, at Position
    bool Dialog = false;  // a top-level dialog centred over Owner
    unsigned long Owner = 0;
    Point Position;
};

// The top-level window (a child of the root) that holds `window`, or None.
Window top_level_of(Display* display, Window window)
{
    Window root = DefaultRootWindow(display);
    // Climbs at most 64 levels to the ancestor whose parent is the root. A failed XQueryTree or a
    // deeper chain gives None.
    for (int depth = 0; window != None && depth < 64; ++depth) {
        Window parent = None, rootReturn = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) return None;
        // XQueryTree allocates the list of children, which is not needed here.
        if (children) XFree(children);
        if (parent == root) return window;
        window = parent;
    }
    return None;
}

// Where a window of `width` x `height` stands centred over `owner`'s top-level window,
// kept on the screen; centred on the screen without an owner.
Point centred_over(Display* display, Window owner, int width, int height)
{
    int screen = DefaultScreen(display);
    Rect area{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    Rect bounds = area;
    XWindowAttributes top{};
    // The frame is a child of the root, so its x and y are already screen coordinates.
    if (Window frame = owner ? top_level_of(display, owner) : None; frame && XGetWindowAttributes(display, frame, &top))
        area = {top.x, top.y, top.width, top.height};
    int x = area.x + (area.width - width) / 2;
    int y = area.y + (area.height - height) / 2;
    // Clamped to the whole screen, not the owner. For example, a 400-wide dialog over an owner at
    // x=1800, 200 wide, on a 1920 screen gives 1800 + (200-400)/2 = 1700, clamped to 1520.
    return {std::clamp(x, 0, std::max(bounds.width - width, 0)), std::clamp(y, 0, std::max(bounds.height - height, 0))};
}

class X11Window final : public ChildWindow {
public:
    // The constructor ends in one of two states: copy_ set (made() true), or destroyed_ set with
    // nothing else done. The destructor handles both.
    X11Window(Display* display, unsigned long parent, int width, int height, WindowHandler& handler, const char* title,
              const Placement& placement = {})
        : display_(display),
          parent_(parent),
          handler_(handler),
          width_(width),
          height_(height),
          reportedWidth_(width),
          reportedHeight_(height)
    {
        // Registered before any request, so every error on this connection is counted instead of
        // ending the process.
        watch_errors(display_);
        int screen = DefaultScreen(display_);
        Window root = RootWindow(display_, screen);
        XSetWindowAttributes attributes{};
        attributes.event_mask = kEventMask;
        attributes.background_pixmap = None;  // we paint every pixel; no flash of a background
        // Pop-ups bypass the window manager, which then neither decorates nor places them.
        attributes.override_redirect = placement.Popup ? True : False;
        Point at = placement.Dialog ? centred_over(display_, placement.Owner, width, height) : placement.Position;
        // An owner that is gone leaves the dialog centred on the screen, not unmade.
        XSync(display_, False);
        // Taken after the sync, so only errors caused by XCreateWindow change the count.
        unsigned long errorsBefore = error_count(display_);
        // Same depth and visual as the parent, so any parent a host hands over fits.
        window_ = XCreateWindow(display_, parent ? parent : root, at.x, at.y, static_cast<unsigned>(std::max(width, 1)),
                                static_cast<unsigned>(std::max(height, 1)), 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWEventMask | CWBackPixmap | CWOverrideRedirect, &attributes);
        // A parent that does not exist (a stale id from a host) fails the creation only
        // in an error that comes later: waited for here, as nothing after it may use the window.
        XSync(display_, False);
        XWindowAttributes created{};
        // A window whose attributes cannot be read, or that has no visual, is treated as not made,
        // like one that raised an error.
        if (error_count(display_) != errorsBefore || !XGetWindowAttributes(display_, window_, &created) ||
            !created.visual) {
            destroyed_ = true;
            return;
        }
        // Only top-level windows of our own get a name, the close protocol and a class hint. Host
        // children and pop-ups get none.
        if (!parent && !placement.Popup) make_top_level(title);
        if (placement.Dialog) make_dialog(placement.Owner, at);
        copy_ = std::make_unique<ScreenCopy>(display_, window_, created.visual, created.depth);
        // Held keys repeat as presses only, as the handlers expect.
        XkbSetDetectableAutoRepeat(display_, True, nullptr);
        set_cursor(Cursor::Arrow);
        XMapRaised(display_, window_);
        XFlush(display_);
        // The grab comes after mapping, since X grants grabs only on viewable windows.
        if (placement.Popup) grab_input();
    }

    ~X11Window() override
    {
        // The ScreenCopy detaches its segment and frees its GC on this connection, so it must go
        // before the connection closes.
        copy_.reset();
        // Skipped when the window was never made or the server already reported it destroyed, for
        // instance together with a host's parent.
        if (!destroyed_) XDestroyWindow(display_, window_);
        for (::Cursor cursor : cursors_)
            if (cursor != None) XFreeCursor(display_, cursor);
        // The sync sends the destroy requests and collects their errors while they are still
        // counted. Only then is the handler released and the connection closed.
        XSync(display_, False);
        unwatch_errors(display_);
        XCloseDisplay(display_);
    }

    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    unsigned long id() const override { return window_; }
    // False when the window could not be made; nothing else may be called then.
    bool made() const { return copy_ != nullptr; }

    Point screen_origin() const override
    {
        int x = 0, y = 0;
        Window child = None;
        // Maps the window's (0,0) into root coordinates. The child result is not used.
        XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return {x, y};
    }

    void present(const Canvas& canvas, const Rect& area) override
    {
        // Clipped to the window's size, which can be smaller than the canvas after a shrink.
        copy_->copy(canvas.image(), area.intersected({0, 0, width_, height_}));
    }

    void resize(int width, int height) override
    {
        // Kept at least 1, as X rejects zero-sized windows.
        width_ = std::max(width, 1);
        height_ = std::max(height, 1);
        // width_ changes at once but reportedWidth_ does not, so configured() still calls
        // on_resize when the server confirms the size.
        XResizeWindow(display_, window_, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
        // Done before we return: a child on another connection may ask for our size next.
        XSync(display_, False);
    }

    void move(int x, int y) override
    {
        XMoveWindow(display_, window_, x, y);
        XFlush(display_);
    }

    void set_title(const char* title) override
    {
        XStoreName(display_, window_, title ? title : "");
        XFlush(display_);
    }

    bool maximised() const override
    {
        // With only_if_exists set, None means the server knows no such atom, so no window manager
        // has used it.
        Atom state = XInternAtom(display_, "_NET_WM_STATE", True);
        // A child window is never maximised by the window manager here.
        if (parent_ || state == None) return false;
        Atom both[2] = {XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", True),
                        XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", True)};
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Reads up to 64 atoms of the state list (the length is counted in 32-bit units).
        if (XGetWindowProperty(display_, window_, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                               &data) != Success || !data)
            return false;
        int found = 0;
        for (unsigned long i = 0; i < count; ++i)
            for (Atom a : both) found += a != None && reinterpret_cast<const Atom*>(data)[i] == a;
        XFree(data);
        return found == 2;
    }

    int width() const override { return width_; }
    int height() const override { return height_; }

    Rect screen() const override
    {
        int screen = DefaultScreen(display_);
        return {0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
    }

    Rect parent_area() const override
    {
        if (!parent_) return {0, 0, width_, height_};
        Window root = None;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        // The host's parent window. If its geometry cannot be read, the window's own size stands
        // in.
        if (!XGetGeometry(display_, parent_, &root, &x, &y, &w, &h, &border, &depth)) return {0, 0, width_, height_};
        return {0, 0, static_cast<int>(w), static_cast<int>(h)};
    }

    void capture_mouse(bool on) override
    {
        // Moves and releases outside the window keep arriving here. There is no confinement and no
        // cursor change.
        if (on)
            XGrabPointer(display_, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                         GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        else
            XUngrabPointer(display_, CurrentTime);
        XFlush(display_);
    }

    void take_focus() override
    {
        // If this window becomes unviewable, the focus falls back to its parent.
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XFlush(display_);
    }

    void set_cursor(Cursor cursor) override
    {
        auto index = static_cast<std::size_t>(cursor);
        // Values outside the enum are ignored.
        if (index >= cursors_.size()) return;
        // Font cursors are made on first use and kept until the destructor frees them.
        if (cursors_[index] == None) cursors_[index] = XCreateFontCursor(display_, kCursorShapes[index]);
        XDefineCursor(display_, window_, cursors_[index]);
        XFlush(display_);
    }

    void start_timer(int id, int milliseconds) override
    {
        // Removing the old entry first keeps each id in timers_ at most once.
        stop_timer(id);
        // A period of zero or less becomes 1 ms.
        std::chrono::milliseconds period(std::max(milliseconds, 1));
        timers_.push_back({id, period, Clock::now() + period});
    }

    void stop_timer(int id) override
    {
        std::erase_if(timers_, [id](const Timer& t) { return t.Id == id; });
    }

    void process_events() override
    {
        // XPending reads what has arrived without waiting for more.
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            // Superseded motion is dropped unseen. Other events keep their order.
            if (!superseded(event)) dispatch(event);
        }
        fire_due_timers();
    }

    void wait_events(int milliseconds) override
    {
        // Polls only when nothing is queued: events Xlib has already buffered would not show on
        // the socket.
        if (XPending(display_) == 0) {
            int timeout = std::max(milliseconds, 0);
            auto now = Clock::now();
            for (const Timer& t : timers_) {
                // Rounded up, so poll does not wake a millisecond early and find nothing due.
                // Overdue timers give 0.
                auto until = std::chrono::ceil<std::chrono::milliseconds>(t.Due - now).count();
                timeout = std::min(timeout, static_cast<int>(std::max<long long>(until, 0)));
            }
            pollfd connection{ConnectionNumber(display_), POLLIN, 0};
            // The result is not checked: process_events handles whatever arrived, or just the
            // timers.
            poll(&connection, 1, timeout);
        }
        process_events();
    }

    int connection_fd() const override { return ConnectionNumber(display_); }

private:
    // A pop-up has the pointer and keyboard to itself until it goes; the grabs can fail
    // while the window is being mapped, so they are tried a few times.
    void grab_input()
    {
        XSync(display_, False);
        // Up to 50 tries 2 ms apart, about 100 ms in all. If the grabs keep failing, the pop-up
        // stays open without them.
        for (int attempt = 0; attempt < 50; ++attempt) {
            int pointer =
                XGrabPointer(display_, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                             GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
            int keyboard = XGrabKeyboard(display_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
            if (pointer == GrabSuccess && keyboard == GrabSuccess) return;
            poll(nullptr, 0, 2);
        }
    }

    void make_top_level(const char* title)
    {
        XStoreName(display_, window_, title ? title : "");
        // Makes the window manager send a ClientMessage instead of closing the connection.
        // dispatch turns that message into on_close.
        deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display_, window_, &deleteWindow_, 1);
        char name[] = "tonekeeper";
        char className[] = "Tonekeeper";
        // XClassHint takes non-const char*, hence the local arrays.
        XClassHint hint{name, className};
        XSetClassHint(display_, window_, &hint);
    }

    void make_dialog(unsigned long owner, Point at)
    {
        // Names the owner's top-level window, as window managers stack transients above that
        // window.
        if (Window top = owner ? top_level_of(display_, owner) : None) XSetTransientForHint(display_, window_, top);
        Atom type = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
        Atom dialog = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        XChangeProperty(display_, window_, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialog),
                        1);
        // Window managers place a window themselves unless told the program chose.
        XSizeHints hints{};
        hints.flags = PPosition;
        hints.x = at.x;
        hints.y = at.y;
        XSetWMNormalHints(display_, window_, &hints);
    }

    // A pointer move followed by another is skipped: a drag then redraws once per batch
    // rather than once per position.
    bool superseded(const XEvent& event)
    {
        // Looks only at events already queued, so the last motion of a batch always reaches the
        // handler.
        if (event.type != MotionNotify || XPending(display_) == 0) return false;
        XEvent next;
        XPeekEvent(display_, &next);
        return next.type == MotionNotify && next.xmotion.window == event.xmotion.window;
    }

    void dispatch(XEvent& event)
    {
        // Events for any other window on this connection are dropped.
        if (event.xany.window != window_) return;
        switch (event.type) {
        case Expose:
            expose(event.xexpose);
            break;
        case ButtonPress:
            press(event.xbutton);
            break;
        case ButtonRelease:
            release(event.xbutton);
            break;
        case MotionNotify:
            handler_.on_mouse_move(event.xmotion.x, event.xmotion.y, modifiers_of(event.xmotion.state));
            break;
        case KeyPress:
        case KeyRelease:
            key(event.xkey);
            break;
        case FocusIn:
        case FocusOut:
            // Grabs move the focus only for their duration; the handlers should not notice.
            if (event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyWhileGrabbed)
                handler_.on_focus(event.type == FocusIn);
            break;
        case ConfigureNotify:
            configured(event.xconfigure);
            break;
        case DestroyNotify:
            destroyed_ = true;
            break;
        case ClientMessage:
            // deleteWindow_ is None except on top-level windows, so other windows never call
            // on_close.
            if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_ && deleteWindow_ != None)
                handler_.on_close();
            break;
        default:
            break;
        }
    }

    void configured(const XConfigureEvent& e)
    {
        // ConfigureNotify also reports moves. Only a change of size reaches the handler.
        if (e.width == reportedWidth_ && e.height == reportedHeight_) return;
        width_ = reportedWidth_ = e.width;
        height_ = reportedHeight_ = e.height;
        handler_.on_resize(width_, height_);
    }

    // Parts of one exposure arrive together; they are painted as one area.
    void expose(const XExposeEvent& e)
    {
        Rect part{e.x, e.y, e.width, e.height};
        if (exposed_.empty()) {
            exposed_ = part;
        } else {
            // Union of the bounding boxes: parts {0,0,10,10} and {20,5,10,10} give {0,0,30,15}.
            int left = std::min(exposed_.x, part.x), top = std::min(exposed_.y, part.y);
            exposed_ = {left, top, std::max(exposed_.right(), part.right()) - left,
                        std::max(exposed_.bottom(), part.bottom()) - top};
        }
        // count > 0 means more Expose events of this series follow.
        if (e.count > 0) return;
        Rect area = exposed_;
        exposed_ = {};
        handler_.on_paint(area);
    }

    void press(const XButtonEvent& e)
    {
        Modifiers modifiers = modifiers_of(e.state);
        if (e.button == Button4 || e.button == Button5) {
            // Buttons 4 and 5 are the wheel's two directions in X11. Each press is one step.
            handler_.on_wheel(e.button == Button4 ? 1 : -1, e.x, e.y, modifiers);
            return;
        }
        MouseButton button;
        if (!button_of(e.button, button)) return;
        // For example, Button1 presses at times 1000 and 1400 within 4 pixels make a double click.
        // A third press at 1600 does not, because last_ was cleared.
        bool twice = last_.Button == e.button && e.time - last_.When <= kDoubleClickMilliseconds &&
                     std::abs(e.x - last_.X) <= kDoubleClickDistance && std::abs(e.y - last_.Y) <= kDoubleClickDistance;
        // A third press starts over rather than making another double click.
        last_ = twice ? LastPress{} : LastPress{e.button, e.time, e.x, e.y};
        handler_.on_mouse_down(button, e.x, e.y, twice, modifiers);
    }

    void release(const XButtonEvent& e)
    {
        MouseButton button;
        // Releases of wheel buttons are ignored.
        if (button_of(e.button, button)) handler_.on_mouse_up(button, e.x, e.y, modifiers_of(e.state));
    }

    static bool button_of(unsigned x11Button, MouseButton& button)
    {
        switch (x11Button) {
        case Button1:
            button = MouseButton::Left;
            return true;
        case Button2:
            button = MouseButton::Middle;
            return true;
        case Button3:
            button = MouseButton::Right;
            return true;
        default:
            return false;
        }
    }

    void key(XKeyEvent& e)
    {
        char latin1[32];
        KeySym typed = NoSymbol;
        // Applies the modifiers and gives both the text bytes and the resulting symbol.
        int length = XLookupString(&e, latin1, sizeof latin1, &typed, nullptr);
        // The key's own symbol, whatever the modifiers: Shift+A is still the A key.
        int virtualKey = virtual_key(XLookupKeysym(&e, 0));
        Modifiers modifiers = modifiers_of(e.state);
        if (e.type == KeyRelease) {
            // A release carries no text. Keys without a virtual number send nothing.
            if (virtualKey) handler_.on_key_up(virtualKey, modifiers);
            return;
        }
        std::string text = typed_text(latin1, length, typed);
        // A press with neither a number nor text reaches no handler.
        if (virtualKey || !text.empty()) handler_.on_key_down(virtualKey, text.c_str(), modifiers);
    }

    void fire_due_timers()
    {
        auto now = Clock::now();
        // Ids are collected first, because on_timer may start or stop timers, which would change
        // timers_ during the loop.
        std::vector<int> due;
        for (Timer& t : timers_)
            if (t.Due <= now) {
                due.push_back(t.Id);
                // A late tick is not made up for: one call, then the next period.
                t.Due = now + t.Period;
            }
        for (int id : due)
            if (std::any_of(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.Id == id; }))
                handler_.on_timer(id);
    }

    Display* display_;
    unsigned long parent_;
    WindowHandler& handler_;
    Window window_ = None;
    // None except on top-level windows.
    Atom deleteWindow_ = None;
    int width_;
    int height_;
    int reportedWidth_ = 0;  // the size last told to the handler
    int reportedHeight_ = 0;
    // Set when creation failed or the server reported the window destroyed. The destructor then
    // skips XDestroyWindow.
    bool destroyed_ = false;
    std::unique_ptr<ScreenCopy> copy_;
    // One cursor per Cursor value, None until first used.
    std::array<::Cursor, kCursorShapes.size()> cursors_{};
    std::vector<Timer> timers_;
    LastPress last_;
    // Exposure gathered since the last paint, empty between series.
    Rect exposed_;
};

}  // namespace

std::unique_ptr<ChildWindow> ChildWindow::create(unsigned long parent, int width, int height, WindowHandler& handler,
                                                 const char* title)
{
    // Each window gets its own connection. The X11Window closes it in its destructor, also when
    // the window could not be made.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    auto window = std::make_unique<X11Window>(display, parent, width, height, handler, title);
    return window->made() ? std::move(window) : nullptr;
}

std::unique_ptr<ChildWindow> ChildWindow::create_dialog(unsigned long owner, int width, int height,
                                                        WindowHandler& handler, const char* title)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    // Owner goes into the placement, not the parent: the dialog itself is a child of the root.
    auto window = std::make_unique<X11Window>(display, 0, width, height, handler, title,
                                              Placement{.Dialog = true, .Owner = owner, .Position = {}});
    return window->made() ? std::move(window) : nullptr;
}

std::unique_ptr<ChildWindow> ChildWindow::create_popup(int x, int y, int width, int height, WindowHandler& handler)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    // The position goes through Placement, and parent 0 makes the pop-up a child of the root.
    auto window = std::make_unique<X11Window>(display, 0, width, height, handler, "", Placement{.Popup = true, .Position = {x, y}});
    return window->made() ? std::move(window) : nullptr;
}

}  // namespace tk::ui
