// The standalone host on real device back ends: a JACK server of the test's own with the
// dummy driver, fed by a MIDI client and read by tap clients of ours; and ALSA's "file"
// PCM writing a WAV file. Content is checked, never timing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/engine_state.h"
#include "loading/audio/audio_fixture_writer.h"
#include "persistence/settings_file.h"
#include "platform/files/byte_source.h"
#include "platform/vst/module_file.h"
#include "plugin/plugin_instance.h"
#include "standalone/standalone_host.h"
#include "support/jack_server.h"
#include "support/recording_prompts.h"

namespace tk {
namespace {

namespace fs = std::filesystem;
using test::eventually;
using test::JackServer;

// One tap for each of the host's 40 output ports, which is all 20 stereo pairs, as the JACK test
// asserts.
constexpr int kChannels = 40;

// Our test client: one MIDI output that sends what the test queues, and one tap input
// per output port of the host, each keeping the loudest sample since the last clear.
class TestClient {
public:
    // Joins only the named server and never starts one. If that fails, client_ stays null, nothing
    // is registered and ok() is false. All ports are registered before activation.
    explicit TestClient(const std::string& server)
    {
        jack_status_t status{};
        client_ = jack_client_open("tk-test", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                   server.c_str());
        if (!client_) return;
        midiOut_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        for (int c = 0; c < kChannels; ++c)
            taps_[static_cast<std::size_t>(c)] = jack_port_register(client_, ("tap_" + std::to_string(c)).c_str(),
                                                                    JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &TestClient::process, this);
        jack_activate(client_);
    }
    ~TestClient()
    {
        if (client_) jack_client_close(client_);
    }
    bool ok() const { return client_ != nullptr; }

    // Tap c receives the host's output c, so a tap index equals the host's port index. The MIDI
    // output feeds the host's MIDI input.
    void connect(const std::vector<std::string>& outputs, const std::string& midiIn)
    {
        for (std::size_t c = 0; c < outputs.size() && c < taps_.size(); ++c)
            jack_connect(client_, outputs[c].c_str(), jack_port_name(taps_[c]));
        jack_connect(client_, jack_port_name(midiOut_), midiIn.c_str());
    }
    // The slot is written before the count is published, so process never reads a slot that is not
    // yet filled. pending_ allows at most 64 sends for each client.
    void send(std::uint8_t a, std::uint8_t b, std::uint8_t c)
    {
        const int n = queued_.load();
        pending_[static_cast<std::size_t>(n)] = {a, b, c};
        queued_.store(n + 1);
    }
    // After this, a peak reflects only sound made after the call.
    void clear_peaks()
    {
        for (auto& p : peaks_) p.store(0.0f);
    }
    float peak(int channel) const { return peaks_[static_cast<std::size_t>(channel)].load(); }
    // Channels whose loudest sample since the last clear exceeds 0.001, in ascending order.
    std::vector<int> sounding() const
    {
        std::vector<int> loud;
        for (int c = 0; c < kChannels; ++c)
            if (peak(c) > 0.001f) loud.push_back(c);
        return loud;
    }

private:
    // Runs on the JACK process thread each cycle. It clears the MIDI buffer, writes every message
    // queued since the last cycle at frame 0 in queue order, then raises each tap's peak to the
    // loudest absolute sample of the cycle.
    static int process(jack_nframes_t frames, void* self)
    {
        auto* me = static_cast<TestClient*>(self);
        void* midi = jack_port_get_buffer(me->midiOut_, frames);
        jack_midi_clear_buffer(midi);
        const int queued = me->queued_.load();
        for (; me->sent_ < queued; ++me->sent_)
            jack_midi_event_write(midi, 0, me->pending_[static_cast<std::size_t>(me->sent_)].data(), 3);
        for (int c = 0; c < kChannels; ++c) {
            const auto* in =
                static_cast<const float*>(jack_port_get_buffer(me->taps_[static_cast<std::size_t>(c)], frames));
            float loudest = me->peaks_[static_cast<std::size_t>(c)].load(std::memory_order_relaxed);
            for (jack_nframes_t f = 0; f < frames; ++f) loudest = std::max(loudest, std::fabs(in[f]));
            me->peaks_[static_cast<std::size_t>(c)].store(loudest, std::memory_order_relaxed);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* midiOut_ = nullptr;
    std::array<jack_port_t*, kChannels> taps_{};
    std::array<std::atomic<float>, kChannels> peaks_{};
    std::array<std::array<std::uint8_t, 3>, 64> pending_{};
    std::atomic<int> queued_{0};
    int sent_ = 0;  // [process thread]
};

class LiveDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder for each process, with the config variable pointing at it, keeps parallel runs
        // and the user's real settings apart.
        folder_ = fs::temp_directory_path() / ("tk-live-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        ::setenv("TONEKEEPER_CONFIG_DIR", folder_.c_str(), 1);
        // All 20 stereo outputs, so that the last pair exists.
        std::ofstream(settings_file_path(vst::module_file()), std::ios::binary) << "StereoOutputs=19\r\n";
        // Two seconds of a steady tone, so that a note sounds for as long as a test looks.
        test::write_file(
            folder_ / "tone.wav",
            test::AudioFileBytes::wav()
                .chunk("fmt ", test::wav_fmt(1, 1, 44100, 16))
                .chunk("data", test::pcm16_le(88200, 1, [](int f, int) { return std::sin(f * 0.06) * 0.5; }))
                .finish());
    }
    void TearDown() override
    {
        ::unsetenv("TONEKEEPER_CONFIG_DIR");
        fs::remove_all(folder_);
    }
    // Part 1 (channel 1) on the main outputs, part 2 (channel 2) on the last pair.
    std::string multi() const
    {
        const std::string wav = (folder_ / "tone.wav").string();
        return "*GLOBAL {\r\n\t*ReceiveProgramChanges 1\r\n}\r\n*PART1 {\r\n\t*FilePath " + wav +
               "\r\n}\r\n*PART2 {\r\n\t*FilePath " + wav + "\r\n\t*Out 19\r\n}\r\n";
    }
    HostSetup setup()
    {
        HostSetup s;
        s.ProgramPath = (folder_ / "tonekeeper").string();
        // Host problems are recorded in prompts_, and the assertions print the first one on
        // failure.
        s.Prompts = &prompts_;
        return s;
    }
    static EngineState& engine_of(const StandaloneHost& host)
    {
        return static_cast<PluginInstance*>(host.effect()->object)->engine();
    }

    fs::path folder_;
    test::RecordingPrompts prompts_;
};

TEST_F(LiveDevicesTest, JackPlaysNotesOnTheRoutedPortsAndSurvivesItsServer)
{
#if defined(__SANITIZE_THREAD__)
    // Port buffers pass between JACK clients through the server's shared memory and
    // semaphores, which the thread sanitizer cannot see; it would report every buffer.
    GTEST_SKIP() << "JACK's own hand-over is invisible to the thread sanitizer";
#endif
    // The server is named after the process id, so parallel runs get distinct servers.
    // JACK_DEFAULT_SERVER points default connections at it.
    JackServer server("tk" + std::to_string(::getpid()));
    ::setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    ASSERT_TRUE(server.ready());
    StandaloneHost host(setup());
    host.restore(multi());
    // Channel[i] names the output port for engine channel i. Entries 0 and 1 are part 1's pair;
    // entries 38 and 39 are the 20th pair, which part 2 reaches through Out 19.
    RoutingTable routing = RoutingTable::stereo_fold();
    routing.Channel[0] = 4;  // part 1 left and right
    routing.Channel[1] = 5;
    routing.Channel[38] = 30;  // part 2, on the 20th pair
    routing.Channel[39] = 39;
    host.set_routing(routing);
    host.prefer(OutputPath::Jack, server.name(), "");
    host.start_devices();
    ASSERT_TRUE(host.output_running()) << (prompts_.Messages.empty() ? "" : prompts_.Messages[0]);
    EXPECT_EQ(host.block_size(), 1024);
    ASSERT_EQ(host.jack_output_ports().size(), 40u);

    // Held by pointer so it can be closed after the server stops and before the host's further
    // ticks.
    auto tester = std::make_unique<TestClient>(server.name());
    TestClient& client = *tester;
    ASSERT_TRUE(client.ok());
    client.connect(host.jack_output_ports(), host.jack_midi_port());

    client.send(0x90, 60, 110);  // channel 1
    // Exactly ports 4 and 5 must sound, so part 1 follows the routing and reaches no other port.
    EXPECT_TRUE(eventually([&] {
        return client.sounding() == std::vector<int>{4, 5};
    })) << "sounding: "
        << testing::PrintToString(client.sounding());
    client.send(0x80, 60, 0);
    client.send(0x91, 64, 110);  // channel 2
    // Peaks are cleared after the note-off, so the part-2 check starts fresh. Part 1's release may
    // still reach ports 4 and 5, which the loop below allows.
    client.clear_peaks();
    EXPECT_TRUE(eventually([&] {
        const auto loud = client.sounding();
        return std::find(loud.begin(), loud.end(), 30) != loud.end() &&
               std::find(loud.begin(), loud.end(), 39) != loud.end();
    }));
    for (int c : client.sounding()) EXPECT_TRUE(c == 30 || c == 39 || c == 4 || c == 5) << c;  // 4, 5: the release

    client.send(0xB0, 7, 99);  // volume and program of part 1
    client.send(0xC0, 12, 0);
    // Control 7 and the program change must end up in part 1's slot, so the test polls the engine
    // instead of listening. The program change gets through because the multi sets
    // ReceiveProgramChanges.
    EXPECT_TRUE(eventually([&] {
        const PartSlot& part = engine_of(host).Parts[0];
        return part.Volume == 99 && part.Program == 12;
    }));

    prompts_.Messages.clear();
    server.stop();
    // Stopping the server must raise a prompt through idle_tick alone. The five extra ticks below
    // show that it is reported once, not on every tick.
    EXPECT_TRUE(eventually([&] {
        host.idle_tick();
        return !prompts_.Messages.empty();
    }));
    tester.reset();
    for (int i = 0; i < 5; ++i) host.idle_tick();
    EXPECT_EQ(prompts_.Messages.size(), 1u);
    EXPECT_FALSE(host.output_running());
    host.status_tick();
    EXPECT_EQ(host.status().Device, " Stopped");

    server.start();
    ASSERT_TRUE(server.ready());
    // Selecting the restarted server again brings output back without a new host.
    host.select_jack(server.name());
    EXPECT_TRUE(host.output_running());
    ::unsetenv("JACK_DEFAULT_SERVER");
}

// The WAV file the "file" PCM wrote: its 16-bit stereo frames.
std::vector<std::int16_t> wav_samples(const fs::path& path)
{
    // Reads at most 64 MiB. It takes the bytes after the first "data" tag and its 4-byte size as
    // native 16-bit samples and drops an odd trailing byte. A file with no tag gives an empty
    // result.
    const std::string bytes = platform::read_file_start(path, 64u << 20);
    const std::size_t data = bytes.find("data");
    if (data == std::string::npos) return {};
    std::vector<std::int16_t> samples((bytes.size() - data - 8) / 2);
    std::memcpy(samples.data(), bytes.data() + data + 8, samples.size() * 2);
    return samples;
}

TEST_F(LiveDevicesTest, AlsaPlaysEveryPartOnItsStereoPair)
{
    const fs::path wav = folder_ / "out.wav";
    {
        StandaloneHost host(setup());
        host.restore(multi());
        host.prefer(OutputPath::Alsa, "file:'" + wav.string() + "',wav", "");
        host.start_devices();
        ASSERT_TRUE(host.output_running()) << (prompts_.Messages.empty() ? "" : prompts_.Messages[0]);
        EXPECT_EQ(host.block_size(), 2048);
        const std::uint8_t note[3] = {0x91, 64, 120};  // part 2, on output pair 20
        host.play_midi(note);
        const auto written = fs::file_size(wav);
        // Waits until more than 8 × 44100 bytes have been added, which is 88200 four-byte stereo
        // frames: two seconds at 44100 Hz.
        ASSERT_TRUE(eventually([&] { return fs::file_size(wav) > written + 8 * 44100; }));
    }
    // The host was destroyed at the end of the block above, so writing has stopped before the file
    // is read.
    const std::vector<std::int16_t> samples = wav_samples(wav);
    int loudLeft = 0, loudRight = 0;
    // Even indices are left and odd indices right. Both peaks must pass 1000, so the part-2 note
    // reached both channels of the stereo file.
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        loudLeft = std::max(loudLeft, std::abs(static_cast<int>(samples[i])));
        loudRight = std::max(loudRight, std::abs(static_cast<int>(samples[i + 1])));
    }
    EXPECT_GT(loudLeft, 1000);
    EXPECT_GT(loudRight, 1000);
}

// Keys played while no device ran are shown but do not sound as a burst when audio starts.
TEST_F(LiveDevicesTest, InputWhileStoppedIsShownButNotPlayedWhenAudioStarts)
{
    const fs::path wav = folder_ / "out.wav";
    {
        StandaloneHost host(setup());
        host.restore(multi());
        host.prefer(OutputPath::Alsa, "file:'" + wav.string() + "',wav", "");
        const std::uint8_t note[3] = {0x90, 64, 120};
        host.play_midi(note);
        host.status_tick();
        // The status shows the note's bytes in hex, 90 40 78 for 0x90, 64 and 120, even though no
        // device runs yet.
        EXPECT_EQ(host.status().Midi, " MIDI Input: 90 40 78");
        host.start_devices();
        ASSERT_TRUE(host.output_running()) << (prompts_.Messages.empty() ? "" : prompts_.Messages[0]);
        const auto written = fs::file_size(wav);
        // One second of output: 4 × 44100 bytes at four bytes per frame.
        ASSERT_TRUE(eventually([&] { return fs::file_size(wav) > written + 4 * 44100; }));
    }
    int loudest = 0;
    for (std::int16_t s : wav_samples(wav)) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    // The whole file stays near silence, so the note played while stopped did not sound once audio
    // began.
    EXPECT_LT(loudest, 10);
}

}  // namespace
}  // namespace tk
