// SoundFont 2 records into the staging model: sample headers, instrument
// zones (regions), preset zones (layers) and presets, then what the file
// leaves implicit: global zones, loops, root keys and release-trigger zones.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "engine/records.h"
#include "loading/decoding/encoded_audio.h"
#include "loading/sf2/sf2_zones.h"

namespace tk::sf2 {

namespace {

// Generators a global zone lends to the other zones of its list.
constexpr int kLentGenerators = 60;
constexpr float kFullRange = 127.0f * 256.0f;  // 0..127 as lower + 256 x upper
constexpr std::int16_t kFullRangeWord = 127 << 8;
// Sample modes: loop while the key is held, then play on to the end.
constexpr int kModesLoopUntilRelease = 3;
// A sustain loop this close to the start and this short marks a sample that
// is only heard after the key is released.
constexpr std::int64_t kReleaseLoopFrames = 100;
// Copies of samples looped at other points are read in full: together they
// may hold this many times the file's sample data.
constexpr std::int64_t kLoopCopyShare = 4;
// Sample type flags beside the link types.
constexpr int kSampleTypeCompressed = 0x10;  // an Ogg Vorbis stream, not frames
constexpr int kSampleTypeRom = 0x8000;

struct IndexRange {
    std::size_t First = 0;
    std::size_t Last = 0;  // exclusive
};

std::int32_t saturated(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

int rounded(float v) { return std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, -1.0e6f, 1.0e6f))) : 0; }

class Filler {
public:
    Filler(const platform::ByteSource& file, const Hydra& hydra, const FileLayout& layout, StagingSet& set,
           ImportReport& findings)
        : file_(file), h_(hydra), layout_(layout), set_(set), findings_(findings)
    {}

    long long run()
    {
        fill_samples();
        phase([&] { fill_regions(); });
        find_instrument_zones();
        phase([&] { fill_layers(); });
        fill_presets();
        add_unnamed_instruments();
        phase([&] { spread_instrument_globals(); });
        settle_loops_and_root_keys();
        phase([&] {
            for (const IndexRange& range : presetZones_)
                lend_globals(set_.Layers, layerBroken_, range, &StagingLayer::Amounts);
        });
        phase([&] {
            for (const IndexRange& range : instrumentZones_)
                lend_globals(set_.Regions, regionBroken_, range, &StagingRegion::Values);
        });
        mark_release_zones();
        long long zones = 0;
        phase([&] { zones = write_lists(); });
        return zones;
    }

private:
    // The children of one record: from its index up to the next record's, as
    // far as the child array reaches. `owner` names the record and `what` its
    // children, for the damage notes.
    template <class Owner>
    IndexRange children(std::size_t first, std::size_t next, std::size_t childCount, Owner&& owner, const char* what,
                        const char* childChunk)
    {
        if (next < first) {
            findings_.note("the " + std::string(what) + " of " + owner() + " run backwards");
            return {};
        }
        if (next > childCount) {
            findings_.note(owner() + " refers past the end of \"" + childChunk + "\"");
            next = childCount;
        }
        return {std::min(first, next), next};
    }

    // Counts one step over a range; false once the budget of the current
    // phase is spent, so that one runaway phase leaves the next its own.
    bool step()
    {
        if (++steps_ <= kMaxRangeSteps) return true;
        if (!overrun_) findings_.note("its zone ranges overlap over and over; the rest were left out");
        overrun_ = true;
        return false;
    }
    template <class Phase>
    void phase(Phase&& run)
    {
        steps_ = 0;
        run();
    }

    // The generators of zone `z`, each passed to `use` until it returns false.
    template <class Use>
    void visit_generators(const std::vector<std::uint16_t>& bags, const std::vector<Generator>& gens, std::size_t z,
                          const char* zoneKind, const char* genChunk, Use&& use)
    {
        const IndexRange range = children(
            bags[z], bags[z + 1], item_count(gens), [&] { return std::string(zoneKind) + " " + std::to_string(z); },
            "generators", genChunk);
        for (std::size_t g = range.First; g < range.Last && step(); ++g)
            if (!use(gens[g])) return;
    }

    void fill_samples()
    {
        const std::size_t count = std::min(item_count(h_.Samples), kMaxSamples);
        set_.Samples.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            const SampleHeader& r = h_.Samples[k];
            StagingSample& s = set_.Samples[k];
            s.Bits = 16;
            s.BytesPerFrame = 2;
            s.Channels = 1;
            s.Format = kSampleFormatPcm;
            s.Rate = static_cast<float>(r.Rate);
            s.RootKey = static_cast<std::int16_t>(r.OriginalPitch & 127);
            s.PitchCorrection = r.Correction;
            s.Name = s.DisplayName = r.Name;

            const bool rom = (r.Type & kSampleTypeRom) != 0;
            const bool compressed = !rom && (r.Type & kSampleTypeCompressed) != 0;
            if (rom) {
                s.Name = s.DisplayName = "ROM:" + r.Name;
                place_loop(r, s);
            } else if (compressed)
                place_compressed(r, s);
            else
                place_frames(r, s);

            const int type = rom ? r.Type & 7 : r.Type & ~kSampleTypeCompressed;
            if (type == 0 || type == kSampleTypeMono) {
                s.SampleType = kSampleTypeMono;
                s.Link = 0;
            } else {
                s.SampleType = static_cast<std::int16_t>(type);
                s.Link = static_cast<std::uint16_t>(r.Link + 1);
                if (r.Link < count) s.Channels = 2;  // one side of a pair
            }
        }
    }

    // 16-bit frames in the sample data; positions count frames from its start.
    void place_frames(const SampleHeader& r, StagingSample& s)
    {
        const std::int64_t dataFrames = layout_.SampleData.found() ? layout_.SampleData.Size / 2 : 0;
        const std::int64_t start = r.Start, end = r.End;
        if (end < start || end > dataFrames) {
            findings_.note("sample \"" + r.Name + "\" lies outside the sample data");
            return;
        }
        if (end - start >= 2) {
            const std::int64_t offset = layout_.SampleData.Offset + 2 * start;
            if (offset + 2 * (end - start) <= std::numeric_limits<std::int32_t>::max()) {
                s.DataOffset = static_cast<std::int32_t>(offset);
                s.DataLength = static_cast<std::int32_t>(2 * (end - start));
            } else {
                findings_.note("sample \"" + r.Name + "\" lies beyond the first 2 GiB of the file");
            }
        }
        place_loop(r, s);
    }

    static void place_loop(const SampleHeader& r, StagingSample& s)
    {
        const std::int64_t start = r.Start, end = r.End;
        const std::int64_t loopStart = r.LoopStart > end || r.LoopStart < start ? start : r.LoopStart;
        const std::int64_t loopEnd = r.LoopEnd > end || r.LoopEnd < start ? end : r.LoopEnd;
        s.LoopStart = saturated(loopStart - start);
        s.LoopEnd = saturated(loopEnd - start);
    }

    // A compressed stream between two byte positions of the sample data; its
    // loop points count decoded frames from the sample's first.
    void place_compressed(const SampleHeader& r, StagingSample& s)
    {
        const std::int64_t dataBytes = layout_.SampleData.found() ? layout_.SampleData.Size : 0;
        const std::int64_t start = r.Start, end = r.End;
        const std::int64_t offset = layout_.SampleData.Offset + start;
        if (end <= start || end > dataBytes) {
            findings_.note("compressed sample \"" + r.Name + "\" lies outside the sample data");
            return;
        }
        if (offset + (end - start) > std::numeric_limits<std::int32_t>::max()) {
            findings_.note("sample \"" + r.Name + "\" lies beyond the first 2 GiB of the file");
            return;
        }
        EncodedFacts facts;
        std::string why;
        if (!probe_encoded({&file_, offset, end - start}, facts, why) || facts.Bits != 16 || facts.Channels != 1) {
            findings_.note("compressed sample \"" + r.Name +
                           "\" stays silent: " + (why.empty() ? "it is not one channel of 16 bits" : why));
            return;
        }
        s.DataOffset = static_cast<std::int32_t>(offset);
        s.DataLength = static_cast<std::int32_t>(end - start);
        s.Encoded = 1;
        s.EncodedFrames = static_cast<std::int32_t>(std::min(facts.StatedFrames, kMaxDecodedFrames));
        // Until the stream is decoded, the loop is checked against the length it states.
        const std::int64_t frames = s.EncodedFrames > 0 ? s.EncodedFrames : kMaxDecodedFrames;
        s.LoopStart = saturated(r.LoopStart > frames ? 0 : r.LoopStart);
        s.LoopEnd = saturated(r.LoopEnd > frames || r.LoopEnd < r.LoopStart ? frames : r.LoopEnd);
    }

    void fill_regions()
    {
        const std::size_t count = item_count(h_.InstrumentBags);
        const std::size_t sampleCount = set_.Samples.size();
        set_.Regions.resize(count);
        regionBroken_.assign(count, 0);
        for (std::size_t z = 0; z < count; ++z) {
            StagingRegion& r = set_.Regions[z];
            r.Values[kGenKeyRange] = r.Values[kGenVelRange] = kFullRange;
            r.Skip = 1;
            r.SampleIndex = kNoSample;
            std::int64_t loopStartShift = 0, loopEndShift = 0;
            visit_generators(h_.InstrumentBags, h_.InstrumentGens, z, "instrument zone", "igen", [&](Generator g) {
                const int amount = g.signed_amount();
                switch (g.Oper) {
                case kGenStartloopAddrsOffset:
                    loopStartShift += amount;
                    return true;
                case kGenStartloopAddrsCoarseOffset:
                    loopStartShift += 32768LL * amount;
                    return true;
                case kGenEndloopAddrsOffset:
                    loopEndShift += amount;
                    return true;
                case kGenEndloopAddrsCoarseOffset:
                    loopEndShift += 32768LL * amount;
                    return true;
                case kGenSampleId:
                    if (g.Amount < sampleCount) {
                        r.SampleIndex = g.Amount;
                        r.Skip = 0;
                    } else {
                        findings_.note("instrument zone " + std::to_string(z) + " plays sample " +
                                       std::to_string(g.Amount) + ", past the end of \"shdr\"");
                        regionBroken_[z] = 1;
                    }
                    return false;
                default:
                    if (g.Oper < kGeneratorCount) {
                        const bool range = g.Oper == kGenKeyRange || g.Oper == kGenVelRange;
                        r.set(g.Oper, range ? static_cast<float>(g.Amount) : static_cast<float>(amount));
                    }
                    return true;
                }
            });
            if (!r.Skip) place_region(r, loopStartShift, loopEndShift);
        }
    }

    // Loop points, start offset and end frame, in frames of the region's sample.
    void place_region(StagingRegion& r, std::int64_t loopStartShift, std::int64_t loopEndShift)
    {
        const StagingSample& s = set_.Samples[r.SampleIndex];
        const std::int64_t length = s.Encoded ? s.EncodedFrames : s.DataLength / 2;
        std::int64_t loopStart = s.LoopStart + loopStartShift;
        if (loopStart < 0 || loopStart > length) loopStart = 0;
        std::int64_t loopEnd = s.LoopEnd + loopEndShift;
        if (loopEnd < 0 || loopEnd > length) loopEnd = length;
        if (loopEnd < loopStart) {
            loopStart = 0;
            loopEnd = length;
        }
        loopEnd = std::min(std::max(loopEnd, loopStart + 1), length);
        r.LoopStart = saturated(loopStart);
        r.LoopEnd = saturated(loopEnd);

        if (r.has(kGenStartAddrsOffset) || r.has(kGenStartAddrsCoarseOffset)) {
            const double frames = static_cast<double>(r.value(kGenStartAddrsOffset)) +
                                  32768.0 * static_cast<double>(r.value(kGenStartAddrsCoarseOffset));
            r.StartOffset = r.StartOffsetCopy = saturated(std::llround(frames));
            r.HasStartOffset = 1;
        }
        if (r.has(kGenEndAddrsOffset) || r.has(kGenEndAddrsCoarseOffset)) {
            const double frames = static_cast<double>(length) + static_cast<double>(r.value(kGenEndAddrsOffset)) +
                                  32768.0 * static_cast<double>(r.value(kGenEndAddrsCoarseOffset));
            r.EndFrame = r.EndFrameCopy = saturated(std::llround(frames));
            r.HasEndFrame = 1;
        }
    }

    void find_instrument_zones()
    {
        const std::size_t count = item_count(h_.Instruments);
        instrumentZones_.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            instrumentZones_[i] = children(
                h_.Instruments[i].BagIndex, h_.Instruments[i + 1].BagIndex, set_.Regions.size(),
                [&] { return "instrument \"" + h_.Instruments[i].Name + "\""; }, "zones", "ibag");
    }

    void fill_layers()
    {
        const std::size_t count = item_count(h_.PresetBags);
        const std::size_t instrumentCount = instrumentZones_.size();
        set_.Layers.resize(count);
        layerBroken_.assign(count, 0);
        layerInstrument_.assign(count, -1);
        instrumentNamed_.assign(instrumentCount, 0);
        for (std::size_t z = 0; z < count; ++z) {
            StagingLayer& l = set_.Layers[z];
            l.Amounts[kGenKeyRange] = l.Amounts[kGenVelRange] = kFullRangeWord;
            l.Name = "Global Layer";
            l.Skip = 1;
            visit_generators(h_.PresetBags, h_.PresetGens, z, "preset zone", "pgen", [&](Generator g) {
                if (g.Oper < kGeneratorCount) l.set(g.Oper, g.signed_amount());
                if (g.Oper != kGenInstrument) return true;
                if (g.Amount < instrumentCount) {
                    l.Name = h_.Instruments[g.Amount].Name;
                    l.Skip = 0;
                    layerInstrument_[z] = g.Amount;
                    instrumentNamed_[g.Amount] = 1;
                } else {
                    findings_.note("preset zone " + std::to_string(z) + " names instrument " +
                                   std::to_string(g.Amount) + ", past the end of \"inst\"");
                    layerBroken_[z] = 1;
                }
                return false;
            });
        }
    }

    void fill_presets()
    {
        const std::size_t count = item_count(h_.Presets);
        set_.Presets.reserve(count + 1);
        presetZones_.resize(count);
        for (std::size_t p = 0; p < count; ++p) {
            const PresetHeader& r = h_.Presets[p];
            StagingPreset preset;
            preset.Name = r.Name;
            preset.Program = r.Program;
            preset.Bank = r.Bank;
            if (r.Bank == 128) {
                preset.Drum = 1;
                preset.Bank = 0;
            }
            presetZones_[p] = children(
                r.BagIndex, h_.Presets[p + 1].BagIndex, set_.Layers.size(), [&] { return "preset \"" + r.Name + "\""; },
                "zones", "pbag");
            set_.add_preset(std::move(preset));
        }
    }

    // Instruments that no preset plays still get a layer of their own, which
    // no preset refers to.
    void add_unnamed_instruments()
    {
        for (std::size_t i = 0; i < instrumentZones_.size(); ++i) {
            if (instrumentNamed_[i]) continue;
            StagingLayer l;
            l.Amounts[kGenKeyRange] = l.Amounts[kGenVelRange] = kFullRangeWord;
            l.set(kGenInstrument, static_cast<std::int16_t>(i));
            l.Name = h_.Instruments[i].Name;
            set_.Layers.push_back(std::move(l));
            layerBroken_.push_back(0);
            layerInstrument_.push_back(static_cast<int>(i));
        }
    }

    // An instrument's global zone settles the sample modes of all its zones
    // and the root key of those that give none, before loops are decided.
    void spread_instrument_globals()
    {
        for (const IndexRange& range : instrumentZones_) {
            std::size_t global = range.Last;
            for (std::size_t z = range.First; z < range.Last && global == range.Last && step(); ++z)
                if (set_.Regions[z].Skip && !regionBroken_[z]) global = z;
            if (global == range.Last) continue;
            const StagingRegion g = set_.Regions[global];
            for (std::size_t z = range.First; z < range.Last && step(); ++z) {
                StagingRegion& r = set_.Regions[z];
                if (g.has(kGenSampleModes)) r.set(kGenSampleModes, g.value(kGenSampleModes));
                if (g.has(kGenOverridingRootKey) && !r.has(kGenOverridingRootKey))
                    r.set(kGenOverridingRootKey, g.value(kGenOverridingRootKey));
            }
        }
    }

    // A looping region hands its loop to its sample; a region that loops the
    // sample at other points than an earlier one gets a copy of the sample
    // record with its own loop, since the loaded frames hold the loop. A
    // region without a root key plays at the sample's original pitch.
    void settle_loops_and_root_keys()
    {
        for (StagingRegion& r : set_.Regions) {
            if (r.Skip) continue;
            if (r.has(kGenSampleModes)) {
                const int modes = rounded(r.value(kGenSampleModes));
                if (modes == 1 || modes == kModesLoopUntilRelease) r.SampleIndex = looping_sample(r);
            }
            if (!r.has(kGenOverridingRootKey)) r.set(kGenOverridingRootKey, set_.Samples[r.SampleIndex].RootKey);
        }
        link_loop_copies();
    }

    // The sample record that loops like `r`: its own sample when that loops
    // nowhere else yet, else the copy made for that loop.
    std::uint16_t looping_sample(const StagingRegion& r)
    {
        const LoopKey key{r.SampleIndex, r.LoopStart, r.LoopEnd};
        if (auto found = loopRecords_.find(key); found != loopRecords_.end()) return found->second;
        StagingSample& own = set_.Samples[r.SampleIndex];
        if (!own.LoopFlag) {
            own.LoopFlag = 1;
            own.LoopStart = r.LoopStart;
            own.LoopEnd = r.LoopEnd;
            loopRecords_.emplace(key, r.SampleIndex);
            return r.SampleIndex;
        }
        const std::int64_t budget = kLoopCopyShare * layout_.SampleData.Size;
        if (set_.Samples.size() >= kMaxSamples || copyBytes_ + own.DataLength > budget) {
            if (!copiesCut_)
                findings_.note("sample \"" + own.Name + "\" is looped at too many different points; some zones " +
                               "loop at another zone's points");
            copiesCut_ = true;
            return r.SampleIndex;
        }
        copyBytes_ += own.DataLength;
        StagingSample copy = own;
        copy.LoopStart = r.LoopStart;
        copy.LoopEnd = r.LoopEnd;
        const auto index = static_cast<std::uint16_t>(set_.Samples.size());
        set_.Samples.push_back(std::move(copy));
        loopRecords_.emplace(key, index);
        return index;
    }

    // A looping stereo half pairs with the partner's record that loops at
    // the same points, where there is one.
    void link_loop_copies()
    {
        for (StagingSample& s : set_.Samples) {
            if (!s.LoopFlag || s.Link == 0) continue;
            const LoopKey partner{static_cast<std::uint16_t>(s.Link - 1), s.LoopStart, s.LoopEnd};
            const auto found = loopRecords_.find(partner);
            if (found != loopRecords_.end()) s.Link = static_cast<std::uint16_t>(found->second + 1);
        }
    }

    // Global zones (skipped, but not because of a bad reference) are defaults
    // for the other zones of their list: the first one that sets a generator
    // wins. They are then emptied.
    template <class Record, class Amounts>
    void lend_globals(std::vector<Record>& zones, const std::vector<std::uint8_t>& broken, IndexRange range,
                      Amounts Record::*amounts)
    {
        Amounts lent{};
        std::array<std::uint8_t, kGeneratorCount> given{};
        bool any = false;
        for (std::size_t z = range.First; z < range.Last && step(); ++z) {
            Record& global = zones[z];
            if (!global.Skip || broken[z]) continue;
            for (std::size_t g = 0; g < kLentGenerators; ++g) {
                if (!global.Set[g] || given[g]) continue;
                lent[g] = (global.*amounts)[g];
                given[g] = 1;
                any = true;
            }
            global.Set.fill(0);
            (global.*amounts).fill({});
        }
        if (!any) return;
        for (std::size_t z = range.First; z < range.Last && step(); ++z) {
            Record& zone = zones[z];
            if (zone.Skip) continue;
            for (std::size_t g = 0; g < kLentGenerators; ++g) {
                if (!given[g] || zone.Set[g]) continue;
                (zone.*amounts)[g] = lent[g];
                zone.Set[g] = 1;
            }
        }
    }

    void mark_release_zones()
    {
        bool anyRelease = false;
        for (StagingRegion& r : set_.Regions) {
            if (r.Skip || rounded(r.value(kGenSampleModes)) != kModesLoopUntilRelease) continue;
            if (r.LoopStart >= kReleaseLoopFrames ||
                static_cast<std::int64_t>(r.LoopEnd) - r.LoopStart >= kReleaseLoopFrames)
                continue;
            r.ConditionCount = 1;
            r.Conditions[0] = ZoneCondition{.Kind = kCondReleaseTrigger, .Low = 64, .High = 127, .Reserved1 = 1};
            anyRelease = true;
        }
        if (!anyRelease) return;
        for (StagingRegion& r : set_.Regions) {
            if (r.Skip || r.ConditionCount != 0) continue;
            r.ConditionCount = 1;
            r.Conditions[0] = ZoneCondition{.Kind = kCondReleaseTrigger, .Low = 0, .High = 63, .Reserved1 = 0};
        }
    }

    // The lists name only zones that play; skipped ones are left out. The
    // layers of presets come first, so that the budget goes to what is heard.
    long long write_lists()
    {
        const long long entryBudget = std::clamp<long long>(layout_.FileSize, kMinListEntries, kMaxListEntries);
        const long long zoneBudget = std::clamp<long long>(layout_.FileSize / 16, kMinPlayedZones, kMaxPlayedZones);
        long long entries = 0;
        bool cut = false;
        std::vector<long long> playable(set_.Layers.size(), -1);  // -1: region list not written yet
        auto write_regions = [&](std::size_t l) {
            if (playable[l] >= 0) return;
            playable[l] = 0;
            StagingLayer& layer = set_.Layers[l];
            if (layer.Skip || layerInstrument_[l] < 0) return;
            const IndexRange range = instrumentZones_[static_cast<std::size_t>(layerInstrument_[l])];
            for (std::size_t z = range.First; z < range.Last && step(); ++z) {
                if (set_.Regions[z].Skip) continue;
                if (entries == entryBudget) {
                    cut = true;
                    return;
                }
                layer.add_region(static_cast<int>(z));
                ++entries;
                ++playable[l];
            }
        };
        long long zones = 0;
        for (std::size_t p = 0; p < presetZones_.size(); ++p) {
            StagingPreset& preset = set_.Presets[p + 1];
            for (std::size_t z = presetZones_[p].First; z < presetZones_[p].Last && step(); ++z) {
                if (set_.Layers[z].Skip) continue;
                write_regions(z);
                if (entries == entryBudget || zones + playable[z] > zoneBudget) {
                    cut = true;
                    break;
                }
                preset.add_layer(static_cast<int>(z));
                ++entries;
                zones += playable[z];
            }
        }
        for (std::size_t l = 0; l < set_.Layers.size(); ++l) write_regions(l);
        if (cut) findings_.note("its presets play too many zones; the rest were left out");
        return zones;
    }

    const platform::ByteSource& file_;
    const Hydra& h_;
    const FileLayout& layout_;
    StagingSet& set_;
    ImportReport& findings_;
    long long steps_ = 0;
    bool overrun_ = false;
    std::vector<IndexRange> instrumentZones_;  // per instrument
    std::vector<IndexRange> presetZones_;      // per preset
    std::vector<int> layerInstrument_;         // per layer, -1 for none
    std::vector<std::uint8_t> instrumentNamed_;
    // Per (sample of the file, loop start, loop end), the record that loops so.
    using LoopKey = std::tuple<std::uint16_t, std::int32_t, std::int32_t>;
    std::map<LoopKey, std::uint16_t> loopRecords_;
    std::int64_t copyBytes_ = 0;
    bool copiesCut_ = false;
    // Zones skipped for a bad instrument or sample reference: not global zones.
    std::vector<std::uint8_t> layerBroken_, regionBroken_;
};

}  // namespace

long long fill_staging(const platform::ByteSource& file, const Hydra& hydra, const FileLayout& layout, StagingSet& set,
                       ImportReport& findings)
{
    return Filler(file, hydra, layout, set, findings).run();
}

}  // namespace tk::sf2
