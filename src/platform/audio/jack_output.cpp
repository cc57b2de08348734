/*
 * Plays through a JACK server with a low-latency client. open() connects without starting a server
 * and registers one audio output for each physical playback port, kept between 2 and 64, plus one
 * MIDI input. activate() installs the callbacks, starts the client and wires our outputs to the
 * playback ports. From then on, process() runs on the server's thread once per period: it fetches
 * the port buffers, gathers channel MIDI messages and hands both to the renderer. The shutdown and
 * buffer-size callbacks only set atomics, which the interface thread reads through lost() and
 * block_size_changed(). The free functions find running servers from their sockets in a folder.
 */
#include "platform/audio/jack_output.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/threads/threads.h"

namespace tk::platform {

namespace {

// True when a server listens on the Unix socket at `path`.
bool answers(const std::string& path)
{
    // The path, including its terminating NUL, must fit in sun_path. A path of sizeof sun_path
    // bytes or longer is refused, not cut short.
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return false;
    // A connection is accepted only while a process listens on the socket. A socket file left
    // behind by a dead server refuses the connection.
    const bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return connected;
}

// The server's physical playback ports, in its order; freed by the caller with jack_free.
const char** playback_ports(jack_client_t* client)
{
    return jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
}

int count_of(const char** names)
{
    // A null list counts as 0, as does a list with no names before its null terminator.
    int n = 0;
    while (names && names[n]) ++n;
    return n;
}

// The library's own complaints would repeat on stderr what our messages say.
void quiet_library()
{
    // The initializer of a function-local static runs once, even when several threads get here at
    // once, so the handlers are installed a single time.
    static const bool done = [] {
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
        return true;
    }();
    (void)done;
}

}  // namespace

std::string JackOutput::open(const std::string& server, const std::string& clientName)
{
    // Any earlier client is closed first, so open() can be called again to reconnect, for example
    // after block_size_changed().
    stop();
    quiet_library();
    jack_status_t status{};
    // JackNoStartServer makes the open fail instead of launching a server. JackServerName makes
    // the library use `server` as the name of the server to join.
    const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
    jack_client_t* client = jack_client_open(clientName.c_str(), options, &status, server.c_str());
    if (!client) return "cannot connect to the JACK server \"" + server + "\"";
    const char** physical = playback_ports(client);
    // For example, a device with 1 playback port still gets 2 outputs; a null list also gives 2;
    // 100 ports give 64, the size of outputs_.
    channelCount_ = std::clamp(count_of(physical), 2, kMaxChannels);
    if (physical) jack_free(static_cast<void*>(physical));
    for (int c = 0; c < channelCount_; ++c) {
        const std::string port = "out_" + std::to_string(c + 1);
        outputs_[c] = jack_port_register(client, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    }
    midiIn_ = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    // On failure the client is closed but never stored, so client_ stays null and running() stays
    // false.
    if (std::any_of(outputs_, outputs_ + channelCount_, [](jack_port_t* p) { return p == nullptr; }) || !midiIn_) {
        jack_client_close(client);
        return "the JACK server \"" + server + "\" refused our ports";
    }
    // The status fields are reset only here, for the new client, and stop() leaves them as they
    // were; until the next open, lost() and lost_reason() still describe the old client.
    client_ = client;
    blockSize_ = static_cast<int>(jack_get_buffer_size(client));
    sampleRate_ = static_cast<int>(jack_get_sample_rate(client));
    lost_ = false;
    blockSizeChanged_ = false;
    lostReason_[0] = '\0';
    return {};
}

std::string JackOutput::activate(AudioRenderer& renderer)
{
    // renderer_ is set before jack_activate, because process() uses it without a check from the
    // first period on.
    renderer_ = &renderer;
    jack_set_process_callback(client_, &JackOutput::process, this);
    jack_set_buffer_size_callback(client_, &JackOutput::buffer_size_changed, this);
    // A captureless lambda adapts the info-shutdown signature to shut_down() and converts to a
    // plain function pointer.
    jack_on_info_shutdown(
        client_, [](jack_status_t, const char* reason, void* self) { JackOutput::shut_down(0, reason, self); }, this);
    // All callbacks are installed before activation, since JACK takes them only while the client
    // is inactive.
    if (jack_activate(client_) != 0) {
        stop();
        return "the JACK server did not start our client";
    }
    const char** physical = playback_ports(client_);
    // Output c goes to physical port c, up to the smaller of the two counts. Outputs beyond the
    // physical count, such as the second output on a mono device, stay unconnected.
    for (int c = 0; c < count_of(physical) && c < channelCount_; ++c)
        jack_connect(client_, jack_port_name(outputs_[c]), physical[c]);
    if (physical) jack_free(static_cast<void*>(physical));
    return {};
}

void JackOutput::stop()
{
    if (!client_) return;
    // A client whose server died is still closed, to free what the library holds.
    if (!lost()) jack_deactivate(client_);
    jack_client_close(client_);
    client_ = nullptr;
    renderer_ = nullptr;
    midiIn_ = nullptr;
    std::fill(std::begin(outputs_), std::end(outputs_), nullptr);
}

std::vector<std::string> JackOutput::output_port_names() const
{
    std::vector<std::string> names;
    // client_ is tested in the loop condition, so a stopped output returns an empty list even
    // though channelCount_ keeps its last value.
    for (int c = 0; client_ && c < channelCount_; ++c) names.emplace_back(jack_port_name(outputs_[c]));
    return names;
}

std::string JackOutput::midi_port_name() const { return client_ ? jack_port_name(midiIn_) : std::string(); }

int JackOutput::gather_midi(unsigned frames)
{
    void* port = jack_port_get_buffer(midiIn_, frames);
    const auto count = jack_midi_get_event_count(port);
    int n = 0;
    // At most kMaxMidiEvents fit in midi_; later events of the same period are dropped.
    for (std::uint32_t i = 0; i < count && n < kMaxMidiEvents; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, port, i) != 0 || event.size == 0 || event.size > 3) continue;
        // This keeps only channel messages, with a status byte from 0x80 to 0xEF. Running-status
        // data bytes and system messages are skipped.
        if (event.buffer[0] < 0x80 || event.buffer[0] >= 0xF0) continue;  // system messages are not played
        RawMidiEvent& out = midi_[n++];
        out.Offset = static_cast<int>(event.time);
        // Zeroing first pads shorter messages. A 2-byte program change, for example, leaves
        // Bytes[2] at 0.
        std::memset(out.Bytes, 0, sizeof out.Bytes);
        std::memcpy(out.Bytes, event.buffer, event.size);
    }
    return n;
}

int JackOutput::process(unsigned frames, void* self)
{
    auto* me = static_cast<JackOutput*>(self);
    // The guard lives for the whole callback, so rendering runs under it.
    ScopedDenormalGuard denormals;
    // The buffers are fetched again every period, because JACK port buffers are valid only inside
    // the current process call.
    for (int c = 0; c < me->channelCount_; ++c)
        me->buffers_[c] = static_cast<float*>(jack_port_get_buffer(me->outputs_[c], frames));
    const int midiCount = me->gather_midi(frames);
    me->renderer_->render(me->buffers_, me->channelCount_, static_cast<int>(frames), me->midi_, midiCount);
    // Returning 0 tells JACK the client keeps running.
    return 0;
}

int JackOutput::buffer_size_changed(unsigned frames, void* self)
{
    auto* me = static_cast<JackOutput*>(self);
    // Only a size that differs from the one read at open() raises the flag; a report of the same
    // size leaves it clear.
    if (static_cast<int>(frames) != me->blockSize_) me->blockSizeChanged_.store(true, std::memory_order_release);
    return 0;
}

void JackOutput::shut_down(int, const char* reason, void* self)
{
    auto* me = static_cast<JackOutput*>(self);
    // strncpy writes at most 255 bytes and byte 255 is never written, so the zero it started as
    // keeps the text terminated.
    std::strncpy(me->lostReason_, reason ? reason : "", sizeof me->lostReason_ - 1);
    // The release store comes after the copy, so a reader whose acquire load sees lost() as true
    // also sees the whole reason.
    me->lost_.store(true, std::memory_order_release);
}

std::vector<std::string> running_jack_servers(const std::string& folder)
{
    // jackd2 listens on "jack_NAME_UID_0" and leaves it behind when it dies, so only a
    // socket that takes a connection counts.
    constexpr std::string_view kPrefix = "jack_";
    char suffixText[32];
    // The suffix carries this process's user id, so servers that other users run are ignored. For
    // uid 1000, "jack_default_1000_0" yields "default".
    std::snprintf(suffixText, sizeof suffixText, "_%u_0", static_cast<unsigned>(::getuid()));
    const std::string_view suffix = suffixText;
    std::vector<std::string> names;
    std::error_code error;
    // A directory error ends the scan quietly, and the names found before it are still returned.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string file = it->path().filename().string();
        std::string_view name = file;
        // The strict comparison requires at least one character between prefix and suffix, so
        // "jack__1000_0" is not a server.
        if (name.size() <= kPrefix.size() + suffix.size() || !name.starts_with(kPrefix) || !name.ends_with(suffix))
            continue;
        name.remove_prefix(kPrefix.size());
        name.remove_suffix(suffix.size());
        if (answers(it->path().string())) names.emplace_back(name);
    }
    // The result is sorted, so the listing does not depend on the order the directory returns.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> jack_server_names(const std::string& known)
{
    const char* named = std::getenv("JACK_DEFAULT_SERVER");
    // An empty JACK_DEFAULT_SERVER counts as unset.
    std::vector<std::string> names{named && *named ? named : "default"};
    for (const std::string& running : running_jack_servers())
        if (running != names.front()) names.push_back(running);
    // `known` goes last, and is added only when it is not empty and not already in the list.
    if (!known.empty() && std::find(names.begin(), names.end(), known) == names.end()) names.push_back(known);
    return names;
}

}  // namespace tk::platform
