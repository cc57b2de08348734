#pragma once

#include <string>
#include <vector>

#include "app/preset_choice.h"
#include "app/wav_writer.h"

namespace tk {

struct RenderOptions {
    std::string MultiPath;       // --multi
    std::string InstrumentPath;  // --instrument
    PresetChoice PresetGiven;    // --preset as written
    int Preset = -1;             // its position in the file, 0-based; -1 for the whole file
    std::string OutputPath;      // -o; the song's name with ".wav" when not given
    int SampleRate = 44100;
    int BlockSize = 512;
    int Threads = 0;
    int Quality = -1;  // -1: the multi's own, 2 for an instrument
    int PreloadMs = 0;
    bool AllOutputs = false;
    WavSampleFormat Format = WavSampleFormat::Float32;
    double TailSeconds = 2.0;
    std::string SongPath;
};

extern const char* const kRenderUsage;
extern const char* const kRenderOptions;  // what each option does, for --help

// Empty on success, else what is wrong with the arguments.
std::string parse_render_options(const std::vector<std::string>& args, RenderOptions& options);

}  // namespace tk
