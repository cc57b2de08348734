/*
 * Reads the header of a WAV or AIFF/AIFC file. The magic at offset 0 picks the AIFF or the RIFF
 * chunk walk, and a judge function turns the walk's raw facts into AudioFileInfo fields plus a
 * Verdict of problems. read_header then refuses in a fixed order: structure, channel count,
 * format, bit depth, sample rate, presence of data, the 2 GB limit, and frame count. The first
 * failure becomes the report's reason. Otherwise check_loop fits the loop into the frame count,
 * and all notes go to the report. Only header bytes are read here.
 */
#include "loading/audio/audio_file_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "loading/audio/aiff_walk.h"
#include "loading/audio/audio_chunk_walk.h"
#include "loading/audio/riff_walk.h"
#include "loading/building/sample_data.h"

namespace tk {

namespace {

using audio_chunks::ChunkFacts;

// Offsets and sizes end up in int32 fields, so this is their ceiling.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Negative values become 0 and values above the int32 range become its maximum.
std::int32_t clamp32(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, kInt32Max)); }
std::int16_t clamp16(int v) { return static_cast<std::int16_t>(std::clamp(v, 0, 32767)); }
// Whole bytes per sample: 12 gives 16, 24 stays 24, 0 stays 0.
int round_up8(int bits) { return (bits + 7) / 8 * 8; }

// Up to ten significant digits without trailing zeros: 44100 prints as "44100" and 0.5 as "0.5".
std::string number(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

std::string quoted(const char (&id)[4])
{
    std::string text(1, '\'');
    text += audio_chunks::shown_id(id);
    text += '\'';
    return text;
}

// What the walks found, judged in the order a user would want to hear it.
struct Verdict {
    std::string structure;  // no usable header: nothing else can be said
    std::string format;     // an encoding that is not played
    std::int64_t dataBytes = 0;
    std::int64_t dataOffset = 0;
    std::string noData;  // why no data was found, when none was
    int bits = 0;        // rounded up to a multiple of 8, before any clamping
    std::vector<std::string> notes;
};

// Notes the chunk that ended the walk unless it is the data chunk, whose
// shortness the data clamp reports itself.
void note_stop(const ChunkFacts& facts, std::int64_t dataHeaderAt, bool haveData, Verdict& v)
{
    // There is nothing to note if the walk ran to the end, or if it stopped at the data header
    // itself. Otherwise the stop becomes a note when data was found, or the reason for no data
    // when none was.
    if (facts.StoppedBy.empty() || (haveData && facts.StoppedAt == dataHeaderAt)) return;
    if (haveData)
        v.notes.push_back(facts.StoppedBy + "; the rest was not read");
    else
        v.noData = facts.StoppedBy;
}

// riffWave is false when the magic was not RIFF/WAVE; such a file is only called "not a WAV or
// AIFF file" when no 'fmt ' chunk turned up, and is otherwise judged like a WAV.
void judge_riff(const ChunkFacts& f, bool riffWave, AudioFileInfo& info, Verdict& v)
{
    if (!f.HaveFormat) {
        v.structure = riffWave ? "no 'fmt ' chunk" : "not a WAV or AIFF file";
        if (!f.StoppedBy.empty()) v.structure += " (" + f.StoppedBy + ")";
        return;
    }
    // 16 bytes cover the tag through the bits-per-sample field at offset 14.
    if (f.FormatBytes < 16) {
        v.structure = "the 'fmt ' chunk is too short (" + std::to_string(f.FormatBytes) + " bytes)";
        return;
    }
    info.format = static_cast<std::int16_t>(f.FormatTag);
    info.channels = clamp16(f.Channels);
    info.rate = static_cast<float>(f.Rate);
    // v.bits keeps the rounded value before clamping, so supported_bits still sees depths that
    // clamp16 would hide.
    v.bits = round_up8(f.Bits);
    info.bits = clamp16(v.bits);
    // The format code is replaced only by a known PCM or float sub-format. The walk marks the
    // sub-format known only when 40 bytes were read, so a shorter header gets its own message.
    if (f.FormatTag == 0xFFFE) {
        // The container size (`bits`) decides the layout; valid bits only say how many are used.
        if (f.SubFormatKnown && (f.SubFormat == kFormatPcm || f.SubFormat == kFormatFloat))
            info.format = static_cast<std::int16_t>(f.SubFormat);
        else if (f.FormatBytes < 40)
            v.format = "its WAVE_FORMAT_EXTENSIBLE header is too short (" + std::to_string(f.FormatBytes) + " bytes)";
        else
            v.format = "its WAVE_FORMAT_EXTENSIBLE sub-format is neither integer PCM nor IEEE float";
    } else if (f.FormatTag != kFormatPcm && f.FormatTag != kFormatFloat) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "0x%04X", f.FormatTag);
        // The tag is printed as four hex digits, for example "0x0002".
        v.format = std::string("WAV format tag ") + tag + " is not supported (only integer PCM and IEEE float are)";
    }

    if (f.HaveData) {
        v.dataOffset = f.DataOffset;
        // The pad byte of an odd-sized chunk counts as data, as far as it is there.
        std::int64_t padded = std::int64_t{f.DataSize} + (f.DataSize & 1);
        std::int64_t inFile = std::max<std::int64_t>(0, f.FileSize - f.DataOffset);
        v.dataBytes = std::min(padded, inFile);
        // A note is made only when the claimed size itself exceeds the file; a missing pad byte
        // alone passes silently.
        if (f.DataSize > inFile)
            v.notes.push_back("the 'data' chunk claims " + std::to_string(f.DataSize) + " bytes but the file holds " +
                              std::to_string(inFile) + "; those were loaded");
    } else {
        v.noData = "no 'data' chunk";
    }
    note_stop(f, f.DataHeaderAt, f.HaveData, v);

    if (f.LoopCount > 0) {
        if (f.LoopRead) {
            info.loop_on = 1;
            info.loop_start = clamp32(f.LoopStart);
            // The 'smpl' end is inclusive and info.loop_end is exclusive, hence the +1: an end of
            // 999 becomes 1000.
            info.loop_end = clamp32(std::int64_t{f.LoopEnd} + 1);
        } else {
            v.notes.push_back("the 'smpl' chunk is too short for its loop; loaded without a loop");
        }
    }
}

// One entry per accepted AIFC compression id: its playback format, a fixed sample size if it has
// one, and its byte order.
struct AiffCompression {
    char Code[5];
    std::int16_t Format;
    int Bits;  // 0: the COMM sample size decides
    bool BigEndian;
};

// sndfile writes the float codes in upper case.
constexpr AiffCompression kAiffCompressions[] = {
    {"NONE", kFormatPcm, 0, true},    {"twos", kFormatPcm, 0, true},    {"in24", kFormatPcm, 24, true},
    {"in32", kFormatPcm, 32, true},   {"sowt", kFormatPcm, 0, false},   {"42n1", kFormatPcm, 24, false},
    {"23ni", kFormatPcm, 32, false},  {"fl32", kFormatFloat, 32, true}, {"FL32", kFormatFloat, 32, true},
    {"fl64", kFormatFloat, 64, true}, {"FL64", kFormatFloat, 64, true},
};

void judge_aiff(const ChunkFacts& f, AudioFileInfo& info, Verdict& v)
{
    if (!f.HaveCommon) {
        // A nonzero CommonBytes without HaveCommon means a 'COMM' chunk was seen but was too short
        // to use.
        v.structure = f.CommonBytes > 0 ? "the 'COMM' chunk is too short (" + std::to_string(f.CommonBytes) + " bytes)"
                                        : "no 'COMM' chunk";
        if (!f.StoppedBy.empty()) v.structure += " (" + f.StoppedBy + ")";
        return;
    }
    info.channels = clamp16(f.CommonChannels);
    // Out-of-range rates are refused later; the clamp keeps the conversion defined.
    info.rate = static_cast<float>(std::isnan(f.CommonRate) ? 0.0 : std::clamp(f.CommonRate, -1e30, 1e30));
    int sampleBits = f.SampleSize;
    info.big_endian = 1;
    const AiffCompression* kind = nullptr;
    // The codes are distinct, so at most one entry matches the four bytes.
    for (const auto& c : kAiffCompressions)
        if (std::memcmp(c.Code, f.Compression, 4) == 0) kind = &c;
    if (kind) {
        info.format = kind->Format;
        if (kind->Bits) sampleBits = kind->Bits;
        // One byte has no order, and the flag is what marks 8-bit data as signed.
        info.big_endian = kind->BigEndian || sampleBits <= 8 ? 1 : 0;
    } else {
        // Format 0 is neither PCM nor float, and v.format carries the refusal.
        info.format = 0;
        v.format = "AIFC compression " + quoted(f.Compression) +
                   " is not supported (only uncompressed integer and float data are)";
    }
    v.bits = round_up8(sampleBits);
    info.bits = clamp16(v.bits);

    // Bytes implied by COMM: frames × channels × whole bytes per sample. Example: 1000 frames, 2
    // channels, 24 bits gives 6000. The unclamped channel count is used.
    std::int64_t announced = std::int64_t{f.FrameCount} * f.CommonChannels * ((sampleBits + 7) / 8);
    if (!f.HaveSound) {
        v.noData = "no 'SSND' chunk";
    } else if (f.SoundDataOffset > f.FileSize) {
        v.noData = "the 'SSND' offset points past the end of the file";
    } else {
        v.dataOffset = f.SoundDataOffset;
        // What the chunk holds, cut to what the file still has after the data offset.
        std::int64_t there = std::min(f.SoundDataBytes, f.FileSize - f.SoundDataOffset);
        // The smaller of what COMM announces and what is there is loaded.
        v.dataBytes = std::min(announced, there);
        if (there < announced)
            v.notes.push_back("'COMM' announces " + std::to_string(announced) + " bytes of sample data but only " +
                              std::to_string(there) + " are there; those were loaded");
    }
    note_stop(f, f.SoundHeaderAt, f.HaveSound, v);

    // A play mode of 0 is taken as no sustain loop.
    if (f.HaveInstrument && f.PlayMode != 0) {
        // A marker that is missing leaves its end of the loop at frame 0.
        auto position = [&](std::uint16_t id) -> std::int64_t {
            for (const auto& m : f.Markers)
                if (m.Id == id) return m.Position;
            v.notes.push_back("the sustain loop's marker " + std::to_string(id) + " does not exist");
            return 0;
        };
        info.loop_on = 1;
        info.loop_start = clamp32(position(f.BeginMarker));
        // The end marker's position is used as is and is treated as the exclusive loop end.
        info.loop_end = clamp32(position(f.EndMarker));
    }
    // This runs after the data sizes are computed. A sample size of 0 leaves v.bits and info.bits
    // at 16, so the later bit checks and the frame division never see 0.
    if (v.bits < 8) v.bits = info.bits = 16;
}

// Float data must be 32 or 64 bits. Integer data is accepted from 8 to 32 bits, which after
// rounding means 8, 16, 24 or 32.
bool supported_bits(int format, int bits)
{
    if (format == kFormatFloat) return bits == 32 || bits == 64;
    return bits >= 8 && bits <= 32;
}

// The single-file checks of the loop: out of range values are pulled in or
// drop the loop. A loop end one frame past the data is a common off-by-one of
// writers and passes without a note.
void check_loop(AudioFileInfo& info, std::int64_t frames, Verdict& v)
{
    // had remembers whether a loop was declared, so a loop that was never on is adjusted silently.
    // Example with 1000 frames: an end of 1001 is cut to 1000 without a note, while an end of 1005
    // gets one.
    bool had = info.loop_on != 0;
    std::int64_t start = std::max(0, info.loop_start);
    std::int64_t end = std::max(0, info.loop_end);
    if (start > frames) {
        if (had)
            v.notes.push_back("the loop starts at frame " + std::to_string(start) + ", beyond the " +
                              std::to_string(frames) + " frames of data; loaded without a loop");
        info.loop_on = 0;
    }
    if (end > frames) {
        if (info.loop_on && end > frames + 1)
            v.notes.push_back("the loop ends at frame " + std::to_string(end) + ", beyond the " +
                              std::to_string(frames) + " frames of data; it ends with the data instead");
        end = frames;
    }
    // Equal start and end, such as 0 and 0 when no loop was given, switch the loop off without a
    // note.
    if (start >= end) {
        if (info.loop_on && start > end)
            v.notes.push_back("the loop ends (frame " + std::to_string(end) + ") before it starts (frame " +
                              std::to_string(start) + "); loaded without a loop");
        info.loop_on = 0;
    }
    // The adjusted bounds are stored even when the loop ends up off.
    info.loop_start = static_cast<std::int32_t>(start);
    info.loop_end = static_cast<std::int32_t>(end);
}

}  // namespace

// Returns the frame count on success and 0 on any refusal.
int read_header(const platform::ByteSource& source, AudioFileInfo& info, ImportReport* report)
{
    // A throwaway report lets the rest of the code write to `out` unconditionally.
    ImportReport ignored;
    ImportReport& out = report ? *report : ignored;
    out = {};
    // Only the name survives the reset of `info`.
    std::string name = std::move(info.name);
    info = {};
    info.name = std::move(name);

    char magic[12] = {};
    // A file shorter than 12 bytes leaves zeros in the magic, which fails the AIFF test and goes
    // to the RIFF walk.
    source.read_at(0, magic, sizeof magic);
    bool aiff = std::memcmp(magic, "FORM", 4) == 0 &&
                (std::memcmp(magic + 8, "AIFF", 4) == 0 || std::memcmp(magic + 8, "AIFC", 4) == 0);
    ChunkFacts facts;
    Verdict v;
    if (aiff) {
        // The form type "AIFC" ends in 'C'; "AIFF" does not.
        audio_chunks::walk_aiff(source, magic[11] == 'C', facts);
        judge_aiff(facts, info, v);
    } else {
        audio_chunks::walk_riff(source, facts);
        judge_riff(facts, std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WAVE", 4) == 0, info, v);
    }
    // The walk's notes come first, before the judge's own.
    v.notes.insert(v.notes.begin(), facts.Notes.begin(), facts.Notes.end());
    // Clamped for storage; sizes beyond int32 are refused below using the unclamped Verdict
    // values.
    info.data_offset = clamp32(v.dataOffset);
    info.data_bytes = clamp32(v.dataBytes);

    auto refuse = [&](std::string why) {
        out.refuse(std::move(why));
        return 0;
    };
    if (!v.structure.empty()) return refuse(v.structure);
    // The channel checks come before the format check, so a multichannel file hears about its
    // channels first.
    if (info.channels > 2)
        return refuse(std::to_string(info.channels) + " channels: multichannel files are not supported yet");
    if (info.channels == 0) return refuse("the file declares no channels");
    if (!v.format.empty()) return refuse(v.format);
    if (!supported_bits(info.format, v.bits))
        return refuse(std::to_string(v.bits) + "-bit " + (info.format == kFormatFloat ? "float" : "integer") +
                      " samples are not supported");
    // The rate is taken from the raw facts, since info.rate was already clamped and converted to
    // float.
    double rate = aiff ? facts.CommonRate : facts.Rate;
    if (std::isnan(rate)) return refuse("the sample rate is not a number");
    if (rate == 0) return refuse("the sample rate is 0 Hz");
    if (rate < kMinSampleRate || rate > kMaxSampleRate)
        return refuse("the sample rate of " + number(rate) + " Hz is outside " + number(kMinSampleRate) + " to " +
                      number(kMaxSampleRate) + " Hz");
    if (v.dataBytes <= 0) {
        // What the walk stumbled over may be why the data was not found.
        std::string why = v.noData.empty() ? "no sample data" : "no sample data: " + v.noData;
        // Every note is attached, since any of them may explain the missing data.
        for (const auto& note : v.notes) why += "; " + note;
        return refuse(why);
    }
    if (v.dataOffset > kInt32Max || v.dataBytes > kInt32Max)
        return refuse("sample data beyond the first 2 GB of a file is not supported");

    // Frames are bytes divided by bytes per sample, halved for stereo. Example: 6000 bytes of
    // 24-bit stereo gives 6000/3 = 2000, then 1000.
    std::int64_t frames = v.dataBytes / (info.bits / 8);
    if (info.channels == 2) frames /= 2;
    if (frames == 0) return refuse("less than one frame of sample data");
    if (frames > kMaxSampleFrames)
        return refuse(std::to_string(frames) + " frames are more than the " + std::to_string(kMaxSampleFrames) +
                      " a sample can hold");
    check_loop(info, frames, v);
    for (std::string& note : v.notes) out.note(std::move(note));
    return static_cast<int>(frames);
}

}  // namespace tk
