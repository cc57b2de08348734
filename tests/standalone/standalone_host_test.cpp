/*
 * Drives StandaloneHost against fake plug-ins made by a PluginFactory. It checks the order of
 * dispatcher calls, the host's answers to plug-in callbacks, editor and window calls, the device
 * menus, MIDI input and saved settings. RecordingPlugin and ArgumentPlugin keep what they receive
 * in static storage that their create() clears, so each test's record starts when the host is
 * built. The fixture points TONEKEEPER_CONFIG_DIR at a temporary folder and collects prompts in
 * RecordingPrompts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/files/byte_source.h"
#include "platform/vst/vst_abi.h"
#include "standalone/standalone_host.h"
#include "standalone/fake_sequencer.h"
#include "support/jack_server.h"
#include "support/recording_prompts.h"
#include "loading/audio/audio_fixture_writer.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

// A plug-in record that notes every dispatcher call by opcode (and the value of
// effMainsChanged), for checking the host's order of calls.
struct RecordingPlugin {
    // A function-local static, so the record outlives the host and can still be read after its
    // destructor has run.
    static std::vector<std::string>& calls()
    {
        static std::vector<std::string> list;
        return list;
    }
    static vst::VstIntPtr dispatch(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr value, void*,
                                   float)
    {
        // effMainsChanged is written as "mains" plus its value so that 0 and 1 can be told apart;
        // every other opcode is written as its number.
        calls().push_back(opcode == vst::effMainsChanged ? "mains" + std::to_string(value) : std::to_string(opcode));
        return 0;
    }
    static void process(vst::AEffect*, float**, float**, vst::VstInt32) {}
    static vst::AEffect* create(vst::HostCallback)
    {
        // Static, so the pointer handed to the host stays valid; each create() overwrites the same
        // record and clears the call list.
        static vst::AEffect effect{};
        effect.magic = vst::kEffectMagic;
        effect.dispatcher = &dispatch;
        effect.processReplacing = &process;
        effect.numOutputs = 2;
        calls().clear();
        return &effect;
    }
};

class StandaloneHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("tk-host-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        ::setenv("TONEKEEPER_CONFIG_DIR", folder_.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("TONEKEEPER_CONFIG_DIR");
        fs::remove_all(folder_);
    }
    HostSetup setup(PluginFactory factory)
    {
        HostSetup s;
        s.ProgramPath = "/opt/tk/bin/tonekeeper";
        s.Prompts = &prompts_;
        s.Factory = std::move(factory);
        return s;
    }
    fs::path folder_;
    test::RecordingPrompts prompts_;
};

std::string joined(const std::vector<std::string>& calls)
{
    std::string text;
    // Entries are joined by single spaces with no leading space: {"0", "35"} gives "0 35".
    for (const std::string& c : calls) text += (text.empty() ? "" : " ") + c;
    return text;
}

// "-debug" reaches the plug-in, which writes what it loaded beside its settings.
TEST_F(StandaloneHostTest, DebugFlagMakesThePluginDumpItsZones)
{
    const fs::path wav = folder_ / "tone.wav";
    test::write_file(wav, test::AudioFileBytes::wav()
                              .chunk("fmt ", test::wav_fmt(1, 1, 44100, 16))
                              .chunk("data", test::pcm16_le(64, 1, [](int, int) { return 0.1; }))
                              .finish());
    const fs::path dump = folder_ / "tonekeeper_debug.txt";
    // The false run comes first, because a dump left by the debug run would stay in the folder and
    // fail the next run's assertion.
    for (bool debug : {false, true}) {
        HostSetup s = setup(nullptr);
        s.Debug = debug;
        StandaloneHost host(std::move(s));
        // The project text names one part whose file is the WAV; the dump is checked only after an
        // idle_tick.
        host.restore("*PART1 {\r\n*FilePath " + wav.string() + "\r\n}\r\n");
        host.idle_tick();
        ASSERT_EQ(fs::exists(dump), debug);
    }
    // Reads at most 1 << 20 bytes, 1 MiB, of the dump.
    const std::string text = platform::read_file_start(dump, 1 << 20);
    EXPECT_NE(text.find("Instrument " + wav.string() + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    keys   0-127"), std::string::npos) << text;
}

TEST_F(StandaloneHostTest, CallsThePluginInTheOrderOfStartDeviceChangeAndShutdown)
{
    auto& calls = RecordingPlugin::calls();
    {
        StandaloneHost host(setup(&RecordingPlugin::create));
        // open, category, rate, block, resume, version, three can-dos, two pins, editor rect
        EXPECT_EQ(joined(calls), "0 35 10 11 mains1 58 51 51 51 34 34 13");
        calls.clear();
        host.prefer(OutputPath::Alsa, "no-such-pcm-device", "");
        host.start_devices();
        // Even though the ALSA device fails, the plug-in is still sent mains 0, then rate and
        // block size again, then mains 1.
        EXPECT_EQ(joined(calls), "mains0 10 11 mains1");
        ASSERT_EQ(prompts_.Messages.size(), 1u);  // the device did not open, and said why
        EXPECT_EQ(prompts_.Messages[0],
                  "Tonekeeper: No ALSA device 'no-such-pcm-device': choose an output in the System menu.");
        EXPECT_EQ(host.status().Device, " Stopped");

        calls.clear();
        host.set_sample_rate(48000.0f);
        EXPECT_EQ(joined(calls), "mains0 10 11 mains1");
        calls.clear();
        host.idle_tick();
        // An idle tick reaches the plug-in as a single dispatcher call.
        EXPECT_EQ(joined(calls), "53");
        calls.clear();
    }
    // The host's destructor produces these calls; calls refers to the static list, so it can still
    // be read after host is gone.
    EXPECT_EQ(joined(calls), "mains0 mains0 15 1");
}

TEST_F(StandaloneHostTest, AnswersThePluginAsTheStandaloneHost)
{
    StandaloneHost host(setup(&RecordingPlugin::create));
    char text[64] = {};
    // Vendor and product strings are copied into the caller's buffer, and each of those calls
    // returns 1.
    EXPECT_EQ(host.answer(vst::audioMasterVersion, 0, 0, nullptr, 0), 2300);
    EXPECT_EQ(host.answer(vst::audioMasterGetVendorString, 0, 0, text, 0), 1);
    EXPECT_STREQ(text, "TonekeeperHost");
    EXPECT_EQ(host.answer(vst::audioMasterGetProductString, 0, 0, text, 0), 1);
    EXPECT_STREQ(text, "Tonekeeper");
    EXPECT_EQ(host.answer(vst::audioMasterGetBlockSize, 0, 0, nullptr, 0), 2048);
    // The directory is ProgramPath up to and including its last slash.
    EXPECT_STREQ(reinterpret_cast<const char*>(host.answer(vst::audioMasterGetDirectory, 0, 0, nullptr, 0)),
                 "/opt/tk/bin/");
    const auto* time =
        reinterpret_cast<const vst::VstTimeInfo*>(host.answer(vst::audioMasterGetTime, 0, 0, nullptr, 0));
    ASSERT_NE(time, nullptr);
    // No device has started, so both the time info and GetSampleRate report a rate of 0.
    EXPECT_EQ(time->sampleRate, 0.0);
    for (vst::VstInt32 one : {vst::audioMasterWantMidi, vst::audioMasterNeedIdle, vst::audioMasterGetVendorVersion,
                              vst::audioMasterVendorSpecific, vst::audioMasterGetLanguage, vst::audioMasterIdle})
        EXPECT_EQ(host.answer(one, 0, 0, nullptr, 0), 1) << one;
    EXPECT_EQ(host.answer(vst::audioMasterGetSampleRate, 0, 0, nullptr, 0), 0);

    for (const char* yes : {"sendVstEvents", "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent",
                            "sizeWindow", "openFileSelector", "closeFileSelector"})
        EXPECT_EQ(host.answer(vst::audioMasterCanDo, 0, 0, const_cast<char*>(yes), 0), 1) << yes;
    // canDo matches exactly: a different case or a trailing space is refused.
    for (const char* no : {"sendVstTimeInfo", "receiveVstTimeInfo", "acceptIOChanges", "offline", "supplyIdle",
                           "startStopProcess", "sizewindow", "sizeWindow "})
        EXPECT_EQ(host.answer(vst::audioMasterCanDo, 0, 0, const_cast<char*>(no), 0), 0) << no;
}

TEST_F(StandaloneHostTest, KeepsTheEditorSizeAndTheWindowSizeAsked)
{
    StandaloneHost host(setup(&RecordingPlugin::create));
    std::vector<std::pair<int, int>> resized;
    host.on_size_request([&resized](int width, int height) { resized.emplace_back(width, height); });
    // RecordingPlugin's dispatcher returns 0 and fills no rectangle, so the host falls back to 500
    // × 252.
    EXPECT_EQ(host.editor_width(), 500);  // the plug-in gave no rectangle
    EXPECT_EQ(host.editor_height(), 252);
    EXPECT_EQ(host.answer(vst::audioMasterSizeWindow, 900, 540, nullptr, 0), 1);
    EXPECT_EQ(host.requested_width(), 900);
    EXPECT_EQ(host.requested_height(), 540);
    host.set_maximised(true);
    // While maximised, the request is still answered with 1, but neither the requested size nor
    // the callback changes; only the first request reaches resized.
    EXPECT_EQ(host.answer(vst::audioMasterSizeWindow, 640, 480, nullptr, 0), 1);
    EXPECT_EQ(host.requested_width(), 900);
    EXPECT_EQ(resized, (std::vector<std::pair<int, int>>{{900, 540}}));
}

// The last call of each opcode with its arguments, the size call's two 16-bit values read.
struct ArgumentPlugin {
    struct Call {
        vst::VstInt32 Index = 0;
        vst::VstIntPtr Value = 0;
        float Opt = 0.0f;
        // Filled only by the effVendorSpecific call with kVendorSize, which copies two int16
        // values from its pointer.
        std::int16_t Size[2] = {};
        int Count = 0;
    };
    static std::map<vst::VstInt32, Call>& calls()
    {
        static std::map<vst::VstInt32, Call> map;
        return map;
    }
    static vst::VstIntPtr dispatch(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value,
                                   void* ptr, float opt)
    {
        Call& call = calls()[opcode];
        // Each call replaces the previous arguments but carries Count forward, so Count totals the
        // calls made with that opcode.
        call = {index, value, opt, {}, call.Count + 1};
        if (opcode == vst::effVendorSpecific && index == vst::kVendorSize)
            std::memcpy(call.Size, ptr, sizeof call.Size);
        // Answering 1 to effEditOpen lets the host treat the editor as open; the later idle and
        // close checks rely on this.
        return opcode == vst::effEditOpen ? 1 : 0;
    }
    static vst::AEffect* create(vst::HostCallback host)
    {
        // Cleared before RecordingPlugin::create, which clears only its own list; the dispatcher
        // is swapped before the host makes any call, so every call lands here.
        calls().clear();
        vst::AEffect* effect = RecordingPlugin::create(host);
        effect->dispatcher = &dispatch;
        return effect;
    }
};

TEST_F(StandaloneHostTest, TheWindowsCallsReachThePluginWithTheirArguments)
{
    auto& calls = ArgumentPlugin::calls();
    StandaloneHost host(setup(&ArgumentPlugin::create));
    host.editor_idle();
    EXPECT_EQ(calls[vst::effEditIdle].Count, 0);  // no editor yet
    host.open_editor(0x1234);
    host.editor_idle();
    EXPECT_EQ(calls[vst::effEditIdle].Count, 1);
    // Shift+Q arrives as the lowercase index 'q' with opt 1.0; key 0x25 below arrives as VKEY_LEFT
    // in value.
    host.editor_key(true, host_key('Q', {.Shift = true}));
    EXPECT_EQ(calls[vst::effEditKeyDown].Index, 'q');
    EXPECT_EQ(calls[vst::effEditKeyDown].Opt, 1.0f);
    host.editor_key(false, host_key(0x25, {}));
    EXPECT_EQ(calls[vst::effEditKeyUp].Value, vst::VKEY_LEFT);
    host.wheel(false);
    // The wheel goes out as an effVendorSpecific call with the fixed index and value checked
    // below, and opt is -1.0 for wheel(false).
    EXPECT_EQ(calls[vst::effVendorSpecific].Index, 0x73744341);
    EXPECT_EQ(calls[vst::effVendorSpecific].Value, 0x57686565);
    EXPECT_EQ(calls[vst::effVendorSpecific].Opt, -1.0f);
    host.frame_resized(1000, 620);
    EXPECT_EQ(calls[vst::effVendorSpecific].Index, 0x657A6973);
    EXPECT_EQ(calls[vst::effVendorSpecific].Value, 0x646E6957);
    // The new frame size, 1000 × 620, arrives as the two 16-bit values copied from the pointer.
    EXPECT_EQ(calls[vst::effVendorSpecific].Size[0], 1000);
    EXPECT_EQ(calls[vst::effVendorSpecific].Size[1], 620);
    host.close_editor();
    host.close_editor();
    // A second close_editor does nothing, and after closing, editor_idle is no longer forwarded,
    // so the idle count stays at 1.
    EXPECT_EQ(calls[vst::effEditClose].Count, 1);
    host.editor_idle();
    EXPECT_EQ(calls[vst::effEditIdle].Count, 1);
}

TEST_F(StandaloneHostTest, APluginThatCannotBeUsedIsReportedAndNeverCalled)
{
    struct Case {
        PluginFactory factory;
        const char* message;
    };
    // Zero-initialised, so its magic is wrong and its dispatcher is null.
    static vst::AEffect wrongMagic{};
    const Case cases[] = {
        {[](vst::HostCallback) -> vst::AEffect* { return nullptr; }, "Tonekeeper: Plugin initialize error."},
        {[](vst::HostCallback) { return &wrongMagic; }, "Tonekeeper: Not vst plugin!"},
    };
    for (const Case& c : cases) {
        prompts_.Messages.clear();
        {
            StandaloneHost host(setup(c.factory));
            EXPECT_EQ(host.effect(), nullptr);
            host.idle_tick();  // would crash on the record without a dispatcher
        }
        // Each bad plug-in yields exactly one message, whose text depends on which check failed.
        EXPECT_EQ(prompts_.Messages, std::vector<std::string>{c.message});
    }
}

TEST_F(StandaloneHostTest, SystemMenuListsDevicesWithOneRunningCommandNumber)
{
    StandaloneHost host(setup(&RecordingPlugin::create));
    host.prefer(OutputPath::Jack, "studio", "");
    SystemMenu menu = host.system_menu();
    ASSERT_FALSE(menu.Alsa.Items.empty());
    EXPECT_EQ(menu.Alsa.Items.front().Text, "default");
    EXPECT_EQ(menu.Alsa.Items.front().Command, kFirstDeviceCommand);
    int next = kFirstDeviceCommand;
    // Command numbers run without gaps from kFirstDeviceCommand through the ALSA, JACK and MIDI
    // lists; only the by-name JACK item stands outside that count.
    for (const SubMenu* sub : {&menu.Alsa, &menu.Jack, &menu.Midi})
        for (const MenuItem& item : sub->Items)
            if (item.Command != kCommandJackByName) {
                EXPECT_EQ(item.Command, next++) << item.Text;
            }
    ASSERT_GE(menu.Jack.Items.size(), 3u);
    EXPECT_EQ(menu.Jack.Items.back().Command, kCommandJackByName);  // a server typed by name
    // The preferred server is listed just before the by-name item and is checked, and so is the
    // JACK submenu rather than the ALSA one.
    const MenuItem& studio = menu.Jack.Items[menu.Jack.Items.size() - 2];
    EXPECT_EQ(studio.Text, "studio");
    EXPECT_TRUE(studio.Checked);
    EXPECT_TRUE(menu.Jack.Checked);
    EXPECT_FALSE(menu.Alsa.Checked);
    // With no MIDI port opened, the trailing Off item is the checked one.
    EXPECT_EQ(menu.Midi.Items.back().Text, "Off");
    EXPECT_TRUE(menu.Midi.Items.back().Checked);
    EXPECT_FALSE(menu.Routing.Greyed);
    EXPECT_TRUE(menu.Rates.Items.front().Checked);  // 44100 Hz
    EXPECT_EQ(menu.RunAudio.Text, "&Run Audio");
}

// No audio device runs: what comes in is still shown, and another port is one click away.
TEST_F(StandaloneHostTest, MidiInputListsEveryPortWhileOneIsOpenAndShowsInputWhileStopped)
{
    test::FakeSequencer::Shared shared;
    HostSetup s = setup(&RecordingPlugin::create);
    // Every sequencer the host makes shares the test's state, whose ports appear in the menu as
    // Keys:in and Pads:in.
    s.Sequencer = [&shared] { return std::make_unique<test::FakeSequencer>(shared); };
    StandaloneHost host(std::move(s));
    host.select_midi("Keys:in");
    ASSERT_TRUE(host.midi_open());
    EXPECT_FALSE(host.output_running());

    SystemMenu menu = host.system_menu();
    std::vector<std::string> listed;
    for (const MenuItem& item : menu.Midi.Items) listed.push_back(item.Text);
    // Every port stays listed while one is open, followed by Off.
    EXPECT_EQ(listed, (std::vector<std::string>{"Keys:in", "Pads:in", "Off"}));
    EXPECT_TRUE(menu.Midi.Items[0].Checked);
    ASSERT_TRUE(host.command(menu.Midi.Items[1].Command));
    EXPECT_EQ(host.midi_name(), "Pads:in");

    {
        // The input's reader takes events from the shared state concurrently, so the push holds
        // its lock.
        std::lock_guard<std::mutex> hold(shared.lock);
        shared.events.push_back({platform::SequencerEvent::Kind::NoteOn, 0, 60, 100});
    }
    // status_tick refreshes the status text; the note on 0x90, 60, 100 is shown in hex as 90 3C
    // 64.
    EXPECT_TRUE(test::eventually([&] {
        host.status_tick();
        return host.status().Midi == " MIDI Input: 90 3C 64";
    })) << host.status().Midi;
}

TEST_F(StandaloneHostTest, DeviceChoicesAreSavedAndReadBack)
{
    RoutingTable routing = RoutingTable::stereo_fold();
    // One entry differs from the default fold, so the comparison shows that the table itself was
    // saved rather than rebuilt.
    routing.Channel[5] = 12;
    {
        StandaloneHost host(setup(&RecordingPlugin::create));
        host.start_devices();
        host.select_jack("no-such-jack-server");  // fails to open, but stays chosen
        host.set_routing(routing);
        host.select_midi("");
    }
    // A second host, built after the first is destroyed, reads the saved choices back; starting
    // its devices takes the JACK path because a JACK server was the last choice.
    StandaloneHost again(setup(&RecordingPlugin::create));
    EXPECT_EQ(again.settings().JackServer, "no-such-jack-server");
    EXPECT_EQ(again.settings().Routing, routing);
    again.start_devices();
    EXPECT_EQ(again.output(), OutputPath::Jack);
}

}  // namespace
}  // namespace tk
