/*
 * Builds a one-preset, one-zone instrument from a single audio file. WAV and AIFF headers go
 * through read_header, and FLAC, Ogg Vorbis and Opus through the encoded-file reader.
 * load_single_file opens the file, builds the instrument, decodes compressed frames when data is
 * wanted, shows the report if the caller gave none, and then reads the frames. add_sample_to_key
 * loads a file into `added` and puts it on one key. While the engine is held, it merges in the
 * zones of the part's current instrument and makes `added` the part's instrument. A process-wide
 * flag turns away a second load that starts while one is running.
 */
#include "loading/audio/single_file_instrument.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "engine/streaming/stream_file.h"
#include "loading/audio/audio_file_reader.h"
#include "loading/audio/root_key_from_name.h"
#include "loading/building/instrument_builder.h"
#include "loading/building/sample_data.h"
#include "loading/decoding/encoded_file.h"
#include "loading/decoding/encoded_samples.h"

namespace tk {

namespace {

// A nested message loop (a progress display, a message box) can ask for a
// second single-file load while one runs; it is turned away.
std::atomic<bool> singleFileBusy{false};

class BusyMark {
public:
    // exchange returns the earlier value, so only the first mark finds it false and takes the
    // flag.
    BusyMark() : taken_(!singleFileBusy.exchange(true)) {}
    ~BusyMark()
    {
        // Only the mark that took the flag clears it, so a turned-away nested load leaves the
        // running one marked busy.
        if (taken_) singleFileBusy = false;
    }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;
    bool taken() const { return taken_; }

private:
    bool taken_;
};

// Paths written on Windows separate folders with backslashes.
std::string file_name_of(const std::string& path)
{
    // "a/b\\c.wav" gives "c.wav"; a path with no separator is returned whole.
    std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A sample of the same file read afresh, for an instrument that another part
// still plays. Only what the file says is carried over; the loader rebuilds
// everything derived from it.
SampleInfo reread_sample(const SampleInfo& from, const std::string& instrumentPath, int preloadMs,
                         platform::UserPrompts& prompts)
{
    SampleInfo to = sample_description(from);
    read_sample_frames(to, instrumentPath, preloadMs, &prompts);
    prepare_sample_frames(to);
    return to;
}

// Zones on the same root key split the velocity range evenly, in their order.
void share_velocities(Preset& preset)
{
    for (int key = 0; key < 128; ++key) {
        int count = 0;
        // Counts the zones rooted on this key, so their velocity shares can be computed.
        for (const Zone& z : preset.Zones) count += z.RootKey == key;
        int k = 0;
        for (Zone& z : preset.Zones) {
            if (z.RootKey != key) continue;
            // Example for three zones on one key: 0–41, 42–84 and 85–127.
            z.LowVelocity = static_cast<short>(128 * k / count);
            z.HighVelocity = static_cast<short>(128 * (k + 1) / count - 1);
            ++k;
        }
    }
}

// The sample and zone of a WAV or AIFF file; false when it is refused.
bool describe_pcm_file(const platform::ByteSource& source, const std::string& name, SampleInfo& sample, Zone& zone,
                       ImportReport& report)
{
    AudioFileInfo info;
    info.name = name;
    read_header(source, info, &report);
    // A multichannel file gets this message in place of whatever read_header reported.
    if (info.channels > 2) {
        report = {};
        report.refuse("Multichannel files not supported yet.");
        return false;
    }
    if (report.refused()) return false;

    sample.Channels = info.channels;
    sample.FileOffset = info.data_offset;
    sample.Bits = stored_encoding(info.bits, info.format == kFormatFloat);
    sample.SampleRate = info.rate;
    // Example: 6000 bytes of 24-bit stereo gives 6000 / 3 / 2 = 1000 frames.
    sample.FrameCount = info.data_bytes / (info.bits / 8) / info.channels;
    sample.BigEndian = info.big_endian;
    if (info.loop_on) {
        sample.HasLoop = 1;
        sample.LoopStart = info.loop_start;
        sample.LoopEnd = info.loop_end;
        zone.LoopMode = kLoopContinuous;
    }
    return true;
}

// The sample and zone of a FLAC, Ogg Vorbis or Opus file, whose frames are
// decoded when they are read.
bool describe_encoded_file(const platform::ByteSource& source, SampleInfo& sample, Zone& zone, ImportReport& report)
{
    EncodedFileInfo info;
    std::string why;
    if (!read_encoded_file(source, info, why)) {
        report.refuse(why);
        return false;
    }
    sample.Channels = static_cast<short>(info.Facts.Channels);
    sample.Bits = static_cast<short>(info.Facts.Bits);
    sample.SampleRate = static_cast<float>(info.Facts.Rate);
    sample.FrameCount = static_cast<int>(info.Facts.StatedFrames);
    if (info.HasLoop) {
        sample.HasLoop = 1;
        sample.LoopStart = static_cast<int>(info.LoopStart);
        sample.LoopEnd = static_cast<int>(info.LoopEnd);
        zone.LoopMode = kLoopContinuous;
    }
    return true;
}

// The stream of a single compressed file, for decoding.
SampleOrigin whole_file_stream(const SampleInfo& sample)
{
    SampleOrigin origin;
    std::error_code ec;
    // If the file size cannot be read, the length is 0; larger files are capped at the int32
    // maximum.
    const auto bytes = std::filesystem::file_size(sample.Path, ec);
    origin.Encoded = 1;
    origin.DataLength = static_cast<std::int32_t>(std::min<std::uintmax_t>(ec ? 0 : bytes, 0x7FFFFFFF));
    return origin;
}

}  // namespace

bool single_file_extension(std::string_view extension)
{
    for (std::string_view known : {".wav", ".aif", ".aiff", ".aifc", ".flac", ".ogg", ".oga", ".opus"})
        if (extension == known) return true;
    return false;
}

int build_single_file_instrument(Instrument& target, const platform::ByteSource& source, ImportReport& report)
{
    // The target is emptied first, so a refused file leaves no presets or samples behind.
    target.Presets.clear();
    target.Samples.clear();
    target.BankMode = 0;
    target.Info = {};

    const std::string name = file_name_of(target.FilePath);
    SampleInfo sample;
    Zone zone;
    zone.Release = 0.1f;
    // Encoded files are recognised by their content; anything else is treated as WAV or AIFF.
    const bool described = encoded_file_kind(source) != EncodedKind::None
                               ? describe_encoded_file(source, sample, zone, report)
                               : describe_pcm_file(source, name, sample, zone, report);
    if (!described) return 0;
    sample.Path = target.FilePath;
    sample.Name = name;
    sample.External = 1;
    // The zone keeps its default root key unless the name carries a note.
    if (std::int16_t key = root_key_from_name(name); key >= 0) zone.RootKey = key;

    Preset preset;
    preset.Name = name;
    preset.Zones.reserve(4);
    preset.Zones.push_back(zone);
    target.Samples.reserve(4);
    target.Samples.push_back(std::move(sample));
    target.Presets.push_back(std::move(preset));
    target.WaveRoot = 0;
    return 1;
}

int load_single_file(Instrument& target, int preloadMs, bool loadData, platform::UserPrompts& prompts,
                     ImportReport* report)
{
    BusyMark busy;
    // A load started while another runs returns 0 and leaves its report untouched.
    if (!busy.taken()) return 0;
    ImportReport local;
    ImportReport& out = report ? *report : local;
    out = {};
    int result;
    bool encoded;
    {
        std::string why;
        auto source = platform::FileSource::open(target.FilePath, &why);
        if (!source) {
            out.refuse(cannot_be_opened(why));
            return -1;
        }
        result = build_single_file_instrument(target, *source, out);
        encoded = encoded_file_kind(*source) != EncodedKind::None;
    }
    if (result == 1 && loadData && encoded) {
        SampleInfo& sample = target.Samples.front();
        std::string why, note;
        // Failed decoding empties the instrument again and turns the result into a refusal.
        if (!decode_encoded_sample(sample, whole_file_stream(sample), why, note)) {
            target.Presets.clear();
            target.Samples.clear();
            out.refuse("its frames cannot be decoded: " + why);
            result = 0;
        } else if (!note.empty()) {
            out.note(note);
        }
    }
    // With no caller report, the user is shown the outcome before any frames are read.
    if (!report) show_report(out, target.FilePath, prompts);
    // This runs even for encoded samples that were just decoded.
    if (result == 1 && loadData) {
        SampleInfo& sample = target.Samples.front();
        read_sample_frames(sample, target.FilePath, preloadMs, &prompts);
        prepare_sample_frames(sample);
    }
    return result;
}

int add_sample_to_key(EngineState& engine, int part, Instrument& added, int key, int preloadMs,
                      platform::UserPrompts& prompts)
{
    if (!valid_part(part)) return 0;
    PartSlot& slot = engine.Parts[static_cast<std::size_t>(part)];
    // current is null when the part already plays `added`, so nothing is merged from it.
    Instrument* current = slot.Instrument == &added ? nullptr : slot.Instrument;
    int result = load_single_file(added, preloadMs, true, prompts);
    if (result != 1) return result;
    // The part's samples move over while no block plays them.
    EngineHold hold(engine);
    if (!hold) {
        tell_hold_timed_out(prompts);
        return 0;
    }

    auto note = static_cast<short>(std::clamp(key, 0, 127));
    added.WaveRoot = note;
    Preset& preset = added.Presets.front();
    Zone& dropped = preset.Zones.front();
    // The new sample covers just this one key and is rooted on it.
    dropped.RootKey = dropped.LowKey = dropped.HighKey = note;

    // Zones from every preset of the current instrument are merged, not only the part's selected
    // one.
    if (current && slot.PresetNr >= 0 && slot.PresetNr < static_cast<int>(current->Presets.size())) {
        bool shared = false;
        for (int p = 0; p < kPartCount; ++p)
            shared |= p != part && engine.Parts[static_cast<std::size_t>(p)].Instrument == current;
        // Maps each old sample index to its new one, so a sample used by several zones is carried
        // over only once.
        std::vector<int> renumbered(current->Samples.size(), -1);
        for (const Preset& from : current->Presets) {
            for (Zone zone : from.Zones) {
                // Zones with an out-of-range sample index are dropped.
                if (zone.SampleIndex < 0 || zone.SampleIndex >= static_cast<int>(current->Samples.size())) continue;
                int& index = renumbered[static_cast<std::size_t>(zone.SampleIndex)];
                if (index < 0) {
                    SampleInfo& sample = current->Samples[static_cast<std::size_t>(zone.SampleIndex)];
                    index = static_cast<int>(added.Samples.size());
                    added.Samples.push_back(shared ? reread_sample(sample, current->FilePath, preloadMs, prompts)
                                                   : std::move(sample));
                }
                zone.SampleIndex = index;
                // Every merged zone is put in group 0.
                zone.GroupNumber = 0;
                preset.Zones.push_back(zone);
            }
        }
    }
    // Zones that now share a root key, including the new one, split the velocity range between
    // them.
    share_velocities(preset);
    open_stream_files(added);
    slot.Instrument = &added;
    slot.PresetNr = 0;
    return 1;
}

}  // namespace tk
