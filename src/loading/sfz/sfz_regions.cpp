/*
 * Turns parsed SFZ sections into staging layers, samples and regions. SectionCollector takes
 * headers and opcodes in file order, keeps one Section each for global, master, group and region,
 * and when a region ends merges it with its group, master and global into a RegionRecord.
 * stage_regions then adds one layer per group, one sample per distinct merged sample path and one
 * staging region per record. Finally each sample takes the loop its looping regions agree on.
 * Groups, regions and samples past their caps are skipped, with one note per cap.
 */
#include "loading/sfz/sfz_regions.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "engine/records.h"
#include "loading/sfz/sfz_samples.h"
#include "platform/text/text.h"

namespace tk::sfz {

namespace {

namespace fs = std::filesystem;
using namespace sfz_limits;

// Low byte 0, high byte 127: 127 << 8 is 32512, the same packing range_value builds as lower + 256
// * upper.
constexpr std::int16_t kFullRangeWord = 127 << 8;  // 0..127 as a layer keeps it

// An end that was not given falls back to kFadeDefault, so a missing fade-out high end reads as
// 127.
int fade_end(const FadeEnds& ends, int end) { return ends[static_cast<std::size_t>(end)].value_or(kFadeDefault[end]); }

FadeRange fade_range(const FadeEnds& ends, int from, int to)
{
    return {static_cast<std::uint8_t>(fade_end(ends, from)), static_cast<std::uint8_t>(fade_end(ends, to))};
}

// A fade-in start raises the lower limit, a fade-out end lowers the upper one.
float range_value(const std::optional<int>& low, const std::optional<int>& high, const FadeEnds& fades)
{
    // Fade ends of 0 leave the limits alone. Example: low 36, high absent, fade-in low 40 gives
    // lower 40, upper 127, and 40 + 256 * 127 = 32552.
    int lower = low.value_or(0);
    int upper = high.value_or(127);
    if (fade_end(fades, kFadeInLow) >= 1) lower = std::max(lower, fade_end(fades, kFadeInLow));
    if (fade_end(fades, kFadeOutHigh) >= 1) upper = std::min(upper, fade_end(fades, kFadeOutHigh));
    return static_cast<float>(lower + 256 * upper);
}

int sample_frames(const StagingSample& sample)
{
    // Example: 4800 data bytes at 4 bytes per frame is 1200 frames; a zero frame size gives 0
    // rather than dividing by zero.
    return sample.BytesPerFrame > 0 ? sample.DataLength / sample.BytesPerFrame : 0;
}

void add_condition(StagingRegion& r, const ZoneCondition& c)
{
    // Conditions past kMaxZoneConditions are dropped without a note.
    if (r.ConditionCount < kMaxZoneConditions) r.Conditions[r.ConditionCount++] = c;
}

void stage_conditions(const Section& s, StagingRegion& r)
{
    for (const Condition& c : s.Conditions) {
        ZoneCondition z;
        z.Kind = c.Kind;
        z.Low = c.Low;
        z.High = c.High;
        z.Reserved1 = c.Position;
        // Kinds below 128 are matched against controller fades by number; if several fades name
        // the same controller, the last one's ends win.
        if (c.Kind < 128) {
            for (const ControllerFade& fade : s.ControllerFades) {
                if (fade.Controller != c.Kind) continue;
                z.FadeInStart = static_cast<std::uint8_t>(fade_end(fade.Ends, kFadeInLow));
                z.FadeInEnd = static_cast<std::uint8_t>(fade_end(fade.Ends, kFadeInHigh));
                z.FadeOutStart = static_cast<std::uint8_t>(fade_end(fade.Ends, kFadeOutLow));
                z.FadeOutEnd = static_cast<std::uint8_t>(fade_end(fade.Ends, kFadeOutHigh));
            }
        }
        add_condition(r, z);
    }
    // Positions count from 1 in the section and from 0 in the condition: position 3 becomes byte 2
    // in Low, High and Reserved1. A position that is absent or 0 adds no condition.
    const int position = s.RoundRobinPosition.value_or(0);
    if (position >= 1) {
        const auto byte = static_cast<std::uint8_t>(position - 1);
        ZoneCondition z;
        z.Kind = kCondRoundRobin;
        z.Low = z.High = z.Reserved1 = byte;
        add_condition(r, z);
    }
    r.RoundRobinLength = static_cast<std::int16_t>(s.RoundRobinLength.value_or(0));
}

// The loop points a region does not give come from the sample file's loop,
// and without one span the whole sample; a file loop also loops a region
// that names no loop mode.
void stage_loop(const Section& s, const StagingSample& sample, StagingRegion& r)
{
    // Example: a file with a loop and a region naming no mode, start or end gives continuous mode
    // over the file's loop points.
    const bool fileLoop = sample.LoopFlag != 0;
    const int mode = s.LoopMode.value_or(fileLoop ? kLoopContinuous : 0);
    const int start = s.LoopStart.value_or(fileLoop ? sample.LoopStart : 0);
    const int end = s.LoopEnd.value_or(fileLoop ? sample.LoopEnd : sample_frames(sample));
    // Mode 1 and one-shot record only the mode. The two looping modes also set the sample-modes
    // generator to 1 or 3 and store the loop points. Any other mode keeps just the points the
    // region gave, defaulting to 0.
    switch (mode) {
    case 1:
    case kLoopOneShot:
        r.LoopMode = static_cast<std::int16_t>(mode);
        break;
    case kLoopContinuous:
    case kLoopUntilRelease:
        r.set(kGenSampleModes, mode == kLoopContinuous ? 1.0f : 3.0f);
        r.LoopMode = static_cast<std::int16_t>(mode);
        r.LoopStart = start;
        r.LoopEnd = end;
        break;
    default:
        r.LoopStart = s.LoopStart.value_or(0);
        r.LoopEnd = s.LoopEnd.value_or(0);
        break;
    }
}

StagingRegion stage_region(const Section& s, int sampleIndex, const StagingSample& sample)
{
    StagingRegion r;
    r.SampleIndex = static_cast<std::uint16_t>(sampleIndex);
    // Given generators are copied first, so the range, root key and exclusive class set below
    // replace any given generator of the same number.
    for (std::size_t g = 0; g < s.Generators.size(); ++g)
        if (s.GeneratorGiven[g]) r.set(static_cast<int>(g), s.Generators[g]);
    r.set(kGenKeyRange, range_value(s.LowKey, s.HighKey, s.KeyFade));
    r.set(kGenVelRange, range_value(s.LowVelocity, s.HighVelocity, s.VelocityFade));
    // A region naming no root key plays with 60; kRootFromSample takes the sample's own root key,
    // clamped to 0..127.
    const int root = s.RootKey.value_or(60);
    r.set(kGenOverridingRootKey,
          static_cast<float>(root == kRootFromSample ? std::clamp<int>(sample.RootKey, 0, 127) : root));
    if (s.ExclusiveGroup.value_or(0) >= 1) r.set(kGenExclusiveClass, static_cast<float>(*s.ExclusiveGroup));
    if (s.Offset) {
        r.StartOffset = r.StartOffsetCopy = *s.Offset;
        r.HasStartOffset = 1;
    }
    // Every region gets an end frame, the sample's frame count when none is given.
    r.EndFrame = r.EndFrameCopy = s.End.value_or(sample_frames(sample));
    r.HasEndFrame = 1;
    // stage_loop runs after the generator copy because it may overwrite the sample-modes
    // generator.
    stage_loop(s, sample, r);
    stage_conditions(s, r);
    r.KeyFadeIn = fade_range(s.KeyFade, kFadeInLow, kFadeInHigh);
    r.KeyFadeOut = fade_range(s.KeyFade, kFadeOutLow, kFadeOutHigh);
    r.VelocityFadeIn = fade_range(s.VelocityFade, kFadeInLow, kFadeInHigh);
    r.VelocityFadeOut = fade_range(s.VelocityFade, kFadeOutLow, kFadeOutHigh);
    return r;
}

// What the looping regions of one sample say about its loop.
struct LoopVote {
    bool Voted = false;
    // Each vote is compared only with the previous one; since Agreed never turns back to true, it
    // stays true only if every vote matches.
    bool Agreed = true;
    int Start = 0, End = 0, Mode = 0;

    void add(int start, int end, int mode)
    {
        if (Voted && (start != Start || end != End || mode != Mode)) Agreed = false;
        Voted = true;
        Start = start;
        End = end;
        Mode = mode;
    }
};

// The engine loops at the sample's loop points, so a sample takes the loop
// that all its looping regions agree on; otherwise it keeps its file's loop.
void settle_sample_loop(StagingSample& sample, const LoopVote& vote)
{
    // No looping region, or regions that disagree, leave the file's loop untouched.
    if (!vote.Voted || !vote.Agreed) return;
    sample.LoopStart = vote.Start;
    sample.LoopEnd = vote.End;
    if (vote.Mode == kLoopContinuous || vote.Mode == kLoopUntilRelease) sample.LoopFlag = 1;
    // The end is clamped to the frame count; if that leaves start at or past end, looping is
    // switched off.
    sample.LoopEnd = std::min(sample.LoopEnd, sample_frames(sample));
    if (sample.LoopStart >= sample.LoopEnd) sample.LoopFlag = 0;
}

int loop_mode_of(const StagingRegion& r)
{
    int mode = 1;
    const float sampleModes = r.value(kGenSampleModes);
    if (sampleModes == 1.0f) mode = kLoopContinuous;
    if (sampleModes == 3.0f) mode = kLoopUntilRelease;
    // An explicit loop mode wins; otherwise the sample-modes value 1 or 3 picks the mode, and
    // anything else counts as mode 1.
    return r.LoopMode != 0 ? r.LoopMode : mode;
}

}  // namespace

Section& SectionCollector::current()
{
    // opcode returns before calling this for None and handles Control itself, so only the four
    // section levels reach it.
    switch (level_) {
    case Level::Global:
        return global_;
    case Level::Master:
        return master_;
    case Level::Group:
        return group_;
    default:
        return region_;
    }
}

bool SectionCollector::start_group(const Location& where)
{
    // The group is cleared even when the cap refuses it, so later regions outside a group keep
    // asking and keep being skipped.
    group_ = {};
    inGroup_ = false;
    if (layers_ >= kMaxLayers) {
        if (!layersCut_)
            report_.note("more than " + std::to_string(kMaxLayers) + " groups; the rest were skipped", where.place());
        layersCut_ = true;
        return false;
    }
    // Each accepted group, explicit or opened by a bare region, takes the next layer number.
    groupLayer_ = layers_++;
    inGroup_ = true;
    return true;
}

void SectionCollector::header(std::string_view name, const Location& where)
{
    // The pending region must merge with the sections as they stand, before this header resets any
    // of them.
    end_region();
    stopped_ = false;
    level_ = Level::None;
    if (name == "region") {
        if (static_cast<int>(regions_.size()) >= kMaxRegions) {
            if (!regionsCut_)
                report_.note("more than " + std::to_string(kMaxRegions) + " regions; the rest were skipped",
                             where.place());
            regionsCut_ = true;
        } else if (inGroup_ || start_group(where)) {
            level_ = Level::Region;
        }
    } else if (name == "group") {
        if (start_group(where)) level_ = Level::Group;
    } else if (name == "master") {
        // A new master also ends the group; a new global ends master and group.
        master_ = group_ = {};
        inGroup_ = false;
        level_ = Level::Master;
    } else if (name == "global") {
        global_ = master_ = group_ = {};
        inGroup_ = false;
        level_ = Level::Global;
    } else if (name == "control") {
        level_ = Level::Control;
    } else if (!name.empty()) {
        report_.note("header <" + std::string(name) + "> is not one this importer reads; its opcodes were skipped",
                     where.place());
    }
}

void SectionCollector::opcode(std::string_view name, std::string_view value, const Location& where)
{
    if (level_ == Level::None || stopped_) return;
    // An empty value stops the section: its later opcodes are ignored until the next header clears
    // stopped_.
    if (value.empty()) {
        stopped_ = true;
        return;
    }
    if (level_ == Level::Control) {
        // default_path is matched in any case and becomes the prefix of every later sample path.
        if (lower_case(name) == "default_path") defaultPath_ = with_slashes(value);
        return;
    }
    Section& section = current();
    if (!apply_opcode(section, name, value, defaultPath_)) {
        report_.note(std::string(name) + "=" + std::string(value) + " has no value this opcode takes; it was ignored",
                     where.place());
        return;
    }
    // The place is recorded only once the sample opcode has been applied.
    if (lower_case(name) == "sample") section.SamplePlace = where.place();
}

void SectionCollector::end_region()
{
    if (level_ != Level::Region) return;
    RegionRecord record{std::move(region_), groupLayer_};
    region_ = {};
    level_ = Level::None;
    // Nearest first: inherit fills only what the child lacks, so group values beat master values,
    // which beat global ones.
    inherit(record.Merged, group_);
    inherit(record.Merged, master_);
    inherit(record.Merged, global_);
    regions_.push_back(std::move(record));
}

void stage_regions(const SectionCollector& sections, const std::string& path, const SfzIncludeSource& files,
                   StagingSet& set, ImportReport& report)
{
    const fs::path sfzPath(path);
    const fs::path folder = sfzPath.parent_path();
    const auto& regions = sections.regions();
    // Layers and samples are appended after any already in the set, so their indexes are offset by
    // these counts.
    const std::size_t firstLayer = set.Layers.size();
    const std::size_t firstSample = set.Samples.size();

    StagingPreset preset;
    preset.Name = sfzPath.stem().string();
    for (int l = 0; l < sections.layer_count(); ++l) {
        StagingLayer layer;
        layer.Name = "Group " + std::to_string(l + 1);
        layer.set(kGenKeyRange, kFullRangeWord);
        layer.set(kGenVelRange, kFullRangeWord);
        layer.set(kGenInstrument, static_cast<std::int16_t>(l));
        preset.add_layer(static_cast<int>(firstLayer) + l);
        set.Layers.push_back(std::move(layer));
    }

    // Regions naming the same path share a sample.
    std::unordered_map<std::string, int> sampleOf;
    std::vector<FilePlace> samplePlaces;  // of the first region naming each sample
    std::vector<int> regionSample(regions.size(), -1);
    bool samplesCut = false;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const std::optional<std::string>& text = regions[i].Merged.Sample;
        if (!text) continue;
        // The key is the exact merged path text, so two spellings of one file make two samples.
        const auto [entry, added] = sampleOf.try_emplace(*text, static_cast<int>(set.Samples.size()));
        if (added) {
            if (set.Samples.size() >= static_cast<std::size_t>(kMaxSamples)) {
                // Erasing the entry leaves regionSample at -1, so this region is skipped and later
                // regions naming the same path hit the cap again.
                sampleOf.erase(entry);
                if (!samplesCut)
                    report.note("more than " + std::to_string(kMaxSamples) +
                                " samples; the regions playing the rest were skipped");
                samplesCut = true;
                continue;
            }
            StagingSample sample;
            sample.Name = sample.DisplayName = fs::path(*text).stem().string();
            sample.OwnFile = 1;
            sample.Path = files.resolve(*text, folder).string();
            set.Samples.push_back(std::move(sample));
            samplePlaces.push_back(regions[i].Merged.SamplePlace);
        }
        regionSample[i] = entry->second;
    }
    // Returns one text per new sample, parallel to samplePlaces; an empty text means the sample
    // raised nothing to report.
    const std::vector<std::string> unopened = describe_sfz_samples(set, firstSample, &files);
    for (std::size_t s = 0; s < unopened.size(); ++s)
        if (!unopened[s].empty())
            report.note("sample \"" + set.Samples[firstSample + s].Path + "\": " + unopened[s] + "; its regions stay silent",
                        samplePlaces[s]);

    std::vector<LoopVote> votes(set.Samples.size() - firstSample);
    set.Regions.reserve(set.Regions.size() + regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const int sampleIndex = regionSample[i];
        StagingLayer& layer = set.Layers[firstLayer + static_cast<std::size_t>(regions[i].Layer)];
        layer.add_region(static_cast<int>(set.Regions.size()));
        // A region without a sample is still pushed, marked Skip, so the layer's region indexes
        // stay in step with set.Regions.
        if (sampleIndex < 0) {
            StagingRegion silent;
            silent.Skip = 1;  // nothing to play
            set.Regions.push_back(silent);
            continue;
        }
        StagingSample& sample = set.Samples[static_cast<std::size_t>(sampleIndex)];
        const Section& section = regions[i].Merged;
        StagingRegion region = stage_region(section, sampleIndex, sample);
        // Only regions that loop vote; their loop mode comes from loop_mode_of.
        if (region.has(kGenSampleModes))
            votes[static_cast<std::size_t>(sampleIndex) - firstSample].add(region.LoopStart, region.LoopEnd,
                                                                           loop_mode_of(region));
        // The sample's root key follows the last region that names one.
        if (section.RootKey) sample.RootKey = static_cast<std::int16_t>(region.value(kGenOverridingRootKey));
        set.Regions.push_back(region);
    }
    // Loops are settled only after every region has voted.
    for (std::size_t s = 0; s < votes.size(); ++s) settle_sample_loop(set.Samples[firstSample + s], votes[s]);
    set.add_preset(std::move(preset));
}

}  // namespace tk::sfz
