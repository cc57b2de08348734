/*
 * Writes an Instrument as a native bank under a free base name beside the target. The sample
 * frames go first, through SampleFileWriter, which reports where each sample landed. Descriptor
 * then builds the .bank file in memory from the presets with their groups and zones, the sample
 * records carrying those locations, and the info texts. commit_together makes the sample files and
 * the descriptor appear together, and any failure removes the files written so far. Zone
 * parameters go through the same table the reader uses, and only values that differ from a fresh
 * zone's are stored.
 */
#include "loading/native/native_bank_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/records.h"
#include "loading/info_texts.h"
#include "loading/native/native_sample_writer.h"
#include "platform/files/output_file.h"
#include "platform/prompts/user_prompts.h"

namespace tk {

namespace {

namespace fs = std::filesystem;
using namespace native;

bool exists(const std::string& path)
{
    // An error while checking counts as the file not being there.
    std::error_code ignored;
    return fs::exists(path, ignored);
}

bool bank_taken(const std::string& base)
{
    // A numbered base is free only when there is no descriptor, no .smpl file and none of the
    // continuation files 1 to kMaxContinuationChecked.
    if (exists(base + ".bank") || exists(base + ".smpl")) return true;
    for (int n = 1; n <= kMaxContinuationChecked; ++n)
        if (exists(sample_file_path(base, n))) return true;
    return false;
}

// Folder and base name of the files to write; "(n)" is added when taken. The numbers go
// on for as long as names are taken: a free one is never overwritten by a last resort.
std::string free_base(const std::string& target)
{
    const fs::path folder = fs::path(target).parent_path();
    const std::string base = (folder / native_base_name(target)).string();
    // The plain base is checked only for .bank and .smpl. With Piano.bank present, Piano(1) is
    // tried, then Piano(2), and so on.
    if (!exists(base + ".bank") && !exists(base + ".smpl")) return base;
    for (long long n = 1;; ++n) {
        const std::string numbered = base + "(" + std::to_string(n) + ")";
        if (!bank_taken(numbered)) return numbered;
    }
}

// The descriptor as it is built in memory, with the header's counters.
class Descriptor {
public:
    // The first 128 bytes are reserved as zeros for the header, which finish fills in.
    Descriptor() : bytes_(kHeaderBytes, 0) {}

    // The returned pointer points into bytes_ and is valid only until the next chunk call resizes
    // it, so each caller fills a body before adding another chunk.
    std::uint8_t* chunk(const char* id, std::size_t bodySize)
    {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + 8 + bodySize, 0);
        std::memcpy(&bytes_[at], id, 4);
        put_u32(&bytes_[at + 4], static_cast<std::uint32_t>(bodySize));
        return &bytes_[at + 8];
    }
    void name(const std::string& text)
    {
        const std::size_t length = std::min(text.size(), kMaxNameWritten);
        // The body is rounded up to a multiple of 4 with room for at least one zero after the
        // text, and is never below 64 bytes. For example, 10 characters take 64 bytes, 100 take
        // 104 and 256 take 260. The zero fill ends the text for the reader.
        const std::size_t body = std::max<std::size_t>(kMinNameBody, (length + 4) / 4 * 4);
        std::memcpy(chunk("NAME", body), text.data(), length);
    }
    std::vector<std::uint8_t>& finish()
    {
        std::memcpy(&bytes_[0], "RIFF", 4);
        // The size field counts the bytes after the first 8, as the reader checks. The field at 16
        // sends the reader to byte 128, the first chunk.
        put_u32(&bytes_[4], static_cast<std::uint32_t>(bytes_.size() - 8));
        std::memcpy(&bytes_[8], "EXSCBANK", 8);
        put_u32(&bytes_[16], kFirstChunkField);
        put_u32(&bytes_[kHeaderPresetCount], Presets);
        put_u32(&bytes_[kHeaderGroupCount], Groups);
        put_u32(&bytes_[kHeaderZoneCount], Zones);
        put_u32(&bytes_[kHeaderSampleCount], Samples);
        return bytes_;
    }

    std::uint32_t Presets = 0, Groups = 0, Zones = 0, Samples = 0;

private:
    std::vector<std::uint8_t> bytes_;
};

// Every table entry of `z` with its value, in table order.
struct ParamCollector {
    std::vector<ZoneParam> Params;
    void i32(std::uint32_t id, int v) { Params.push_back({id, static_cast<std::uint32_t>(v)}); }
    // A short is zero-extended: -1 is stored as 0x0000FFFF, whose low half the reader turns back
    // into -1.
    void i16(std::uint32_t id, short v) { Params.push_back({id, static_cast<std::uint16_t>(v)}); }
    void pair(std::uint32_t id, short a, short b)
    {
        // The first value goes in the low half and the second in the high half: 2 and 3 give
        // 0x00030002.
        Params.push_back({id, static_cast<std::uint32_t>(static_cast<std::uint16_t>(a)) |
                                  static_cast<std::uint32_t>(static_cast<std::uint16_t>(b)) << 16});
    }
    void f32(std::uint32_t id, float v) { Params.push_back({id, f32_bits(v)}); }
    // Cutoffs that round to the default are not worth an entry.
    void cutoff(std::uint32_t id, float v) { f32(id, std::round(v) == 20000.0f ? 20000.0f : v); }
    // Only the exact value is stored; the reader derives Pan from it.
    void pan(std::uint32_t id, float exact, short) { f32(id, exact); }
};

std::vector<ZoneParam> zone_params(const Zone& z)
{
    ParamCollector c;
    for_each_zone_param(z, c);
    return std::move(c.Params);
}

// Entries only for the values that differ from a fresh zone's.
std::vector<ZoneParam> changed_params(const Zone& z)
{
    // Built once. Entry i here and in `all` name the same field, because for_each_zone_param
    // visits a fixed list in a fixed order. Values are compared as raw bits. An omitted entry
    // reads back as a fresh zone's value.
    static const std::vector<ZoneParam> defaults = zone_params(Zone{});
    std::vector<ZoneParam> all = zone_params(z), changed;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].Value != defaults[i].Value) changed.push_back(all[i]);
    return changed;
}

// Clamps to one byte: 300 is stored as 255 and -1 as 0.
std::uint8_t byte_of(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

void write_zone(Descriptor& d, const Zone& z)
{
    const std::vector<ZoneParam> params = changed_params(z);
    // The layout matches the reader's on_zone: the entry count, the sample index, bytes 8 to 14
    // for keys, velocities, root, loop mode and exclusive group, the zone loop at 16 and 20, then
    // 8-byte entries from byte 24.
    std::uint8_t* body = d.chunk("[ZN]", kZoneFixedBody + 8 * params.size());
    put_u32(body, static_cast<std::uint32_t>(params.size()));
    put_u32(body + 4, static_cast<std::uint32_t>(z.SampleIndex));
    body[8] = byte_of(z.LowKey);
    body[9] = byte_of(z.HighKey);
    body[10] = byte_of(z.LowVelocity);
    body[11] = byte_of(z.HighVelocity);
    body[12] = byte_of(z.RootKey);
    body[13] = byte_of(z.LoopMode);
    body[14] = byte_of(z.ExclusiveGroup);
    put_u32(body + 16, static_cast<std::uint32_t>(z.ZoneLoopStart));
    put_u32(body + 20, static_cast<std::uint32_t>(z.ZoneLoopEnd));
    for (std::size_t i = 0; i < params.size(); ++i) {
        put_u32(body + kZoneFixedBody + 8 * i, params[i].Id);
        put_u32(body + kZoneFixedBody + 8 * i + 4, params[i].Value);
    }
    ++d.Zones;
    const int count = std::clamp(z.ConditionCount, 0, kMaxZoneConditions);
    if (count == 0) return;
    // Four bytes of entry size, then 10 bytes per condition, rounded up to a multiple of 4: 3
    // conditions take (30 + 7) / 4 * 4 = 36 bytes.
    std::uint8_t* dims = d.chunk("DIMS", static_cast<std::size_t>((kConditionBytes * count + 7) / 4 * 4));
    put_u32(dims, kConditionBytes);
    std::memcpy(dims + 4, z.Conditions, static_cast<std::size_t>(kConditionBytes * count));
}

void write_preset(Descriptor& d, const Preset& p)
{
    const int groups = static_cast<int>(p.GroupLabels.size());
    std::uint8_t* body = d.chunk("[PR]", kPresetBody);
    // The group count goes at byte 4 and the zone count at byte 8; the reader reads only bytes 12
    // to 15.
    put_u32(body + 4, static_cast<std::uint32_t>(groups));
    put_u32(body + 8, static_cast<std::uint32_t>(p.Zones.size()));
    body[12] = static_cast<std::uint8_t>(p.MidiBank);
    body[13] = static_cast<std::uint8_t>(p.MidiBank >> 8);
    body[14] = static_cast<std::uint8_t>(p.MidiProgram);
    body[15] = static_cast<std::uint8_t>(p.IsDrumKit);
    d.name(p.Name);
    ++d.Presets;
    // Zones of no group first, then each group with its zones.
    auto in_group = [groups](const Zone& z, int g) {
        // A zone whose GroupNumber lies outside 1 to the group count is written with the ungrouped
        // zones, so the reader gives it group 0.
        return (z.GroupNumber >= 1 && z.GroupNumber <= groups ? z.GroupNumber : 0) == g;
    };
    for (const Zone& z : p.Zones)
        if (in_group(z, 0)) write_zone(d, z);
    // Order alone carries membership: the reader puts each zone in the last group record before
    // it, so each group's record and name must come before its zones.
    for (int g = 1; g <= groups; ++g) {
        d.chunk("[LR]", kGroupBody)[4] = p.GroupLabels[static_cast<std::size_t>(g - 1)].Attribute;
        d.name(p.GroupLabels[static_cast<std::size_t>(g - 1)].Text);
        ++d.Groups;
        for (const Zone& z : p.Zones)
            if (in_group(z, g)) write_zone(d, z);
    }
}

void write_sample_record(Descriptor& d, const SampleInfo& s, const SampleLocation& where)
{
    // Field positions match the reader's describe_sample. A record's position among the sample
    // records is the index that zones use. Byte 2 stays zero.
    std::uint8_t* body = d.chunk("[SL]", kSampleBody);
    body[0] = static_cast<std::uint8_t>(where.Channels);
    body[1] = static_cast<std::uint8_t>(s.Bits);
    body[3] = static_cast<std::uint8_t>(s.HasLoop ? 1 : 0);
    put_u32(body + 4, static_cast<std::uint32_t>(where.FileNumber));
    put_u32(body + 8, where.Offset);
    put_u32(body + 12, where.Length);
    put_u32(body + 16, f32_bits(s.SampleRate));
    put_u32(body + 20, f32_bits(s.Tune));
    put_u32(body + 24, static_cast<std::uint32_t>(s.LoopStart));
    put_u32(body + 28, static_cast<std::uint32_t>(s.LoopEnd));
    put_u32(body + 32, static_cast<std::uint32_t>(s.StereoLink));
    d.name(s.Name);
    ++d.Samples;
}

bool write_samples(const Instrument& instrument, SampleFileWriter& writer, std::vector<SampleLocation>& where,
                   NativeWriteResult& result, platform::UserPrompts* prompts, const NativeWriteOptions& options)
{
    const std::size_t count = instrument.Samples.size();
    where.resize(count);
    bool ok = writer.open(result.Problem);
    for (std::size_t i = 0; ok && i < count; ++i) {
        if (prompts) {
            // Progress moves across the band in proportion to the samples done. A band of 10 to 90
            // with 4 samples reports 50 before the third sample. With no samples the loop does not
            // run, so nothing is divided by zero.
            const auto span = static_cast<long long>(options.Band.To - options.Band.From);
            prompts->progress(options.Band.From +
                              static_cast<int>(span * static_cast<long long>(i) / static_cast<long long>(count)));
            prompts->pump_messages(0);
        }
        ok = writer.add(instrument.Samples[i], instrument.FilePath, where[i], result.Problem, prompts);
        // A location not marked Read does not fail the write; it is only counted.
        if (ok && !where[i].Read) ++result.UnreadSamples;
    }
    result.SampleFiles = writer.files();  // created so far, to be removed on failure
    result.FrameBytes = writer.frame_bytes();
    return ok && writer.close(result.Problem);
}

bool write_descriptor(const Instrument& instrument, const std::vector<SampleLocation>& where, const std::string& path,
                      platform::OutputFile& file, std::string& problem)
{
    Descriptor d;
    // Presets come before sample records, as the reader's single-preset mode needs: it keeps a
    // sample only when an earlier zone used it.
    for (const Preset& p : instrument.Presets) write_preset(d, p);
    for (std::size_t i = 0; i < instrument.Samples.size(); ++i) write_sample_record(d, instrument.Samples[i], where[i]);
    // The file's texts go last, in a chunk that readers who know only the records skip.
    const std::vector<std::uint8_t> texts = info_list_body(instrument.Info);
    if (!texts.empty()) std::memcpy(d.chunk("LIST", texts.size()), texts.data(), texts.size());
    const std::vector<std::uint8_t>& bytes = d.finish();
    // The descriptor is written in full here; commit_together in write_native_bank makes it appear
    // under its name.
    return file.create(path, problem) && file.write(bytes.data(), bytes.size(), problem) && file.finish(problem);
}

void remove_bank(const std::string& base, int sampleFiles)
{
    std::error_code ignored;
    fs::remove(base + ".bank", ignored);
    // Sample files are numbered from 0, one for each file the writer created.
    for (int n = 0; n < sampleFiles; ++n) fs::remove(sample_file_path(base, n), ignored);
}

}  // namespace

std::string bank_name_for(const Instrument& instrument)
{
    std::string name = fs::path(instrument.FilePath).stem().string();
    // A single preset taken from a bank is named after the preset. The '/' replacement keeps the
    // name from adding a folder.
    if (instrument.SinglePresetFromBank && instrument.Presets.size() == 1) name = instrument.Presets[0].Name;
    std::replace(name.begin(), name.end(), '/', '#');
    return name;
}

std::string native_base_name(const std::string& target)
{
    std::string name = fs::path(target).stem().string();
    // Spaces and control characters are trimmed from both ends. Control characters and the
    // characters not allowed in Windows file names then become '#', so the target " My:Bank .bank"
    // gives "My#Bank".
    auto is_trimmed = [](char c) { return c == ' ' || static_cast<unsigned char>(c) < 32; };
    while (!name.empty() && is_trimmed(name.front())) name.erase(name.begin());
    while (!name.empty() && is_trimmed(name.back())) name.pop_back();
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || std::strchr("\"*/:<>?\\|", c)) c = '#';
    return name;
}

NativeWriteResult write_native_bank(Instrument& instrument, const std::string& target, platform::UserPrompts* prompts,
                                    const NativeWriteOptions& options)
{
    NativeWriteResult result;
    const std::string base = free_base(fs::absolute(target).string());
    std::vector<SampleLocation> where;
    SampleFileWriter samples(base, options.SampleFileLimit);
    platform::OutputFile descriptor;
    // The bank appears only when all of it is on the disk, its descriptor last: a bank
    // cut short by a kill or a full disk is never found under its name.
    if (!write_samples(instrument, samples, where, result, prompts, options) ||
        !write_descriptor(instrument, where, base + ".bank", descriptor, result.Problem) ||
        !platform::commit_together(samples.finished_files(), descriptor, result.Problem)) {
        // Removes the descriptor and the sample files counted so far. The result keeps the problem
        // text, and Written stays false.
        remove_bank(base, result.SampleFiles);
        return result;
    }
    if (prompts) prompts->progress(options.Band.To);
    result.Written = true;
    result.DescriptorPath = base + ".bank";
    // The instrument now names the written descriptor as its archive.
    instrument.ArchivePath = result.DescriptorPath;
    return result;
}

}  // namespace tk
