#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_renderer.h"

typedef struct _snd_pcm snd_pcm_t;

namespace tk::platform {

// The simple output path: an ALSA PCM played as interleaved 16-bit stereo. A thread of
// its own renders each buffer in blocks and writes it, waiting on the device.
class AlsaPcmOutput {
public:
    AlsaPcmOutput() = default;
    ~AlsaPcmOutput() { stop(); }
    AlsaPcmOutput(const AlsaPcmOutput&) = delete;
    AlsaPcmOutput& operator=(const AlsaPcmOutput&) = delete;

    // [user-interface thread] Opens PCM `name` and starts playing buffers of `bufferFrames`,
    // each rendered by `renderer` in calls of `blockFrames`. Empty when it plays, else
    // what failed, in a sentence without its capital.
    std::string start(const std::string& name, int rate, int bufferFrames, int blockFrames, AudioRenderer& renderer);
    // [user-interface thread] Stops and closes; does nothing when closed.
    void stop();

    bool running() const { return pcm_ != nullptr; }
    // Set when the device failed while playing (unplugged, gone); the path then idles
    // until stop().
    bool lost() const { return lost_.load(std::memory_order_acquire); }
    // The device's text for the failure; read only once lost() is true.
    const std::string& lost_reason() const { return lostReason_; }

private:
    void play_loop();
    bool write_buffer();

    snd_pcm_t* pcm_ = nullptr;
    AudioRenderer* renderer_ = nullptr;
    int bufferFrames_ = 0;
    int blockFrames_ = 0;
    std::vector<float> left_, right_;
    std::vector<std::int16_t> interleaved_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> lost_{false};
    std::string lostReason_;
    std::thread thread_;
};

// The PCM names ALSA offers for playback, "default" first.
std::vector<std::string> alsa_pcm_names();

}  // namespace tk::platform
