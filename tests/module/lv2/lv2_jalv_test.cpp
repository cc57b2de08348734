#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../host_process.h"
#include "loading/audio/audio_fixture_writer.h"
#include "lv2_test_host.h"
#include "support/jack_server.h"

// A real LV2 host: jalv runs the stereo plug-in as a client of a JACK server of the
// test's own, with a saved state; a client of the test plays a note into it and listens
// to its outputs.
namespace tk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* kJalvName = "tk_jalv";

// A state folder as lilv saves one: the multi names the sound font beside it, by a
// path relative to the folder, as a session moved with its samples does.
void write_state(const fs::path& folder)
{
    fs::create_directories(folder);
    fs::create_symlink(kSoundFont, folder / "TimGM6mb.sf2");
    std::ofstream(folder / "manifest.ttl")
        << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "<state.ttl> a pset:Preset ; lv2:appliesTo <"
        << test::kStereoUri << "> ; rdfs:seeAlso <state.ttl> .\n";
    std::ofstream(folder / "state.ttl")
        << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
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

// The test's JACK client: a MIDI output that sends one note when asked, two inputs whose
// energy it adds up.
struct Listener {
    jack_client_t* Client = nullptr;
    jack_port_t* Midi = nullptr;
    jack_port_t* In[2] = {};
    std::atomic<bool> NoteWanted{false};
    std::atomic<double> Energy{0.0};

    static int process(jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<Listener*>(arg);
        void* midi = jack_port_get_buffer(self.Midi, frames);
        jack_midi_clear_buffer(midi);
        if (self.NoteWanted.exchange(false)) {
            const jack_midi_data_t noteOn[3] = {0x90, 60, 110};
            jack_midi_event_write(midi, 0, noteOn, 3);
        }
        double sum = 0;
        for (jack_port_t* port : self.In) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(port, frames));
            for (jack_nframes_t i = 0; i < frames; ++i) sum += static_cast<double>(in[i]) * static_cast<double>(in[i]);
        }
        self.Energy.store(self.Energy.load() + sum);
        return 0;
    }
};

bool program_installed(const char* program)
{
    return std::system(("command -v " + std::string(program) + " >/dev/null").c_str()) == 0;
}

TEST(Lv2InJalv, PlaysANoteFromItsSavedStateAndEndsOnSigterm)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "jalv is not instrumented and cannot load a module built with sanitizers; the optimised "
                    "build runs this test";
#endif
    if (!program_installed("jalv")) GTEST_SKIP() << "jalv is not installed (Debian jalv; scripts/install-host-deps.sh)";
    if (!fs::exists(kSoundFont)) GTEST_SKIP() << kSoundFont << " is missing (Debian timgm6mb-soundfont)";

    test::AudioScratchDir scratch("lv2_jalv");
    write_state(scratch / "state");
    test::JackServer server("tk_lv2_" + std::to_string(::getpid()));
    ASSERT_TRUE(server.ready());
    Jalv jalv(server.name(), scratch / "state", scratch / "jalv.log");

    Listener listener;
    jack_status_t status{};
    listener.Client = jack_client_open("tk_listener", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                       &status, server.name().c_str());
    ASSERT_NE(listener.Client, nullptr);
    listener.Midi = jack_port_register(listener.Client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    listener.In[0] = jack_port_register(listener.Client, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    listener.In[1] = jack_port_register(listener.Client, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(listener.Client, Listener::process, &listener);
    ASSERT_EQ(jack_activate(listener.Client), 0);

    const std::string jalvPort = std::string(kJalvName) + ":";
    const auto log = [&scratch] { return test::output_of("cat " + test::shell_quoted(scratch / "jalv.log")); };
    ASSERT_TRUE(test::eventually([&] { return jack_port_by_name(listener.Client, (jalvPort + "main_r").c_str()); }))
        << log();
    ASSERT_EQ(jack_connect(listener.Client, "tk_listener:midi_out", (jalvPort + "midi_in").c_str()), 0);
    ASSERT_EQ(jack_connect(listener.Client, (jalvPort + "main_l").c_str(), "tk_listener:in_l"), 0);
    ASSERT_EQ(jack_connect(listener.Client, (jalvPort + "main_r").c_str(), "tk_listener:in_r"), 0);

    EXPECT_EQ(listener.Energy.load(), 0.0) << "silent before the note";
    listener.NoteWanted = true;
    EXPECT_TRUE(test::eventually([&] { return listener.Energy.load() > 1.0; })) << log();

    jack_client_close(listener.Client);
    EXPECT_EQ(jalv.stop(), 0) << log();
}

}  // namespace
}  // namespace tk
