// Reads arbitrary bytes as a WAV or AIFF file: the header reader and the
// one-sample instrument built from it on the bytes in memory; then, for
// files that are accepted, the same bytes as a file through the loading of
// their frames and a few blocks of playback.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/block_renderer.h"
#include "engine/engine_state.h"
#include "engine/midi_input.h"
#include "loading/audio/audio_file_reader.h"
#include "loading/audio/single_file_instrument.h"
#include "platform/files/byte_source.h"
#include "platform/prompts/user_prompts.h"
#include "platform/vst/vst_events.h"

namespace {

using namespace tk;

// Aborts on a failed condition so the fuzzer records the input as a crash.
void check(bool condition)
{
    if (!condition) std::abort();
}

// Reads the header from the bytes in memory. Zero frames must come with a refusal that has text.
// Any other result must give one or two channels, a data region inside the input, frames that fit
// in that region, a rate within 1..1000000, and any loop lying within the frames.
void check_header(const std::uint8_t* data, std::size_t size)
{
    platform::MemorySource source(data, size);
    AudioFileInfo info;
    ImportReport report;
    int frames = read_header(source, info, &report);
    if (frames == 0) {
        check(report.refused() && !report.refusal().Text.empty());
        return;
    }
    check(!report.refused());
    check(info.channels == 1 || info.channels == 2);
    check(info.data_offset >= 0 && info.data_bytes > 0);
    // Summed in 64 bits so a large offset plus a large byte count cannot wrap past the input size.
    check(static_cast<std::uint64_t>(info.data_offset) + static_cast<std::uint64_t>(info.data_bytes) <= size);
    // For example, 1000 stereo frames of 16 bits need 1000 * 2 * 2 = 4000 data bytes at most.
    check(static_cast<std::int64_t>(frames) * info.channels * (info.bits / 8) <= info.data_bytes);
    check(info.rate >= 1.0f && info.rate <= 1000000.0f);
    if (info.loop_on) check(info.loop_start >= 0 && info.loop_start < info.loop_end && info.loop_end <= frames);
}

// A single static engine and renderer serve every accepted input. The path carries the process id,
// so parallel fuzzing processes do not write each other's file.
struct Player {
    EngineState engine;
    BlockRenderer renderer{engine};
    std::string path = "/tmp/tk_audio_file_fuzz_" + std::to_string(::getpid()) + ".bin";

    Player()
    {
        engine.HQResampling = 2;
        renderer.set_block_size(64);
        renderer.resume();
    }
    // Runs at static destruction and removes the temporary file.
    ~Player() { std::remove(path.c_str()); }

    // The loader reads from instrument.FilePath, so the bytes are first written to a real file. If
    // it cannot be opened, nothing is played.
    void play(const std::uint8_t* data, std::size_t size, platform::UserPrompts& prompts)
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return;
        std::fwrite(data, 1, size, file);
        std::fclose(file);

        Instrument& instrument = engine.InstrumentPool[0];
        instrument.FilePath = path;
        // The same bytes were accepted from memory, so loading them from the file must give
        // exactly one instrument.
        check(load_single_file(instrument, 0, true, prompts) == 1);
        const SampleInfo& sample = instrument.Samples.front();
        check(sample.FrameCount > 0 && sample.ResidentFrames <= sample.FrameCount);

        // Part 0 must point at the instrument before the note-on, or the event reaches nothing.
        engine.Parts[0].Instrument = &instrument;
        engine.Parts[0].PresetNr = 0;
        vst::VstEventList<4> events;
        // A note-on on the first channel at delta 0, velocity 127, with the key taken from the
        // middle input byte masked to 0..127.
        events.add_midi(0, 0x90, static_cast<std::uint8_t>(data[size / 2] & 127), 127);
        process_events(engine, events.events(), false);
        float buffers[kMaxOutputChannels][64];
        float* outputs[kMaxOutputChannels];
        for (int c = 0; c < kMaxOutputChannels; ++c) outputs[c] = buffers[c];
        // Four blocks of 64 frames, 256 frames of playback.
        for (int block = 0; block < 4; ++block) renderer.process_replacing(outputs, 64);
        // Voices stop and the part lets go before the frames are freed, because the pool slot is
        // refilled by the next input.
        stop_all_voices(engine);
        engine.Parts[0].Instrument = nullptr;
        free_instrument(instrument);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check_header(data, size);

    platform::MemorySource source(data, size);
    Instrument built;
    built.FilePath = "fuzz.wav";
    ImportReport report;
    int result = build_single_file_instrument(built, source, report);
    // A successful build must hold samples, and a refused one must hold none.
    check(result == 0 || result == 1);
    check((result == 1) == !built.Samples.empty());
    if (result == 0) {
        // A refusal is one message of one line.
        const std::vector<std::string> lines = report.lines(built.FilePath);
        check(report.refused() && lines.size() == 1 && lines[0].find_first_of("\r\n") == std::string::npos);
        check(built.Presets.empty());
        return 0;
    }
    const SampleInfo& sample = built.Samples.front();
    // For example, 24-bit stereo gives 3 * 2 = 6 bytes per frame.
    std::int64_t bytesPerFrame = std::int64_t{sample.bytes_per_sample()} * sample.Channels;
    check(sample.FileOffset >= 0 &&
          sample.FileOffset + sample.FrameCount * bytesPerFrame <= static_cast<std::int64_t>(size));

    // Built on the first accepted input and reused afterwards.
    static Player player;
    platform::SilentPrompts prompts;
    player.play(data, size, prompts);
    return 0;
}
