#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../host_process.h"
#include "jack_listener.h"
#include "loading/audio/audio_fixture_writer.h"
#include "lv2_test_host.h"
#include "support/jack_server.h"

// Real LV2 hosts, each a client of a JACK server of the test's own with the dummy driver:
// jalv runs the stereo plug-in with a saved state, Ardour's headless Lua interpreter saves
// and reopens a session with it on a MIDI track. A client of the test plays a note into
// each and listens to its outputs.
namespace tk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* kJalvName = "tk_jalv";

// A state folder as lilv saves one, also a preset named "TimGM6mb": the multi names the
// sound font beside it by a path relative to the folder, as a session moved with its
// samples does.
void write_state(const fs::path& folder)
{
    fs::create_directories(folder);
    fs::create_symlink(kSoundFont, folder / "TimGM6mb.sf2");
    std::ofstream(folder / "manifest.ttl")
        << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "<state.ttl> a pset:Preset ; lv2:appliesTo <"
        << test::kStereoUri << "> ; rdfs:label \"TimGM6mb\" ; rdfs:seeAlso <state.ttl> .\n";
    std::ofstream(folder / "state.ttl") << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                           "<> a pset:Preset ; lv2:appliesTo <"
                                        << test::kStereoUri << "> ;\n  state:state [ <" << test::kMultiKey
                                        << "> \"*PART1 {\\r\\n\\t*FilePath TimGM6mb.sf2\\r\\n}\\r\\n\" ] .\n";
}

// jalv with its input kept open (it leaves when its command input ends), stopped by its
// process id.
class Jalv {
public:
    Jalv(const std::string& server, const fs::path& state, const fs::path& log)
    {
        int input[2];
        if (::pipe(input) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input[0], 0);
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
            ::setenv("JACK_NO_START_SERVER", "1", 1);
            const std::string path = test::built_bundle().parent_path().string() + ":/usr/lib/lv2";
            ::setenv("LV2_PATH", path.c_str(), 1);
            ::execlp("jalv", "jalv", "-x", "-n", kJalvName, "-l", state.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(input[0]);
        input_ = input[1];
    }
    ~Jalv() { stop(); }
    Jalv(const Jalv&) = delete;
    Jalv& operator=(const Jalv&) = delete;

    // SIGTERM; the exit status, or -1 when it did not exit by itself.
    int stop()
    {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(input_);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

TEST(Lv2InJalv, PlaysANoteFromItsSavedStateAndEndsOnSigterm)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "jalv is not instrumented and cannot load a module built with sanitizers; the optimised "
                    "build runs this test";
#endif
    if (!test::program_installed("jalv"))
        GTEST_SKIP() << "jalv is not installed (Debian jalv; scripts/install-host-deps.sh)";
    if (!fs::exists(kSoundFont)) GTEST_SKIP() << kSoundFont << " is missing (Debian timgm6mb-soundfont)";

    test::AudioScratchDir scratch("lv2_jalv");
    write_state(scratch / "state");
    test::JackServer server("tk_lv2_" + std::to_string(::getpid()));
    ASSERT_TRUE(server.ready());
    Jalv jalv(server.name(), scratch / "state", scratch / "jalv.log");

    test::JackListener listener(server.name());
    ASSERT_TRUE(listener);
    const std::string jalvPort = std::string(kJalvName) + ":";
    const auto log = [&scratch] { return test::output_of("cat " + test::shell_quoted(scratch / "jalv.log")); };
    ASSERT_TRUE(test::eventually([&] { return !listener.port_named(jalvPort + "main_r").empty(); })) << log();
    ASSERT_TRUE(listener.connect(jalvPort + "midi_in", jalvPort + "main_l", jalvPort + "main_r"));

    EXPECT_EQ(listener.energy(), 0.0) << "silent before the note";
    listener.send_note();
    EXPECT_TRUE(test::eventually([&] { return listener.energy() > 1.0; })) << log();
    EXPECT_EQ(jalv.stop(), 0) << log();
}

// Creates a session with the plug-in on a MIDI track, loads the preset, saves, closes and
// reopens it, then keeps it open until the file `done` exists.
std::string ardour_script(const fs::path& session, const fs::path& done)
{
    return "AudioEngine:set_backend('JACK', '', '')\n"
           "local s = create_session('" +
           session.string() +
           "', 'tk', 44100)\n"
           "local tracks = s:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType('midi'), 1),\n"
           "  ARDOUR.ChanCount(ARDOUR.DataType('audio'), 2), true,\n"
           "  ARDOUR.LuaAPI.new_plugin_info('" +
           std::string(test::kStereoUri) +
           "', ARDOUR.PluginType.LV2),\n"
           "  nil, nil, 1, 'tk', ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)\n"
           "local plugin = tracks:front():nth_plugin(0):to_insert():plugin(0)\n"
           "assert(plugin:load_preset(plugin:preset_by_label('TimGM6mb')))\n"
           "s:save_state('', false, false, false, false, false)\n"
           "close_session()\n"
           "s = load_session('" +
           session.string() +
           "', 'tk')\n"
           "io.stdout:write('reopened ' .. s:route_by_name('tk'):nth_plugin(0):display_name() .. '\\n')\n"
           "io.stdout:flush()\n"
           "for i = 1, 600 do\n"
           "  local f = io.open('" +
           done.string() +
           "') if f then f:close() break end\n"
           "  ARDOUR.LuaAPI.usleep(100000)\n"
           "end\n"
           "close_session()\n";
}

// Ardour's Lua interpreter running session.lua from `scratch`, told to finish by the file
// `done` there (and so on any failure of the test).
class ArdourLua {
public:
    ArdourLua(const std::string& server, const fs::path& scratch) : scratch_(scratch)
    {
        pid_ = ::fork();
        if (pid_ != 0) return;
        const int out = ::open((scratch / "ardour.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(::open("/dev/null", O_RDONLY), 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
        ::setenv("HOME", scratch.c_str(), 1);  // its settings and caches
        const std::string path =
            test::built_bundle().parent_path().string() + ":" + (scratch / "presets").string() + ":/usr/lib/lv2";
        ::setenv("LV2_PATH", path.c_str(), 1);
        ::execlp("ardour7-lua", "ardour7-lua", (scratch / "session.lua").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ~ArdourLua() { finish(); }
    ArdourLua(const ArdourLua&) = delete;
    ArdourLua& operator=(const ArdourLua&) = delete;

    // Its interpreter does not return from closing the reopened session here (not yet
    // explained: no frame of the plug-in was on its stacks when looked at), so it is stopped by its
    // process id once the test has heard it.
    void finish()
    {
        if (pid_ <= 0) return;
        std::ofstream(scratch_ / "done") << "";
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    std::string log() const { return test::output_of("cat " + test::shell_quoted(scratch_ / "ardour.log")); }

private:
    fs::path scratch_;
    pid_t pid_ = -1;
};

TEST(Lv2InArdour, ASavedSessionReopensAndPlaysFromItsState)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "Ardour is not instrumented and cannot load a module built with sanitizers; the optimised "
                    "build runs this test";
#endif
    if (!test::program_installed("ardour7-lua"))
        GTEST_SKIP() << "ardour7-lua is not installed (Debian ardour; scripts/install-host-deps.sh)";
    if (!fs::exists(kSoundFont)) GTEST_SKIP() << kSoundFont << " is missing (Debian timgm6mb-soundfont)";

    test::AudioScratchDir scratch("lv2_ardour");
    write_state(scratch / "presets" / "tonekeeper-gm.lv2");
    std::ofstream(scratch / "session.lua") << ardour_script(scratch / "session", scratch / "done");
    test::JackServer server("tk_ardour_" + std::to_string(::getpid()));
    ASSERT_TRUE(server.ready());

    ArdourLua ardour(server.name(), scratch.path());
    const auto log = [&ardour] { return ardour.log(); };

    {
        test::JackListener listener(server.name());
        ASSERT_TRUE(listener);
        // It names its client after nothing; its ports are those of the track.
        ASSERT_TRUE(test::eventually([&] { return log().find("reopened Tonekeeper Stereo") != std::string::npos; }, 60))
            << log();
        const std::string midiIn = listener.port_named("tk/midi_in 1");
        ASSERT_FALSE(midiIn.empty()) << log();
        ASSERT_TRUE(
            listener.connect(midiIn, listener.port_named("tk/audio_out 1"), listener.port_named("tk/audio_out 2")));
        EXPECT_EQ(listener.energy(), 0.0) << "silent before the note";
        listener.send_note();
        EXPECT_TRUE(test::eventually([&] { return listener.energy() > 1.0; })) << log();
    }  // our client leaves before the session closes
    ardour.finish();
    const std::string saved =
        test::output_of("cat " + test::shell_quoted(scratch / "session") + "/plugins/*/*/state.ttl");
    EXPECT_NE(saved.find("*FilePath TimGM6mb.sf2"), std::string::npos) << "a path inside the session: " << saved;
}

}  // namespace
}  // namespace tk
