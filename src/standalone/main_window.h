#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/ui/canvas.h"
#include "platform/ui/window.h"
#include "standalone/main_window_layout.h"
#include "standalone/standalone_host.h"

namespace tk {

// The standalone program's window: the "&System" menu bar, the frame with the plug-in's
// editor, the status bar. It owns the host, whose messages and file choices go through
// the program's dialogs. [user-interface thread]
class MainWindow final : private ui::WindowHandler {
public:
    // Creates the host from `setup` (its prompts and file chooser are the window's), then
    // the window and the frame with the editor in it. `about` is the "About" box's text.
    MainWindow(HostSetup setup, std::string about);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    StandaloneHost& host() { return *host_; }
    // False when no display could be opened.
    bool shown() const { return window_ != nullptr; }
    unsigned long id() const { return window_ ? window_->id() : 0; }
    // Shows the window and serves it until it is closed, "Exit" is chosen or `stop` is set.
    void run(const std::atomic<bool>& stop);

private:
    class Prompts;
    class FrameHandler;
    enum class Pending { None, Menu, Close };

    void create_windows();
    void lay_out(int width, int height);
    void fit_frame(int width, int height);
    void serve_windows();
    void idle_all();
    void run_pending();
    void open_system_menu();
    void run_menu_command(int command);
    void tick();
    void repaint();
    void forward_key(bool down, int virtualKey, ui::Modifiers modifiers);
    std::string choose_file(editor::FileDialogMode mode, const std::string& title, const std::string& start,
                            const std::string& filter);

    void on_paint(const ui::Rect& area) override;
    void on_mouse_down(ui::MouseButton button, int x, int y, bool doubleClick, ui::Modifiers modifiers) override;
    void on_wheel(int steps, int x, int y, ui::Modifiers modifiers) override;
    void on_key_down(int virtualKey, const char* text, ui::Modifiers modifiers) override;
    void on_key_up(int virtualKey, ui::Modifiers modifiers) override;
    void on_timer(int id) override;
    void on_resize(int width, int height) override;
    void on_close() override { pending_ = Pending::Close; }

    std::string about_;
    std::unique_ptr<Prompts> prompts_;
    std::unique_ptr<FrameHandler> frameHandler_;
    std::unique_ptr<StandaloneHost> host_;
    std::unique_ptr<ui::ChildWindow> window_;
    std::unique_ptr<ui::ChildWindow> frame_;
    ui::Canvas canvas_;
    MainLayout layout_;
    Pending pending_ = Pending::None;
    bool modal_ = false;  // a menu or dialog of ours runs: the window takes no input
    bool idleDue_ = false;
    bool statusDue_ = false;
    bool menuOpen_ = false;
};

}  // namespace tk
