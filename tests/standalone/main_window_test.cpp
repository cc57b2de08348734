// The standalone program's main window: its layout, and the window itself on a virtual
// display with a JACK server of the test's own, driven by synthetic clicks and keys.
#include <dirent.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "editor/window/editor_window.h"
#include "platform/audio/jack_output.h"
#include "standalone/main_window.h"
#include "standalone/routing_dialog.h"
#include "standalone/standalone_settings.h"
#include "support/editor_on_screen.h"
#include "support/golden_image.h"
#include "support/jack_server.h"
#include "support/project_version.h"
#include "support/x_session.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

TEST(MainWindowLayout, ChromeSurroundsTheEditorAndTheWindowIsCentred)
{
    const ui::Point client = MainLayout::client_for_frame(900, 540);
    EXPECT_EQ(client.x, 904);
    EXPECT_EQ(client.y, 586);
    const MainLayout layout = MainLayout::of(client.x, client.y);
    EXPECT_EQ(layout.Frame, (ui::Rect{2, 22, 900, 540}));
    EXPECT_EQ(layout.StatusBar, (ui::Rect{0, 564, 904, 22}));
    EXPECT_EQ(layout.StatusEdges, (std::array<int, 3>{100, 400, 904}));
    // Smaller than the chrome: the frame keeps a pixel, nothing goes negative.
    const MainLayout tiny = MainLayout::of(3, 10);
    EXPECT_GE(tiny.Frame.width, 1);
    EXPECT_GE(tiny.Frame.height, 1);
    EXPECT_GE(tiny.StatusBar.height, 0);
    const ui::Point centred = MainLayout::centred({0, 0, 1280, 1024}, client);
    EXPECT_EQ(centred.x, 188);
    EXPECT_EQ(centred.y, 219);
    const ui::Point clamped = MainLayout::centred({0, 0, 800, 600}, client);
    EXPECT_EQ(clamped.x, 0);
    EXPECT_EQ(clamped.y, 7);
}

TEST(RoutingDialog, RowsAreLabelledAsStereoOrMonoPairs)
{
    struct Case {
        int Output;
        bool Mono;
        const char* Label;
    };
    for (Case c : {Case{0, false, "Main L"}, Case{1, false, "Main R"}, Case{2, false, "Out 2L"},
                   Case{3, false, "Out 2R"}, Case{39, false, "Out 20R"}, Case{0, true, "Main L"},
                   Case{1, true, "Main R"}, Case{2, true, "Out 3"}, Case{39, true, "Out 40"}})
        EXPECT_EQ(routing_label(c.Output, c.Mono), c.Label) << c.Output << (c.Mono ? " mono" : "");
}

int thread_count()
{
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.';
        ::closedir(tasks);
    }
    return count;
}

// Ports of the JACK client named `client` on `server`, as another client sees them.
int ports_of(const std::string& server, const std::string& client)
{
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("tk-look", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                            &status, server.c_str());
    if (!probe) return -1;
    int count = 0;
    if (const char** ports = jack_get_ports(probe, ("^" + client + ":").c_str(), nullptr, 0)) {
        while (ports[count]) ++count;
        jack_free(ports);
    }
    jack_client_close(probe);
    return count;
}

class MainWindowOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "JACK's own hand-over is invisible to the thread sanitizer";
#endif
        test::XvfbSession& xvfb = test::XvfbSession::shared();
        if (!xvfb.running()) GTEST_SKIP() << xvfb.why_not();
        for (const char* tool : {"xdotool", "import", "xwininfo", "jackd"})
            if (!test::has_program(tool)) GTEST_SKIP() << tool << " is not installed";
        folder_ = fs::temp_directory_path() / ("tk-window-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        ::setenv("TONEKEEPER_CONFIG_DIR", folder_.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("TONEKEEPER_CONFIG_DIR");
        ::unsetenv("JACK_DEFAULT_SERVER");
        if (!folder_.empty()) fs::remove_all(folder_);
    }
    std::string program() const { return (folder_ / "tonekeeper").string(); }

    // Opens the "System" menu with a click on its title and walks it with `keys`.
    static void use_menu(unsigned long window, const std::vector<std::string>& keys)
    {
        ASSERT_TRUE(test::xdotool(window, {"mousemove", "--window", "{id}", "20", "10", "click", "1"}));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        for (const std::string& key : keys) {
            ASSERT_TRUE(test::xdotool(window, {"key", key}));
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    }

    fs::path folder_;
};

TEST_F(MainWindowOnScreen, ShowsTheEditorPlaysOnTheJackServerChosenInTheMenuAndClosesCleanly)
{
    test::JackServer server("tkwin" + std::to_string(::getpid()));
    ::setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    ASSERT_TRUE(server.ready());
    const int threadsBefore = thread_count();

    std::atomic<unsigned long> window{0};
    std::atomic<bool> stop{false};
    std::thread ui([&] {
        editor::register_editor();
        HostSetup setup;
        setup.ProgramPath = program();
        MainWindow main(setup, "Tonekeeper\nVersion test");
        window = main.id();
        main.run(stop);
    });
    ASSERT_TRUE(test::eventually([&] { return window.load() != 0; }));
    const unsigned long id = window.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));

    // The editor sits in the frame at its own size; the window fits round it.
    const test::CommandResult tree = test::run_command({"xwininfo", "-id", std::to_string(id), "-tree"});
    EXPECT_NE(tree.text().find("900x540+2+22"), std::string::npos) << tree.text();
    EXPECT_NE(tree.text().find("\"Tonekeeper " + test::project_version() + "\""), std::string::npos) << tree.text();

    // System > JACK > the server: the program's client appears with its 40 outputs and MIDI in.
    use_menu(id, {"Down", "Down", "Right", "Return"});
    EXPECT_TRUE(test::eventually([&] { return ports_of(server.name(), "Tonekeeper") == 41; }))
        << ports_of(server.name(), "Tonekeeper") << " ports";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a status tick

    // The CPU figure and the server's name change from run to run: the golden image is
    // compared with the status bar's first two parts blanked.
    ui::Image shot = test::screenshot(id);
    ASSERT_EQ(shot.width(), 904);
    ASSERT_EQ(shot.height(), 586);
    bool playing = false;
    for (int x = 2; x < 98; ++x) playing = playing || shot.at(x, 574) == ui::rgb(0, 0, 0);
    EXPECT_TRUE(playing) << "the status bar shows no device figure";
    for (int y = 564; y < 586; ++y)
        for (int x = 0; x < 400; ++x) shot.at(x, y) = ui::rgb(212, 208, 200);
    EXPECT_TRUE(test::matches_golden(shot, "standalone", "main_window_jack"));

    // A larger window gives the frame and the editor in it the room ("size"/"Wind").
    ASSERT_TRUE(test::xdotool(id, {"windowsize", "{id}", "1004", "686"}));
    EXPECT_TRUE(test::eventually([id] {
        const std::string text = test::run_command({"xwininfo", "-id", std::to_string(id), "-tree"}).text();
        return text.find("1000x640+2+22") != std::string::npos && text.find("1000x640+0+0") != std::string::npos;
    })) << test::run_command({"xwininfo", "-id", std::to_string(id), "-tree"}).text();

    // System > JACK Routing...: Main L onto the third channel, then OK.
    use_menu(id, {"Up", "Up", "Up", "Return"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string found = test::run_command({"xdotool", "search", "--name", "^JACK Routing$"}).text();
    const unsigned long dialog = std::strtoul(found.c_str(), nullptr, 10);
    ASSERT_NE(dialog, 0u) << "no routing dialog";
    ASSERT_TRUE(test::xdotool(dialog, {"mousemove", "--window", "{id}", "150", "20", "click", "1"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    for (const char* key : {"Down", "Down", "Down", "Return"}) ASSERT_TRUE(test::xdotool(dialog, {"key", key}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(test::xdotool(dialog, {"mousemove", "--window", "{id}", "290", "510", "click", "1"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));

    // System > Exit (the last item).
    use_menu(id, {"Up", "Return"});
    ui.join();
    EXPECT_EQ(ports_of(server.name(), "Tonekeeper"), 0);
    EXPECT_EQ(thread_count(), threadsBefore);
    std::stringstream settings;
    settings << std::ifstream(standalone_settings_path(program())).rdbuf();
    EXPECT_NE(settings.str().find("multimedia.ASIO_driver=" + server.name()), std::string::npos) << settings.str();
    EXPECT_NE(settings.str().find("multimedia.routing[00]=2"), std::string::npos) << settings.str();
}

TEST_F(MainWindowOnScreen, FirstStartWithoutASoundCardSaysWhatFailedAndWhatToDo)
{
    // An ALSA that knows no devices at all, as on a machine without a sound card.
    std::ofstream(folder_ / "empty-alsa.conf").flush();
    ::setenv("ALSA_CONFIG_PATH", (folder_ / "empty-alsa.conf").c_str(), 1);
    editor::register_editor();
    HostSetup setup;
    setup.ProgramPath = program();
    MainWindow main(setup, "Tonekeeper\nVersion test");
    ui::Image box;
    std::thread answer = test::type_into("Tonekeeper", {"Return"}, &box);
    main.host().start_devices();
    answer.join();
    ::unsetenv("ALSA_CONFIG_PATH");
    EXPECT_EQ(main.host().status().Device, " Stopped");
    EXPECT_TRUE(test::matches_golden(box, "standalone", "no_sound_card"));
}

// Like ports_of, from another process: libjack does not take clients of two servers in
// one process while the program switches between them.
int ports_seen_by_jack_lsp(const std::string& server, const std::string& client)
{
    const test::CommandResult listing = test::run_command({"jack_lsp", "-s", server});
    if (listing.ExitCode != 0) return -1;
    std::istringstream lines(listing.text());
    int count = 0;
    for (std::string line; std::getline(lines, line);) count += line.starts_with(client + ":");
    return count;
}

// A socket file that no server listens on, as a JACK server leaves when it dies.
class StaleSocket {
public:
    explicit StaleSocket(std::string path) : path_(std::move(path))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        made_ = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
    }
    ~StaleSocket() { ::unlink(path_.c_str()); }
    StaleSocket(const StaleSocket&) = delete;
    StaleSocket& operator=(const StaleSocket&) = delete;
    bool made() const { return made_; }

private:
    std::string path_;
    bool made_ = false;
};

TEST_F(MainWindowOnScreen, SystemJackListsTheRunningServersAndTakesATypedName)
{
    const std::string pid = std::to_string(::getpid());
    test::JackServer first("tkfirst" + pid);
    ASSERT_TRUE(first.ready());  // two servers starting at once trip over each other
    test::JackServer second("tksecond" + pid);
    ASSERT_TRUE(second.ready());
    const StaleSocket stale("/dev/shm/jack_tkstale" + pid + "_" + std::to_string(::getuid()) + "_0");
    ASSERT_TRUE(stale.made());
    const std::vector<std::string> listed = platform::jack_server_names({});
    auto listed_at = [&](const std::string& name) { return std::find(listed.begin(), listed.end(), name); };
    EXPECT_NE(listed_at(first.name()), listed.end());
    EXPECT_NE(listed_at(second.name()), listed.end());
    EXPECT_EQ(listed_at("tkstale" + pid), listed.end());

    std::atomic<unsigned long> window{0};
    std::atomic<bool> stop{false};
    std::thread ui([&] {
        editor::register_editor();
        HostSetup setup;
        setup.ProgramPath = program();
        MainWindow main(setup, "Tonekeeper\nVersion test");
        window = main.id();
        main.run(stop);
    });
    ASSERT_TRUE(test::eventually([&] { return window.load() != 0; }));
    const unsigned long id = window.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));

    // System > JACK > "Other server..." (the last item): the second server by its name.
    ui::Image asked;
    std::thread typing = test::type_into("JACK Server", {"type:" + second.name(), "Return"}, &asked);
    use_menu(id, {"Down", "Down", "Right", "Up", "Return"});
    typing.join();
    EXPECT_TRUE(test::eventually([&] { return ports_seen_by_jack_lsp(second.name(), "Tonekeeper") == 41; }));
    EXPECT_TRUE(test::matches_golden(asked, "standalone", "jack_server_by_name"));

    // System > JACK > the first server, where the list shows it.
    std::vector<std::string> keys{"Down", "Down", "Right"};
    const auto steps = std::distance(listed.begin(), listed_at(first.name()));
    for (long i = 0; i < steps; ++i) keys.emplace_back("Down");
    keys.emplace_back("Return");
    use_menu(id, keys);
    EXPECT_TRUE(test::eventually([&] { return ports_seen_by_jack_lsp(first.name(), "Tonekeeper") == 41; }));
    EXPECT_TRUE(test::eventually([&] { return ports_seen_by_jack_lsp(second.name(), "Tonekeeper") == 0; }));

    use_menu(id, {"Up", "Return"});  // Exit
    ui.join();
    std::stringstream settings;
    settings << std::ifstream(standalone_settings_path(program())).rdbuf();
    EXPECT_NE(settings.str().find("multimedia.ASIO_driver=" + first.name()), std::string::npos) << settings.str();
}

}  // namespace
}  // namespace tk
