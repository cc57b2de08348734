/*
 * Plays an AudioRenderer through an ALSA PCM as interleaved signed 16-bit little-endian stereo.
 * start opens and configures the device, sizes the buffers and starts a thread that runs
 * play_loop. play_loop renders each buffer in blocks, converts it and passes it to write_buffer.
 * The thread stops on quit_ and reports device failure through lost_. stop joins the thread before
 * dropping and closing the PCM, so the device is never closed under the writer.
 */
#include "platform/audio/alsa_pcm_output.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>

#include "platform/audio/sample_conversions.h"
#include "platform/threads/threads.h"

namespace tk::platform {

namespace {

constexpr unsigned kLatencyMicroseconds = 200000;

}  // namespace

std::string AlsaPcmOutput::start(const std::string& name, int rate, int bufferFrames, int blockFrames,
                                 AudioRenderer& renderer)
{
    // Calling start again first stops and closes any device already playing.
    stop();
    snd_pcm_t* pcm = nullptr;
    int error = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (error >= 0)
        error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2,
                                   static_cast<unsigned>(rate), 1, kLatencyMicroseconds);
    if (error < 0) {
        if (pcm) snd_pcm_close(pcm);
        if (error == -ENOENT) return "no ALSA device '" + name + "'";
        return "the ALSA device '" + name + "' cannot be opened (" + snd_strerror(error) + ")";
    }
    pcm_ = pcm;
    renderer_ = &renderer;
    bufferFrames_ = bufferFrames;
    // The block is limited to 1..bufferFrames, so a block of 2048 in a buffer of 512 becomes 512.
    // bufferFrames must be at least 1.
    blockFrames_ = std::clamp(blockFrames, 1, bufferFrames);
    left_.assign(static_cast<std::size_t>(bufferFrames), 0.0f);
    right_.assign(static_cast<std::size_t>(bufferFrames), 0.0f);
    interleaved_.assign(static_cast<std::size_t>(bufferFrames) * 2, 0);
    quit_ = false;
    lost_ = false;
    lostReason_.clear();
    thread_ = start_thread([this] { play_loop(); }, "tk-alsa-out");
    return {};
}

void AlsaPcmOutput::stop()
{
    if (!pcm_) return;
    quit_ = true;
    if (thread_.joinable()) thread_.join();
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
}

void AlsaPcmOutput::play_loop()
{
    ScopedDenormalGuard denormals;
    while (!quit_.load(std::memory_order_acquire)) {
        // The last block may be short: a buffer of 1000 with blocks of 256 renders 256, 256, 256
        // and 232 frames.
        for (int at = 0; at < bufferFrames_; at += blockFrames_) {
            float* planes[2] = {left_.data() + at, right_.data() + at};
            renderer_->render(planes, 2, std::min(blockFrames_, bufferFrames_ - at), nullptr, 0);
        }
        stereo_to_s16(left_.data(), right_.data(), interleaved_.data(), bufferFrames_);
        // After a failure the thread ends but pcm_ stays open, so running() stays true until
        // stop().
        if (!write_buffer()) return;
    }
}

// Waits on the device until the buffer is taken. An underrun is recovered; any other
// failure means the device is gone.
bool AlsaPcmOutput::write_buffer()
{
    const std::int16_t* data = interleaved_.data();
    snd_pcm_uframes_t left = static_cast<snd_pcm_uframes_t>(bufferFrames_);
    // quit_ is checked between writes, so stop() takes effect once the current write returns.
    while (left > 0 && !quit_.load(std::memory_order_acquire)) {
        snd_pcm_sframes_t written = snd_pcm_writei(pcm_, data, left);
        // A negative result is handed to snd_pcm_recover, silently. A recovered error returns 0
        // and the loop writes the same frames again.
        if (written < 0) written = snd_pcm_recover(pcm_, static_cast<int>(written), 1);
        if (written < 0) {
            lostReason_ = snd_strerror(static_cast<int>(written));
            lost_.store(true, std::memory_order_release);
            return false;
        }
        // `written` counts frames, and each frame holds two samples.
        data += written * 2;
        left -= static_cast<snd_pcm_uframes_t>(written);
    }
    return true;
}

std::vector<std::string> alsa_pcm_names()
{
    std::vector<std::string> names{"default"};
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0) return names;
    for (void** hint = hints; *hint; ++hint) {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* direction = snd_device_name_get_hint(*hint, "IOID");
        // A hint without IOID serves both directions and is kept.
        const bool playback = !direction || std::string(direction) == "Output";
        // Names already listed, such as "default", are not added twice.
        if (name && playback && std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
        // The hint strings are heap-allocated and released with free, which ignores null.
        free(name);
        free(direction);
    }
    snd_device_name_free_hint(hints);
    return names;
}

}  // namespace tk::platform
