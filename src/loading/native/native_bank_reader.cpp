/*
 * Loads a native bank descriptor into an Instrument; the sample frames stay in their files.
 * read_descriptor reads the whole file and refuses it when the RIFF and EXSCBANK marks are missing
 * or bytes are cut off. walk_chunks then hands each chunk in file order to BankReader, which
 * dispatches on the chunk id. BankReader carries state from chunk to chunk: the preset being
 * filled, its last zone, what a NAME would name and whether a sample was just made. A record's
 * name, conditions and file path must therefore follow it. In single-preset mode the sample
 * records must come after the presets, and finish renumbers sample indices to the samples kept.
 * list_native_presets counts presets the same way.
 */
#include "loading/native/native_bank_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/records.h"
#include "loading/building/preset_building.h"
#include "loading/info_texts.h"
#include "loading/native/native_bank_format.h"
#include "platform/files/byte_source.h"
#include "platform/text/text.h"

namespace tk {

namespace {

using namespace native;

// One chunk as walk_chunks finds it. Body points into the descriptor's bytes and is valid only
// while that vector lives. Size is the body length without the 8-byte id and length header. Offset
// is where that header starts, and is used to place notes in the report.
struct Chunk {
    std::string_view Id;
    const std::uint8_t* Body;
    std::size_t Size;
    std::int64_t Offset;
};

// The 128-byte minimum also ensures that the header fields read later lie inside the buffer: the
// first-chunk field at byte 16 and the counts at bytes 32 to 47.
bool has_marks(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() >= static_cast<std::size_t>(kHeaderBytes) && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "EXSCBANK", 8) == 0;
}

// The whole descriptor, or nothing with the reason in `report`.
std::vector<std::uint8_t> read_descriptor(const platform::ByteSource& file, ImportReport* report)
{
    // A negative size becomes an empty buffer, which then fails the marks check below.
    const std::int64_t size = file.size();
    std::vector<std::uint8_t> bytes;
    if (size > kMaxNativeDescriptorBytes) {
        if (report) report->refuse("its descriptor of " + std::to_string(size) + " bytes is larger than any bank");
        return bytes;
    }
    bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    if (!file.read_exact(0, bytes.data(), bytes.size()) || !has_marks(bytes)) {
        if (report) report->refuse("it is no native bank (no RIFF EXSCBANK header)");
        bytes.clear();
        return bytes;
    }
    // A descriptor cut short (a writer killed, a disk full) would load part of the bank as if whole.
    const std::int64_t declared = static_cast<std::int64_t>(get_u32(&bytes[4])) + 8;
    // The RIFF field counts the bytes after its first 8. A field of 1000 needs 1008 bytes, so a
    // 900-byte file is refused; a longer file passes, and its extra bytes are walked too.
    if (declared > size) {
        if (report)
            report->refuse("incomplete file: " + std::to_string(size) + " of " + std::to_string(declared) + " bytes");
        bytes.clear();
    }
    return bytes;
}

// Calls `visit` for each chunk after the header; a chunk running past the end ends the walk.
template <class Visit>
void walk_chunks(const std::vector<std::uint8_t>& bytes, ImportReport* report, Visit&& visit)
{
    const auto size = static_cast<std::int64_t>(bytes.size());
    // The field at byte 16 plus 20 gives the first chunk. The writer stores 108, so chunks start
    // at 128, right after the header. A field pointing past the end yields no chunks.
    std::int64_t at = static_cast<std::int64_t>(get_u32(&bytes[16])) + 20;
    while (at + 8 <= size) {
        const std::uint32_t length = get_u32(&bytes[static_cast<std::size_t>(at + 4)]);
        // Compared against the bytes that remain, which the loop condition keeps non-negative. For
        // example, at 200 in a 300-byte file 92 bytes remain, so a length of 100 stops the walk.
        if (length > size - at - 8) {
            if (report) report->note("a chunk runs past the end of the file", FilePlace::at_byte(at));
            return;
        }
        const auto* id = reinterpret_cast<const char*>(&bytes[static_cast<std::size_t>(at)]);
        visit(Chunk{{id, 4}, &bytes[static_cast<std::size_t>(at + 8)], length, at});
        at += 8 + static_cast<std::int64_t>(length);
    }
}

// Text up to the first zero, at most `limit` bytes.
std::string text_of(const Chunk& c, std::size_t limit)
{
    // With no zero in the first `limit` bytes, all of them are taken, so an overlong text is cut
    // at the limit rather than rejected.
    const std::size_t n = std::min(c.Size, limit);
    const auto* text = reinterpret_cast<const char*>(c.Body);
    return std::string(text, static_cast<std::size_t>(std::find(text, text + n, '\0') - text));
}

// Applies one parameter entry to the field whose id it names.
struct ParamReader {
    // Passed as the visitor to for_each_zone_param, which calls one method per table entry. Only
    // the call whose id equals Id writes its field or fields, so a later entry with the same id
    // overrides an earlier one.
    std::uint32_t Id;
    std::uint32_t Value;
    // Takes the low 16 bits as a signed value: 0x0000FFFF reads as -1, matching the writer's
    // zero-extended short.
    static short low(std::uint32_t v) { return static_cast<short>(static_cast<std::uint16_t>(v)); }

    void i32(std::uint32_t id, int& field) const
    {
        if (id == Id) field = static_cast<int>(Value);
    }
    void i16(std::uint32_t id, short& field) const
    {
        if (id == Id) field = low(Value);
    }
    void pair(std::uint32_t id, short& a, short& b) const
    {
        if (id != Id) return;
        a = low(Value);
        // The high half holds the second field: 0x00030002 gives a = 2 and b = 3.
        b = low(Value >> 16);
    }
    void f32(std::uint32_t id, float& field) const
    {
        // Bits that are not finite leave the field as it was, so it keeps the value of a fresh
        // zone.
        const float v = get_f32(reinterpret_cast<const std::uint8_t*>(&Value));
        if (id == Id && std::isfinite(v)) field = v;
    }
    void cutoff(std::uint32_t id, float& field) const
    {
        f32(id, field);
        // Clamped whenever the id matches, even when a non-finite entry left the previous value in
        // place: 5 reads as 20, and 30000 as 20000.
        if (id == Id) field = static_cast<float>(clamped(static_cast<double>(field), 20.0, 20000.0));
    }
    void pan(std::uint32_t id, float& exact, short& pan) const
    {
        f32(id, exact);
        if (id != Id) return;
        // The exact value is clamped to the short range first, so the rounded Pan fits the short
        // cast.
        exact = static_cast<float>(clamped(static_cast<double>(exact), INT16_MIN, INT16_MAX));
        pan = static_cast<short>(rounded(static_cast<double>(exact)));
    }
};

// Times and levels kept within what the engine can turn into frame counts.
void keep_in_range(Zone& z)
{
    // Runs after all of a zone's entries, so each value is bounded whichever entry set it.
    for (float* seconds : {&z.Attack, &z.Hold, &z.Decay, &z.Release, &z.AmpDelay, &z.FilterAttack, &z.FilterHold,
                           &z.FilterDecay, &z.FilterRelease, &z.FilterEnvDelay, &z.LfoDelay, &z.VibratoDelay})
        *seconds = static_cast<float>(clamped(static_cast<double>(*seconds), 0.0, 1000.0));
    z.Sustain = static_cast<float>(clamped(static_cast<double>(z.Sustain), 0.0, 1.0));
    z.FilterSustain = static_cast<float>(clamped(static_cast<double>(z.FilterSustain), 0.0, 1.0));
    z.Volume = static_cast<float>(clamped(static_cast<double>(z.Volume), 0.0, 1e6));
    z.Resonance = static_cast<float>(clamped(static_cast<double>(z.Resonance), 0.0, 1000.0));
    // A u32 field above the int maximum comes out negative when cast to int; such an offset
    // becomes 0 here.
    z.SampleOffset = std::max(z.SampleOffset, 0);
    z.SampleEndFrame = std::max(z.SampleEndFrame, 0);
}

// Values above 127 are capped rather than rejected: 200 reads as 127.
short key_byte(std::uint8_t v) { return static_cast<short>(std::min<int>(v, 127)); }

// Builds the instrument in one pass over the chunks. read relies on the buffer holding the full
// 128-byte header, which read_descriptor ensures.
class BankReader {
public:
    BankReader(const std::string& path, Instrument& instrument, int presetIndex, ImportReport& report)
        : path_(path), instrument_(instrument), presetIndex_(presetIndex), report_(report)
    {}

    int read(const std::vector<std::uint8_t>& bytes)
    {
        const auto size = static_cast<std::int64_t>(bytes.size());
        // Counts from the header size the lists; a file cannot hold more records than its bytes allow.
        presetLimit_ = static_cast<int>(std::min<std::int64_t>(get_u32(&bytes[kHeaderPresetCount]), size / 24));
        // A preset record takes at least 24 bytes with its chunk header and a sample record 48. A
        // 4800-byte file therefore allows at most 200 presets and 100 samples, whatever the header
        // claims.
        sampleLimit_ = static_cast<int>(std::min<std::int64_t>(get_u32(&bytes[kHeaderSampleCount]), size / 48));
        // Every sample starts out marked as used. In single-preset mode on_preset clears the marks
        // when it reaches the chosen preset, and its zones set them again. positionOf_ maps a file
        // sample index to its place in Samples and holds -1 while the sample is not loaded.
        used_.assign(static_cast<std::size_t>(sampleLimit_), 1);
        positionOf_.assign(static_cast<std::size_t>(sampleLimit_), -1);
        // The reserve covers every preset that can be added, so emplace_back never reallocates and
        // preset_ stays valid.
        instrument_.Presets.reserve(static_cast<std::size_t>(presetIndex_ < 0 ? presetLimit_ : 1));
        walk_chunks(bytes, &report_, [this](const Chunk& c) { on_chunk(c); });
        finish();
        // The number of preset records within the limit, short and skipped ones included, not the
        // number loaded.
        return presetsSeen_;
    }

private:
    // Tells on_name what a following NAME chunk names. It is reset after each NAME, so a second
    // NAME changes nothing.
    enum class Named { Nothing, Preset, Group, Sample };

    void on_chunk(const Chunk& c)
    {
        // A FILE chunk replaces the path that describe_sample built, and only for a sample record
        // that was just loaded. Chunks with other ids are skipped.
        if (c.Id == "[PR]")
            on_preset(c);
        else if (c.Id == "[LR]")
            on_group(c);
        else if (c.Id == "[ZN]")
            on_zone(c);
        else if (c.Id == "DIMS")
            on_conditions(c);
        else if (c.Id == "[SL]")
            on_sample(c);
        else if (c.Id == "NAME")
            on_name(c);
        else if (c.Id == "FILE" && sampleMade_)
            instrument_.Samples.back().Path = text_of(c, kMaxPathRead);
        else if (c.Id == "LIST")
            read_info_list(c.Body, c.Size, instrument_.Info);
    }

    void on_preset(const Chunk& c)
    {
        // A zone belongs to its preset: records after an unread preset have none to add to.
        preset_ = nullptr;
        zone_ = nullptr;
        named_ = Named::Nothing;
        // Positions count every preset record up to the limit, short or skipped, so a presetIndex
        // taken from list_native_presets names the same record.
        const int number = presetsSeen_;
        if (number >= presetLimit_) return;  // beyond the header's count
        ++presetsSeen_;
        if (presetIndex_ >= 0 && number != presetIndex_) return;
        if (c.Size < static_cast<std::size_t>(kPresetBody)) {
            report_.note("a preset record is too short", FilePlace::at_byte(c.Offset));
            return;
        }
        // From here only the chosen preset's zones decide which samples are kept.
        if (presetIndex_ >= 0) std::fill(used_.begin(), used_.end(), 0);
        Preset& p = instrument_.Presets.emplace_back();
        // The bank is stored low byte first: bytes 0x05 and 0x01 give bank 261.
        p.MidiBank = c.Body[12] | c.Body[13] << 8;
        p.MidiProgram = std::min<int>(c.Body[14], 127);
        p.IsDrumKit = c.Body[15] ? 1 : 0;
        p.CurrentKeyswitch = -1;
        preset_ = &p;
        named_ = Named::Preset;
    }

    void on_group(const Chunk& c)
    {
        if (!preset_) return;
        // Groups are numbered from 1 in the order they appear. Zones read after this record take
        // this number; zones read before any group get 0.
        const int key = static_cast<int>(preset_->GroupLabels.size()) + 1;
        preset_->GroupLabels.push_back({key, {}, c.Size > 4 ? c.Body[4] : std::uint8_t{0}});
        named_ = Named::Group;
    }

    void on_zone(const Chunk& c)
    {
        zone_ = nullptr;
        if (!preset_) return;
        if (c.Size < static_cast<std::size_t>(kZoneFixedBody)) {
            report_.note("a zone record is too short", FilePlace::at_byte(c.Offset));
            return;
        }
        const std::uint8_t* b = c.Body;
        // Entries take 8 bytes each after the 24 fixed bytes, and the claimed count is cut to what
        // the body holds. A 40-byte body holds 2, so a claim of 5 reads 2 entries and adds a note.
        const std::size_t room = (c.Size - kZoneFixedBody) / 8;
        const std::size_t count = std::min<std::size_t>(get_u32(b), room);
        if (count < get_u32(b))
            report_.note("a zone claims more parameters than it holds", FilePlace::at_byte(c.Offset));
        Zone& z = preset_->Zones.emplace_back();
        // Capped at the int maximum so that the index stays non-negative for the used_ check
        // below.
        z.SampleIndex = static_cast<int>(std::min<std::uint32_t>(get_u32(b + 4), std::numeric_limits<int>::max()));
        z.LowKey = key_byte(b[8]);
        z.HighKey = key_byte(b[9]);
        z.LowVelocity = key_byte(b[10]);
        z.HighVelocity = key_byte(b[11]);
        z.RootKey = key_byte(b[12]);
        z.LoopMode = b[13] <= 6 ? b[13] : 0;
        z.ExclusiveGroup = b[14];
        z.ZoneLoopStart = static_cast<int>(get_u32(b + 16));
        z.ZoneLoopEnd = static_cast<int>(get_u32(b + 20));
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = b + kZoneFixedBody + 8 * i;
            // Each entry walks the whole table so the visitor can reach the field its id names; an
            // unknown id changes nothing.
            for_each_zone_param(z, ParamReader{get_u32(entry), get_u32(entry + 4)});
        }
        keep_in_range(z);
        // The zone joins the last group read, which matches the writer's order of zones after
        // their group record.
        z.GroupNumber = static_cast<int>(preset_->GroupLabels.size());
        if (z.SampleIndex < sampleLimit_) used_[static_cast<std::size_t>(z.SampleIndex)] = 1;
        // Kept for a DIMS chunk that may follow. It points at the last element of Zones, and the
        // next on_zone replaces it before Zones grows again.
        zone_ = &z;
    }

    void on_conditions(const Chunk& c)
    {
        if (!zone_ || !preset_ || c.Size < 4) return;
        const std::uint32_t entrySize = get_u32(c.Body);
        // Only the first 10 bytes of each entry are copied, so larger entries still read; an entry
        // size under 10 drops the chunk.
        if (entrySize < static_cast<std::uint32_t>(kConditionBytes)) return;
        // The body holds 4 bytes, then one entry of entrySize bytes per condition. The writer's 3
        // entries of 10 bytes come in a 36-byte body, giving (36 - 4) / 10 = 3. No more than
        // kMaxZoneConditions are taken.
        const std::size_t fits = (c.Size - 4) / entrySize;
        const int count = static_cast<int>(std::min<std::size_t>({c.Size / entrySize, fits, kMaxZoneConditions}));
        for (int i = 0; i < count; ++i) {
            std::memcpy(&zone_->Conditions[i], c.Body + 4 + static_cast<std::size_t>(i) * entrySize, kConditionBytes);
            building::note_zone_condition(*zone_, zone_->Conditions[i], *preset_);
        }
        zone_->ConditionCount = count;
    }

    void on_sample(const Chunk& c)
    {
        // A sample record ends the presets: zones and groups after it have no preset to join.
        named_ = Named::Nothing;
        preset_ = nullptr;
        zone_ = nullptr;
        sampleMade_ = false;
        // The index counts every sample record, kept or not, as a zone's SampleIndex does.
        const int k = samplesSeen_++;
        if (k >= sampleLimit_ || !used_[static_cast<std::size_t>(k)]) return;
        if (c.Size < static_cast<std::size_t>(kSampleBody)) {
            report_.note("a sample record is too short", FilePlace::at_byte(c.Offset));
            return;
        }
        positionOf_[static_cast<std::size_t>(k)] = static_cast<int>(instrument_.Samples.size());
        instrument_.Samples.emplace_back();
        describe_sample(c, instrument_.Samples.back());
        named_ = Named::Sample;
        sampleMade_ = true;
    }

    void describe_sample(const Chunk& c, SampleInfo& s)
    {
        const std::uint8_t* b = c.Body;
        s.Channels = static_cast<short>(b[0] == 0 ? 1 : b[0]);
        s.Bits = static_cast<short>(b[1] == 0 ? 16 : b[1]);
        s.BigEndian = b[2] ? 1 : 0;
        s.HasLoop = b[3] ? 1 : 0;
        const std::uint32_t fileNumber = get_u32(b + 4), offset = get_u32(b + 8), length = get_u32(b + 12);
        s.SampleRate = get_f32(b + 16);
        s.Tune = get_f32(b + 20);
        if (!std::isfinite(s.SampleRate) || s.SampleRate <= 0) s.SampleRate = 44100.0f;
        if (!std::isfinite(s.Tune)) s.Tune = 0;
        s.LoopStart = static_cast<int>(get_u32(b + 24));
        s.LoopEnd = static_cast<int>(get_u32(b + 28));
        s.StereoLink = static_cast<int>(std::min<std::uint32_t>(get_u32(b + 32), std::numeric_limits<int>::max()));
        s.External = 1;
        // A record that fails these checks stays in Samples and can still be named, but its
        // offset, frame count and path keep the values of a fresh SampleInfo.
        const bool playable = is_sample_encoding(s.Bits) && s.Channels <= 2 &&
                              offset <= static_cast<std::uint32_t>(std::numeric_limits<int>::max()) && fileNumber <= 99;
        if (!playable) {
            report_.note("a sample record names no playable frames", FilePlace::at_byte(c.Offset));
            return;
        }
        s.FileOffset = static_cast<int>(offset);
        // Frames are derived from the byte length: with 2 bytes per sample and 2 channels, 400000
        // bytes give 100000 frames.
        s.FrameCount = static_cast<int>(std::min<std::uint32_t>(
            length / static_cast<std::uint32_t>(s.bytes_per_sample()) / static_cast<std::uint32_t>(s.Channels),
            std::numeric_limits<int>::max()));
        // The sample file is looked up beside the descriptor by its folder, its stem and the
        // record's file number.
        const std::filesystem::path descriptor(path_);
        s.Path =
            sample_file_path((descriptor.parent_path() / descriptor.stem()).string(), static_cast<int>(fileNumber));
    }

    void on_name(const Chunk& c)
    {
        // A name applies only to the record right before it. Preset names are capped at the
        // writer's length; sample and group names at kMaxNameRead.
        if (named_ == Named::Sample)
            instrument_.Samples.back().Name = text_of(c, kMaxNameRead);
        else if (named_ == Named::Group && preset_)
            preset_->GroupLabels.back().Text = text_of(c, kMaxNameRead);
        else if (named_ == Named::Preset && preset_)
            preset_->Name = text_of(c, kMaxNameWritten);
        named_ = Named::Nothing;
    }

    void finish()
    {
        for (Preset& p : instrument_.Presets) building::group_round_robins(p);
        if (presetIndex_ < 0) return;
        if (instrument_.Presets.empty()) {
            // The chosen preset was missing or short, so samples read for no preset are dropped.
            instrument_.Samples.clear();
            return;
        }
        // One preset: its zones and stereo links point at the samples loaded for it.
        const int none = static_cast<int>(instrument_.Samples.size());
        for (SampleInfo& s : instrument_.Samples) {
            // StereoLink is 1-based, with 0 for none. A link of 5 names file sample 4; if that
            // sample sits at place 1, the link becomes 2. Links to samples that were not loaded
            // become 0.
            const int partner = s.StereoLink - 1;
            s.StereoLink = partner >= 0 && partner < sampleLimit_ && positionOf_[static_cast<std::size_t>(partner)] >= 0
                               ? positionOf_[static_cast<std::size_t>(partner)] + 1
                               : 0;
        }
        // A zone whose sample was not loaded gets one past the last sample, an index that names no
        // sample.
        for (Zone& z : instrument_.Presets[0].Zones)
            z.SampleIndex = z.SampleIndex < sampleLimit_ && positionOf_[static_cast<std::size_t>(z.SampleIndex)] >= 0
                                ? positionOf_[static_cast<std::size_t>(z.SampleIndex)]
                                : none;
    }

    // Held by reference, so the reader must not outlive the path given to its constructor.
    const std::string& path_;
    Instrument& instrument_;
    int presetIndex_;
    ImportReport& report_;
    int presetLimit_ = 0, sampleLimit_ = 0;
    int presetsSeen_ = 0, samplesSeen_ = 0;
    std::vector<std::uint8_t> used_;
    std::vector<int> positionOf_;
    Preset* preset_ = nullptr;
    Zone* zone_ = nullptr;
    Named named_ = Named::Nothing;
    bool sampleMade_ = false;
};

}  // namespace

int read_native_bank(const platform::ByteSource& file, const std::string& path, Instrument& instrument, int presetIndex,
                     ImportReport& report)
{
    // Both lists are cleared first, so a refused file leaves an empty instrument.
    instrument.Presets.clear();
    instrument.Samples.clear();
    const std::vector<std::uint8_t> bytes = read_descriptor(file, &report);
    // read_descriptor has already put the reason in the report.
    if (bytes.empty()) return 0;
    const int presets = BankReader(path, instrument, presetIndex, report).read(bytes);
    if (presets == 0) report.refuse("it holds no preset");
    return presets;
}

PresetList list_native_presets(const platform::ByteSource& file, bool displayOrder)
{
    PresetList list;
    // No report is passed, so a file that is not a bank, or is cut short, gives an empty list.
    const std::vector<std::uint8_t> bytes = read_descriptor(file, nullptr);
    if (bytes.empty()) return list;
    // The same limit as the reader's, so both stop at the same preset.
    const auto limit =
        std::min<std::int64_t>(get_u32(&bytes[kHeaderPresetCount]), static_cast<std::int64_t>(bytes.size()) / 24);
    bool naming = false;
    walk_chunks(bytes, nullptr, [&](const Chunk& c) {
        if (c.Id == "[PR]" && static_cast<std::int64_t>(list.size()) < limit) {
            // A short record still counts, so that positions agree with the reader's.
            const bool whole = c.Size >= static_cast<std::size_t>(kPresetBody);
            list.push_back({{},
                            static_cast<int>(list.size()),
                            whole ? std::min<int>(c.Body[14], 127) : 0,
                            whole ? c.Body[12] | c.Body[13] << 8 : 0});
            // Only a NAME chunk directly after a preset record names it; any other chunk in
            // between ends that.
            naming = true;
        } else if (c.Id == "NAME" && naming) {
            list.back().Name = text_of(c, kMaxNameWritten);
            naming = false;
        } else {
            naming = false;
        }
    });
    // stable_sort keeps file order among equal banks and programs. Each entry keeps its file
    // position for read_native_bank.
    if (displayOrder)
        std::stable_sort(list.begin(), list.end(), [](const PresetListEntry& a, const PresetListEntry& b) {
            return a.Bank != b.Bank ? a.Bank < b.Bank : a.Program < b.Program;
        });
    return list;
}

}  // namespace tk
