/*
 * Parses Halion program and bank bytes into a HalionTree. The tree holds a flat list of programs
 * with depth and joined names, sample records tied to the program entry pushed last, a saved
 * library path and an optional alternation trailer. TreeScan walks an area byte by byte and skips
 * header marks. It takes each "HaPa", "HaSm" and "Harp" chunk after checking its size, and
 * recurses into a program's nested content. Program, sample and depth counts are bounded, with
 * overruns noted in the report. read_sample_record chooses between two layouts by version.
 */
#include "loading/halion/halion_records.h"

#include <algorithm>

#include "loading/halion/halion_bytes.h"

namespace tk::halion {

namespace {

constexpr std::int64_t kProgramNestedStart = 2048;  // a program's nested content starts this far into the chunk
constexpr std::int64_t kProgramNameAt = 368;
constexpr std::int64_t kVoiceGroupsAt = 307;
constexpr std::int64_t kVsSrBody = 36;

// Points of `count` records of `stride` bytes from `at`; the sustain index follows the last.
Envelope read_points(const ByteWindow& w, std::int64_t at, int count, int stride, std::int64_t sustainAt)
{
    Envelope env;
    env.Points.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::int64_t p = at + static_cast<std::int64_t>(i) * stride;
        env.Points[static_cast<std::size_t>(i)] = {w.guarded_double(p), w.guarded_double(p + 8)};
    }
    env.Sustain = w.u8(sustainAt);
    return env;
}

void read_counted_block(const ByteWindow& w, std::int64_t p, SampleRecord& r)
{
    // The filter count has six bits, so there are at most 63 points. Later sections shift by 24
    // bytes per point; with nf = 2 the amplitude part starts at p + 136.
    const int nf = w.u8(p + 71) & 63;
    r.Filter = read_points(w, p + 72, nf, 24, p + 72 + 24 * nf + 3);
    const std::int64_t e = p + 88 + 24 * nf;
    const int na = w.u8(e + 27) & 63;
    r.Amplitude = read_points(w, e + 28, na, 24, e + 28 + 24 * na + 3);
    r.Filter.Off = w.u8(e + 7) != 0;
    r.FilterOff = w.u8(e + 11) != 0;
    const std::int64_t f = p + 132 + 24 * nf + 24 * na;
    r.LevelFactor = w.guarded_float(f);
    r.Amplitude.Off = w.u8(f + 6) != 0;
    r.MainLevel = w.guarded_double(p);
    r.Pan = w.guarded_double(p + 8);
    r.RootKey = w.u8(p + 39) & 127;
    r.Octave = w.u8(p + 43);
    r.Semitones = w.s8(p + 47);
    r.FineTune = w.guarded_float(p + 48);
    r.KeyTrackingOff = w.u8(p + 55) == 1;

    // Four more counted lists lie between the envelopes and the parameter section.
    const std::int64_t g = 24 * nf + 24 * na;
    // Three counted lists of 8, 12 and 12 bytes per entry follow. Their lengths push the parameter
    // section back. With nf = 2, na = 1 and all three counts zero, g = q = 72, and rOffset is 364
    // for kVersionCounted.
    const std::int64_t m = 8 * w.u8(p + g + 171);
    const std::int64_t k = 12 * w.u8(p + g + m + 177);
    const std::int64_t o = w.u8(p + g + m + k + 179);
    const std::int64_t q = g + m + k + 12 * o;
    const std::int64_t rOffset = q + (r.Version == kVersionCounted ? 292 : 340);
    // Masking with 16383 keeps the parameter section under 16384 bytes from p, however large the
    // counts are.
    const std::int64_t s = p + (rOffset & 16383);
    r.Cutoff = w.guarded_float(s);
    r.Resonance = w.guarded_float(s + 4);
    r.LoopStart = w.guarded_double(s + 26);
    r.LoopEnd = w.guarded_double(s + 34);
    r.LoopMode = w.u8(s + 73);
    r.SampleStart = w.guarded_double(s + 218);
    r.SampleEnd = w.guarded_double(s + 226);
    r.ExclusiveGroup = w.u8(s + 241);
    r.KeyLow = w.u8(s + 257) & 127;
    r.KeyHigh = w.u8(s + 261) & 127;
    r.VelocityLow = w.u8(s + 265) & 127;
    r.VelocityHigh = w.u8(s + 269) & 127;
    r.KeyFade = {w.u8(s + 305), w.u8(s + 309)};
    r.VelocityFade = {w.u8(s + 313), w.u8(s + 317)};

    // The controller section lies 318 bytes past the parameter section, under the same mask.
    const std::int64_t t = p + ((rOffset + 318) & 16383);
    for (int c = 0; c < 3; ++c)
        r.Controllers[static_cast<std::size_t>(c)] = {w.guarded_float(t + 12 * c), w.guarded_float(t + 12 * c + 4),
                                                      w.u8(t + 12 * c + 11)};
    r.TriggerMode = w.u8(t + 39);
    for (int c = 0; c < 3; ++c) {
        r.ConditionModes[static_cast<std::size_t>(c)] = w.u8(t + 43 + 4 * c);
        r.Combinations[static_cast<std::size_t>(c)] = w.u8(t + 55 + 4 * c);
    }
}

void read_fixed_block(const ByteWindow& w, std::int64_t p, SampleRecord& r)
{
    // The older layout has four-bit counts (up to 15 points) of 16-byte records, and every other
    // field sits at a set offset.
    r.Filter = read_points(w, p + 208, w.u8(p + 199) & 15, 16, p + 339);
    r.Amplitude = read_points(w, p + 368, w.u8(p + 359) & 15, 16, p + 499);
    r.Filter.Off = w.u8(p + 799) != 0;
    r.FilterOff = w.u8(p + 807) != 0;
    r.LevelFactor = w.guarded_float(p + 636);
    r.Amplitude.Off = w.u8(p + 803) != 0;
    r.MainLevel = w.guarded_double(p + 584);
    r.Pan = w.guarded_double(p + 592);
    r.RootKey = w.u8(p + 715) & 127;
    r.Octave = w.u8(p + 703);
    r.Semitones = w.s8(p + 775);
    r.FineTune = w.guarded_float(p + 616);
    r.KeyTrackingOff = w.u8(p + 767) == 1;
    r.PanLevelIgnored = w.u8(p + 811) != 0;
    r.Cutoff = w.guarded_float(p + 624);
    r.Resonance = w.guarded_float(p + 628);
    r.LoopStart = w.guarded_double(p);
    r.LoopEnd = w.guarded_double(p + 8);
    r.LoopMode = w.u8(p + 47);
    r.SampleStart = w.guarded_double(p + 648);
    r.SampleEnd = w.guarded_double(p + 656);
    r.ExclusiveGroup = w.u8(p + 667);
    r.KeyLow = w.u8(p + 687) & 127;
    r.KeyHigh = w.u8(p + 691) & 127;
    r.VelocityLow = w.u8(p + 695) & 127;
    r.VelocityHigh = w.u8(p + 699) & 127;
    // This layout stores no trigger mode, so 1 is written for each of its records.
    r.TriggerMode = 1;
}

class TreeScan {
public:
    TreeScan(const std::vector<std::uint8_t>& bytes, HalionTree& tree, ImportReport& report)
        : bytes_(bytes), tree_(tree), report_(report)
    {
    }

    void area(std::int64_t begin, std::int64_t end, int depth, const std::string& enclosing);

private:
    enum class Step { Next, EndArea };
    struct Extent {
        bool Usable = false;
        bool Cut = false;            // the chunk was cut at its area's end
        std::int64_t End = 0;        // of the chunk's bytes
        std::int64_t NestedEnd = 0;  // of a program's nested content
    };
    Extent extent(const ByteWindow& area, std::int64_t at, bool program, bool top);
    Step program(const ByteWindow& chunk, std::int64_t nestedEnd, int depth, const std::string& enclosing);
    Step sample(const ByteWindow& chunk);
    void trailer(const ByteWindow& area, std::int64_t at);

    const std::vector<std::uint8_t>& bytes_;
    HalionTree& tree_;
    ImportReport& report_;
    // programSeen_ marks that the first program has already been pushed as both preset and layer.
    bool programSeen_ = false;
    bool stopped_ = false;  // a record count reached its bound
    bool deepNoted_ = false;
    // The version of the first program or sample met in the area being scanned.
    std::uint32_t areaVersion_ = 0;
    bool versionSeen_ = false;
};

// A known chunk must lie within its area: a negative size would stand the
// scan still or move it backwards, a size past the end would read what is not
// this chunk's. A program cut short keeps what lies before the end.
TreeScan::Extent TreeScan::extent(const ByteWindow& area, std::int64_t at, bool program, bool top)
{
    // The size is read as signed, so values of 2^31 and above come out negative and are refused.
    const auto size = static_cast<std::int32_t>(area.u32(at + 4));
    const std::string id(reinterpret_cast<const char*>(bytes_.data() + at), 4);
    if (size < 0) {
        report_.note("chunk \"" + id + "\" has a negative size; the rest of its part is left out",
                     FilePlace::at_byte(at));
        return {};
    }
    // End includes the 8-byte header. NestedEnd is counted from the chunk start without it, so it
    // falls 8 bytes before End.
    Extent e{true, false, at + 8 + size, at + size};
    if (e.End > area.end()) {
        report_.note("chunk \"" + id + "\" runs past the end of " + (top ? "the file" : "its program") +
                         (program ? "; what lies before that end is read" : "; the rest of its part is left out"),
                     FilePlace::at_byte(at));
        // Only a cut program stays usable, up to the area's end. A cut sample or path chunk ends
        // the area's scan.
        e = {program, true, area.end(), std::min(e.NestedEnd, area.end())};
    }
    return e;
}

void TreeScan::area(std::int64_t begin, std::int64_t end, int depth, const std::string& enclosing)
{
    const ByteWindow w(bytes_.data(), begin, end);
    areaVersion_ = 0;
    versionSeen_ = false;
    for (std::int64_t at = begin; at < end && !stopped_;) {
        // These marks are skipped as 8-byte headers without reading a size, and "VsSr" also skips
        // its fixed body.
        if (w.id_at(at, "CcnK") || w.id_at(at, "FPCh")) {
            at += 8;
            continue;
        }
        if (w.id_at(at, "VsSr")) {
            at += 8 + kVsSrBody;
            continue;
        }
        const bool isProgram = w.id_at(at, "HaPa"), isSample = w.id_at(at, "HaSm"), isPath = w.id_at(at, "Harp");
        if (isProgram || isSample || isPath) {
            const Extent e = extent(w, at, isProgram, depth == 0);
            // An unusable chunk ends this area's scan; an enclosing scan goes on after the program
            // chunk.
            if (!e.Usable) return;
            const ByteWindow chunk(bytes_.data(), at, e.End);
            if (isPath) {
                // A path whose first byte is 255 is not taken. A path chunk always ends its area.
                if (chunk.u8(at + 8) != 255) tree_.SavedPath = chunk.text(at + 8, limits::kMaxPathChars);
                return;
            }
            const Step step = isProgram ? program(chunk, e.NestedEnd, depth, enclosing) : sample(chunk);
            // A cut chunk reaches the area's end, so nothing can follow it.
            if (step == Step::EndArea || e.Cut) return;
            at = e.End;
            continue;
        }
        // In areas whose first version is above kVersionWithTrailer, two zero bytes where no known
        // chunk starts begin the alternation trailer, and the area ends there.
        if (versionSeen_ && areaVersion_ > kVersionWithTrailer && at + 2 <= end && w.u8(at) == 0 && w.u8(at + 1) == 0) {
            trailer(w, at);
            return;
        }
        // Unknown bytes are stepped over one at a time until a known mark turns up.
        ++at;
    }
}

TreeScan::Step TreeScan::program(const ByteWindow& chunk, std::int64_t nestedEnd, int depth,
                                 const std::string& enclosing)
{
    const std::int64_t at = chunk.begin();
    // The margin of 2 leaves room for the first program's two entries.
    if (tree_.Programs.size() + 2 > static_cast<std::size_t>(limits::kMaxPrograms)) {
        report_.note("more than " + std::to_string(limits::kMaxPrograms) + " programs and layers; the rest are left out",
                     FilePlace::at_byte(at));
        stopped_ = true;
        return Step::EndArea;
    }
    if (!versionSeen_) {
        versionSeen_ = true;
        areaVersion_ = chunk.u32(at + 8);
    }
    const std::string own = chunk.text(at + kProgramNameAt, limits::kMaxOwnNameChars);
    std::string nestedPath = enclosing;
    if (!programSeen_) {
        // The first program is both the preset and its first layer.
        programSeen_ = true;
        tree_.Programs.push_back({own, depth});
        tree_.Programs.push_back({own, depth});
        for (std::size_t k = 0; k < tree_.VoiceGroups.size(); ++k)
            tree_.VoiceGroups[k] = chunk.u8(at + kVoiceGroupsAt + 4 * static_cast<std::int64_t>(k));
    } else {
        // Later programs become layers named by the chain of enclosing names: enclosing "A" and
        // own "B" give "A, B". The first program's nested layers get only their own names, because
        // its nestedPath stays as the enclosing one.
        nestedPath = enclosing.empty() ? own : enclosing + ", " + own;
        tree_.Programs.push_back({nestedPath, depth});
    }
    // A program of 2048 bytes or less has no nested content.
    if (nestedEnd - at <= kProgramNestedStart) return Step::Next;
    if (depth + 1 > limits::kMaxDepth) {
        if (!deepNoted_)
            report_.note("layers nested deeper than " + std::to_string(limits::kMaxDepth) + " levels are left out",
                         FilePlace::at_byte(at));
        deepNoted_ = true;
        return Step::Next;
    }
    // A nested scan starts afresh; the version that decides about a trailer is the area's own.
    const std::uint32_t version = areaVersion_;
    area(at + kProgramNestedStart, nestedEnd, depth + 1, nestedPath);
    // The nested scan reset the version fields, so they are restored for this area's remaining
    // trailer check.
    areaVersion_ = version;
    versionSeen_ = true;
    return stopped_ ? Step::EndArea : Step::Next;
}

TreeScan::Step TreeScan::sample(const ByteWindow& chunk)
{
    if (tree_.Samples.size() >= static_cast<std::size_t>(limits::kMaxSamples)) {
        report_.note("more than " + std::to_string(limits::kMaxSamples) + " samples; the rest are left out",
                     FilePlace::at_byte(chunk.begin()));
        stopped_ = true;
        return Step::EndArea;
    }
    SampleRecord r = read_sample_record(bytes_.data(), chunk.begin(), chunk.end());
    // Each sample belongs to the program entry pushed last, or to index 0 before any program.
    r.Program = tree_.Programs.empty() ? 0 : static_cast<int>(tree_.Programs.size()) - 1;
    if (!versionSeen_) {
        versionSeen_ = true;
        areaVersion_ = r.Version;
    }
    tree_.Samples.push_back(std::move(r));
    return Step::Next;
}

// The alternation settings: whether they apply, the mode and the key of each entry.
void TreeScan::trailer(const ByteWindow& area, std::int64_t at)
{
    // Unless bytes 66 and 67 are 0 and 1, the trailer is ignored and the tree's trailer stays as
    // it was.
    if (area.u8(at + 66) != 0 || area.u8(at + 67) != 1) return;
    AlternationTrailer& t = tree_.Trailer;
    t = {};
    t.Present = area.u16(at + 76) != 0;
    t.Mode = area.u16(at + 82);
    const int count = area.u16(at + 94);
    std::int64_t entry = at + 96;
    for (int i = 0; i < count; ++i) {
        // Each entry has a length byte at +3 for the text after its 4-byte head, and the key
        // follows that text. Length 5 puts the key at entry + 9 and the next entry at entry + 11.
        const std::int64_t key = entry + 4 + area.u8(entry + 3);
        if (key + 2 > area.end()) {
            report_.note("the alternation list is cut short after " + std::to_string(i) + " entries",
                         FilePlace::at_byte(entry));
            break;
        }
        t.Keys.push_back(area.u16(key));
        entry = key + 2;
    }
}

}  // namespace

SampleRecord read_sample_record(const std::uint8_t* data, std::int64_t begin, std::int64_t end)
{
    const ByteWindow w(data, begin, end);
    SampleRecord r;
    r.Offset = begin;
    r.Version = w.u32(begin + 8);
    // A byte of 255 at +16 moves the path's start from +16 to +86.
    const std::int64_t base = begin + (w.u8(begin + 16) == 255 ? 86 : 16);
    std::int64_t pathLength = 0, nameLength = 0;
    r.Path = w.text(base, limits::kMaxPathChars, &pathLength);
    std::replace(r.Path.begin(), r.Path.end(), '/', '\\');
    const bool fixed = r.Version == kVersionFixedTexts;
    // In the fixed-text version, the path and the name each take a 1024-byte field. Otherwise each
    // runs to its zero byte, so a 10-character path puts the name at base + 11.
    const std::int64_t nameAt = base + (fixed ? 1024 : pathLength + 1);
    r.Name = w.text(nameAt, limits::kMaxPathChars, &nameLength);
    const std::int64_t block = nameAt + (fixed ? 1024 : nameLength + 1);
    if (r.Version >= kVersionCounted)
        read_counted_block(w, block, r);
    else
        read_fixed_block(w, block, r);
    return r;
}

void read_tree(const std::vector<std::uint8_t>& bytes, std::int64_t from, HalionTree& tree, ImportReport& report)
{
    TreeScan scan(bytes, tree, report);
    // The scan runs from `from` to the buffer's end at depth 0, with no enclosing name.
    scan.area(from, static_cast<std::int64_t>(bytes.size()), 0, {});
}

}  // namespace tk::halion
