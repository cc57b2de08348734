/*
 * Implements the standalone program's main window around a StandaloneHost. The constructor routes
 * the host's prompts and file choices through the window's own dialogs. It then creates the window
 * and a child frame holding the plug-in editor, and starts the idle and status timers. run loops
 * over window events, editor idle, deferred actions and ticks; timer and input callbacks only set
 * flags that the loop acts on. A modal flag, set while a menu or dialog runs, keeps keys, clicks
 * and wheel steps from reaching the host.
 */
#include "standalone/main_window.h"

#include "editor/dialogs/dialog_controls.h"
#include "editor/dialogs/editor_dialogs.h"
#include "editor/menus/popup_menu.h"
#include "platform/build_info.h"
#include "standalone/main_window_drawing.h"
#include "standalone/routing_dialog.h"

namespace tk {
namespace {

constexpr int kIdleTimer = 1;
constexpr int kStatusTimer = 2;
// The longest each pass of run's loop waits for window events, so the editor is served at least
// this often.
constexpr int kWaitMs = 10;
constexpr ui::Pixel kFrameGrey = ui::rgb(128, 128, 128);

// Copies a host menu item into a popup entry; Greyed becomes Disabled.
editor::MenuItem popup_item(const MenuItem& item)
{
    editor::MenuItem entry;
    entry.Text = item.Text;
    entry.Command = item.Command;
    entry.Checked = item.Checked;
    entry.Disabled = item.Greyed;
    return entry;
}

// A submenu entry carries only its text, check mark and items; it has no command of its own.
editor::MenuItem popup_submenu(const SubMenu& submenu)
{
    editor::MenuItem entry;
    entry.Text = submenu.Text;
    entry.Checked = submenu.Checked;
    for (const MenuItem& item : submenu.Items) entry.Submenu.push_back(popup_item(item));
    return entry;
}

editor::MenuItem separator()
{
    editor::MenuItem entry;
    entry.Separator = true;
    return entry;
}

// The popup lists the ALSA, JACK, rate and MIDI submenus, then run-audio and routing, then About,
// then Exit, with a separator between groups.
editor::Menu popup_of(const SystemMenu& menu)
{
    return {popup_submenu(menu.Alsa),
            popup_submenu(menu.Jack),
            popup_submenu(menu.Rates),
            popup_submenu(menu.Midi),
            separator(),
            popup_item(menu.RunAudio),
            popup_item(menu.Routing),
            separator(),
            popup_item(menu.About),
            separator(),
            popup_item(menu.Exit)};
}

// The name of a JACK server that the list does not show (not running yet, say); empty
// when cancelled.
std::string ask_jack_server(const std::function<void()>& idle)
{
    editor::DialogWindow dialog("JACK Server", 320, 110);
    dialog.add<editor::DialogLabel>(ui::Rect{12, 10, 296, 20}, "Server name:");
    std::string name;
    editor::DialogEdit* edit = nullptr;
    // Enter in the field and OK both copy the text and close; Cancel closes with name left empty.
    // The lambda reads edit, which is set just after it is made and before any event can call it.
    auto accept = [&] {
        name = edit->text();
        dialog.close();
    };
    edit = &dialog.add<editor::DialogEdit>(ui::Rect{12, 34, 296, 22}, accept);
    dialog.add<editor::DialogButton>(ui::Rect{128, 72, 85, 25}, "OK", accept);
    dialog.add<editor::DialogButton>(ui::Rect{223, 72, 85, 25}, "Cancel", [&] { dialog.close(); });
    dialog.focus(*edit);
    // Serves the given idle between dialog events until close is called.
    dialog.run(idle);
    return name;
}

}  // namespace

// The host's messages as the program's message boxes; files and folders through its file
// dialog. Nothing here calls into the plug-in: the plug-in may be the caller.
class MainWindow::Prompts final : public platform::UserPrompts {
public:
    explicit Prompts(MainWindow& owner) : owner_(owner) {}

    platform::PromptAnswer message(const std::string& caption, const std::string& text,
                                   platform::MessageKind kind) override
    {
        // modal_ is saved and restored rather than cleared, so a box opened inside a menu or
        // another dialog leaves the outer one modal.
        const bool wasModal = owner_.modal_;
        owner_.modal_ = true;
        const platform::PromptAnswer answer =
            editor::run_message_box(caption, text, kind, [this] { owner_.serve_windows(); }, owner_.id());
        owner_.modal_ = wasModal;
        return answer;
    }
    std::string choose_folder(const std::string& title, const std::string& start) override
    {
        return owner_.choose_file(editor::FileDialogMode::Folder, title, start, {});
    }
    std::string choose_file(const std::string& title, const std::string& start, const std::string& filter) override
    {
        return owner_.choose_file(editor::FileDialogMode::Open, title, start, filter);
    }
    std::string choose_save_file(const std::string& title, const std::string& start, const std::string& filter) override
    {
        return owner_.choose_file(editor::FileDialogMode::Save, title, start, filter);
    }
    // Progress is not shown; pump_messages still serves the windows, so they keep answering during
    // a long plug-in task.
    void progress(int) override {}
    void pump_messages(int) override { owner_.serve_windows(); }

private:
    MainWindow& owner_;
};

// The frame round the editor: grey where the editor doesn't cover it; keys that reach it
// go to the plug-in.
class MainWindow::FrameHandler final : public ui::WindowHandler {
public:
    explicit FrameHandler(MainWindow& owner) : owner_(owner) {}
    void on_paint(const ui::Rect& area) override
    {
        ui::ChildWindow* frame = owner_.frame_.get();
        if (!frame) return;
        // The grey canvas is rebuilt only when the frame's size has changed; otherwise each paint
        // presents the cached one.
        if (grey_.width() != frame->width() || grey_.height() != frame->height()) {
            grey_.resize(frame->width(), frame->height());
            grey_.fill(grey_.image().bounds(), kFrameGrey);
        }
        frame->present(grey_, area);
    }
    void on_key_down(int virtualKey, const char*, ui::Modifiers modifiers) override
    {
        owner_.forward_key(true, virtualKey, modifiers);
    }
    void on_key_up(int virtualKey, ui::Modifiers modifiers) override
    {
        owner_.forward_key(false, virtualKey, modifiers);
    }

private:
    MainWindow& owner_;
    ui::Canvas grey_;
};

// prompts_ and frameHandler_ are declared before host_, so they exist before the host is built
// from a setup that points at prompts_.
MainWindow::MainWindow(HostSetup setup, std::string about)
    : about_(std::move(about)),
      prompts_(std::make_unique<Prompts>(*this)),
      frameHandler_(std::make_unique<FrameHandler>(*this))
{
    setup.Prompts = prompts_.get();
    // The host's own file chooser also goes through choose_file, so it sets modal_ just as the
    // prompts do.
    setup.ChooseFile = [this](editor::FileDialogMode mode, const std::string& title, const std::string& start,
                              const std::string& filter) { return choose_file(mode, title, start, filter); };
    host_ = std::make_unique<StandaloneHost>(std::move(setup));
    create_windows();
}

// The editor is closed before its frame is destroyed, and both windows go before the host that
// owns the plug-in.
MainWindow::~MainWindow()
{
    host_->close_editor();
    frame_.reset();
    window_.reset();
    host_.reset();
}

void MainWindow::create_windows()
{
    // The window's client area is sized to fit the editor's width and height.
    const ui::Point client = MainLayout::client_for_frame(host_->editor_width(), host_->editor_height());
    window_ = ui::ChildWindow::create(0, client.x, client.y, *this, "Tonekeeper");
    // With no window, no frame, editor, size callback or timers are set up, and shown() reports
    // false.
    if (!window_) return;
    window_->set_title((std::string("Tonekeeper ") + platform::tonekeeper_version()).c_str());
    const ui::Point at = MainLayout::centred(window_->screen(), client);
    window_->move(at.x, at.y);
    lay_out(client.x, client.y);
    // The frame is a child of the main window, placed where the layout puts it; the editor opens
    // only if the frame could be created.
    frame_ = ui::ChildWindow::create(window_->id(), layout_.Frame.width, layout_.Frame.height, *frameHandler_);
    if (frame_) {
        frame_->move(layout_.Frame.x, layout_.Frame.y);
        host_->open_editor(frame_->id());
    }
    // When the plug-in asks for a new editor size, the main window is resized around it, and
    // on_resize then lays out and resizes the frame.
    host_->on_size_request([this](int width, int height) {
        const ui::Point size = MainLayout::client_for_frame(width, height);
        if (window_) window_->resize(size.x, size.y);
    });
    window_->start_timer(kIdleTimer, StandaloneHost::kIdleMs);
    window_->start_timer(kStatusTimer, StandaloneHost::kStatusMs);
}

// Recomputes the layout and redraws the chrome into a canvas of the new size, without presenting
// it.
void MainWindow::lay_out(int width, int height)
{
    layout_ = MainLayout::of(width, height);
    canvas_.resize(width, height);
    draw_main_chrome(canvas_, layout_, host_->status(), menuOpen_);
}

void MainWindow::run(const std::atomic<bool>& stop)
{
    if (!window_) return;
    // Status is fetched before the first paint, so the status bar does not wait for the first
    // status timer.
    host_->status_tick();
    repaint();
    // The loop ends on a close from the window or Exit, the external stop flag, or the host's own
    // exit request.
    while (pending_ != Pending::Close && !stop.load() && !host_->exit_requested()) {
        window_->wait_events(kWaitMs);
        if (frame_) frame_->process_events();
        // The editor has a display connection of its own: it is served between our events,
        // not only on the 100 ms idle tick, so it answers the mouse at once.
        host_->editor_idle();
        // The menu opens here, from the loop, not inside the click or key handler that asked for
        // it.
        run_pending();
        tick();
    }
    host_->close_editor();
    frame_.reset();
    window_.reset();
}

void MainWindow::serve_windows()
{
    if (window_) window_->process_events();
    if (frame_) frame_->process_events();
}

// For menus and dialogs the window opens itself; prompts the plug-in may have raised use
// serve_windows instead, which does not call into the plug-in.
void MainWindow::idle_all()
{
    serve_windows();
    host_->editor_idle();
}

void MainWindow::run_pending()
{
    if (pending_ != Pending::Menu) return;
    pending_ = Pending::None;
    open_system_menu();
}

void MainWindow::open_system_menu()
{
    // menuOpen_ makes the chrome draw the menu title as open; modal_ blocks input to the host
    // until the menu and any command it started have finished.
    modal_ = menuOpen_ = true;
    repaint();
    const editor::Menu menu = popup_of(host_->system_menu());
    const ui::Point origin = window_->screen_origin();
    // The popup opens at the menu title's x, just below the menu bar, in screen coordinates.
    const int command = editor::run_popup_menu(menu, origin.x + MainLayout::kMenuTitle.x,
                                               origin.y + MainLayout::kMenuBarHeight, [this] { idle_all(); });
    menuOpen_ = false;
    repaint();
    // A command of 0 or less means the menu was dismissed.
    if (command > 0) run_menu_command(command);
    modal_ = false;
}

void MainWindow::run_menu_command(int command)
{
    // Exit is deferred to the loop. Commands without a dialog of their own go to the host under a
    // wait cursor.
    if (command == kCommandExit) {
        pending_ = Pending::Close;
    } else if (command == kCommandRouting) {
        run_routing_dialog(*host_, [this] { idle_all(); }, id());
    } else if (command == kCommandJackByName) {
        if (const std::string server = ask_jack_server([this] { idle_all(); }); !server.empty())
            host_->select_jack(server);
    } else if (command == kCommandAbout) {
        editor::run_message_box("About", about_, platform::MessageKind::Information, [this] { idle_all(); }, id());
    } else {
        window_->set_cursor(ui::Cursor::Wait);
        host_->command(command);
        window_->set_cursor(ui::Cursor::Arrow);
    }
    repaint();
}

void MainWindow::tick()
{
    // Timers only set these flags, and the work runs here once per pass, even if a timer fired
    // more than once since the last pass.
    if (idleDue_) {
        idleDue_ = false;
        host_->idle_tick();
    }
    if (statusDue_) {
        statusDue_ = false;
        host_->status_tick();
        repaint();
    }
}

void MainWindow::repaint()
{
    if (!window_) return;
    draw_main_chrome(canvas_, layout_, host_->status(), menuOpen_);
    window_->present(canvas_, canvas_.image().bounds());
}

void MainWindow::forward_key(bool down, int virtualKey, ui::Modifiers modifiers)
{
    if (!modal_) host_->editor_key(down, host_key(virtualKey, modifiers));
}

std::string MainWindow::choose_file(editor::FileDialogMode mode, const std::string& title, const std::string& start,
                                    const std::string& filter)
{
    const bool wasModal = modal_;
    modal_ = true;
    std::string chosen = editor::run_file_dialog(mode, title, start, filter, [this] { serve_windows(); }, id());
    modal_ = wasModal;
    return chosen;
}

void MainWindow::on_paint(const ui::Rect& area) { window_->present(canvas_, area); }

void MainWindow::on_mouse_down(ui::MouseButton button, int x, int y, bool, ui::Modifiers)
{
    // Only a left click on the menu title asks for the menu, which opens on the next loop pass.
    if (!modal_ && button == ui::MouseButton::Left && MainLayout::kMenuTitle.contains(x, y)) pending_ = Pending::Menu;
}

void MainWindow::on_wheel(int steps, int, int, ui::Modifiers)
{
    // Only the wheel's direction reaches the host, not the number of steps.
    if (!modal_ && steps != 0) host_->wheel(steps > 0);
}

void MainWindow::on_key_down(int virtualKey, const char*, ui::Modifiers modifiers)
{
    if (modal_) return;
    // F10 and Alt+S open the menu instead of reaching the plug-in.
    if (virtualKey == ui::vk::F10 || (modifiers.Alt && virtualKey == 'S')) {
        pending_ = Pending::Menu;
        return;
    }
    forward_key(true, virtualKey, modifiers);
}

// Key releases skip the shortcut check; forward_key still drops them while modal.
void MainWindow::on_key_up(int virtualKey, ui::Modifiers modifiers) { forward_key(false, virtualKey, modifiers); }

void MainWindow::on_timer(int id)
{
    if (id == kIdleTimer) idleDue_ = true;
    if (id == kStatusTimer) statusDue_ = true;
}

void MainWindow::on_resize(int width, int height)
{
    // The frame is resized to the new layout before the host is told the frame's size and the
    // window is repainted.
    lay_out(width, height);
    if (frame_) frame_->resize(layout_.Frame.width, layout_.Frame.height);
    host_->set_maximised(window_->maximised());
    host_->frame_resized(layout_.Frame.width, layout_.Frame.height);
    repaint();
}

}  // namespace tk
