#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vst/vst_abi.h"

namespace tk {

struct MidiSong;

// What a render measured.
struct RenderStats {
    std::int64_t Frames = 0;
    double WallSeconds = 0;
    int PeakVoices = 0;
};

// Receives each rendered block as planar channel buffers.
using BlockSink = std::function<void(const float* const* channels, int frames)>;
// Told the share of the frames rendered so far, 0..1.
using RenderProgress = std::function<void(double done)>;

// The offline host: creates the plug-in object with its own host callback and talks to
// it only through the plug-in record, as any host would.
class RenderHost {
public:
    // [user-interface thread] Creates the plug-in and sends the start-up calls.
    RenderHost(int sampleRate, int blockSize);
    // Sends the shutdown calls, which destroy the plug-in.
    ~RenderHost();
    RenderHost(const RenderHost&) = delete;
    RenderHost& operator=(const RenderHost&) = delete;

    // Empty when the plug-in is usable, else why not.
    const std::string& problem() const { return problem_; }
    int outputs() const { return effect_->numOutputs; }

    // Hands the multi text to the plug-in as its state chunk.
    // `multiPath`, when given, is the file the text came from: its folder is searched too.
    void restore(const std::string& multiText, const std::string& multiPath = {});
    // After restore(): a line for each part whose instrument loaded nothing, and how many
    // parts name an instrument.
    std::vector<std::string> parts_not_loaded(int& named) const;

    // Plays `song` for `frames` frames: each event goes to the plug-in in the block that
    // holds its frame, with its offset in that block. Every output goes to `sink`.
    RenderStats play(const MidiSong& song, std::int64_t frames, const BlockSink& sink, const RenderProgress& progress);

    int block_size() const { return blockSize_; }

private:
    vst::VstIntPtr call(vst::VstInt32 opcode, vst::VstInt32 index = 0, vst::VstIntPtr value = 0, void* ptr = nullptr,
                        float opt = 0.0f);
    void start_up();
    int sounding_voices() const;

    int sampleRate_;
    int blockSize_;
    vst::AEffect* effect_ = nullptr;
    std::string problem_;
    std::vector<std::vector<float>> buffers_;
    std::vector<float*> pointers_;
};

// The plug-in's answers on our behalf, as the standalone host gives them.
vst::VstIntPtr render_host_callback(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32 index,
                                    vst::VstIntPtr value, void* ptr, float opt);

}  // namespace tk
