/*
 * Turns each "ins " list under "lins" into one staging preset. For each "rgn " or "rgn2" region,
 * read_link decodes the dimensions and pool indexes, read_header gives the key and velocity
 * limits, and "3prg" gives one articulation per dimension region. Every dimension region index is
 * then split bit by bit into one zone per dimension. apply_dimensions turns those zones into
 * velocity limits, layers, stereo halves or conditions. InstrumentState carries the preset and its
 * layers across the regions of one instrument. The staging samples must already exist, since
 * regions rewrite their loops and stereo links.
 */
#include "loading/giga/giga_regions.h"

// Giga instruments into staging presets: each dimension region of each
// region becomes one staging region, its dimensions becoming velocity ranges,
// layers or trigger conditions.
#include <algorithm>
#include <cstdio>

#include "loading/giga/giga_articulation.h"
#include "loading/giga/giga_library.h"

namespace tk::giga {

namespace {

// Bits is the width of this dimension's field within a dimension region index, and BitPosition is
// where the field starts.
struct Dimension {
    int Type = kDimNone;
    int Bits = 0;
    int Zones = 0;
    int BitPosition = 0;

    // Example: with Bits 2 and BitPosition 1, dimension region 6 (binary 110) is in zone (6 >> 1)
    // & 3 = 3.
    int zone_of(int dimensionRegion) const { return dimensionRegion >> BitPosition & ((1 << Bits) - 1); }
};

struct ValueRange {
    int Low = 0, High = 127;
};

// What "3lnk" says: the dimensions and, per dimension region, its pool index.
struct RegionLink {
    // Holds only dimensions with a nonzero type and nonzero bits, in file order, with their fields
    // packed from bit 0 upward.
    std::vector<Dimension> Dimensions;
    int Count = 1;
    std::vector<std::uint32_t> PoolIndexes;  // fewer than Count when the chunk is short
    // The sum of all the dimensions' Bits; add_region drops a region whose total is above 8.
    int TotalBits = 0;
};

// This value lies beyond any pool map, since maps hold at most kMaxSamples entries, so sample_of
// gives -1 for it.
constexpr std::uint32_t kNoWave = 0xFFFFFFFF;

RegionLink read_link(const Chunk& rgn, const LibraryFacts& facts)
{
    RegionLink link;
    const Chunk* lnk = rgn.find("3lnk");
    // Without "3lnk" there is one dimension region, and its pool index is the u32 at byte 8 of
    // "wlnk".
    if (!lnk) {
        const Chunk* wlnk = rgn.find("wlnk");
        link.PoolIndexes.push_back(wlnk ? BodyReader{wlnk->Body}.u32(8) : kNoWave);
        return link;
    }
    const BodyReader b{lnk->Body};
    // A count of 0 becomes 1, and anything above 256 becomes 256.
    link.Count = static_cast<int>(std::clamp<std::uint32_t>(b.u32(0), 1, kMaxDimensionRegions));
    // After the 4-byte count come 5 dimension entries before version 3 and 8 from version 3 on.
    // Each entry takes 8 bytes: type at +0, bits at +1 and zones at +4.
    const std::size_t dimensions = facts.before_v3() ? 5 : 8;
    for (std::size_t k = 0; k < dimensions; ++k) {
        const std::size_t at = 4 + 8 * k;
        Dimension d{b.u8(at), b.u8(at + 1), b.u8(at + 4), link.TotalBits};
        if (d.Type == kDimNone || d.Bits == 0) continue;
        // A zone count that is missing or larger than the bits can tell apart becomes 2^bits, with
        // bits capped at 8; for example, Bits 2 with Zones 0 gives 4.
        if (d.Zones == 0 || d.Zones > 1 << std::min(d.Bits, 8)) d.Zones = 1 << std::min(d.Bits, 8);
        link.TotalBits += d.Bits;
        link.Dimensions.push_back(d);
    }
    // Dimension regions past those the bits can tell apart are never played,
    // and a lying count would otherwise make hundreds of regions per region.
    if (link.TotalBits <= 8) link.Count = std::min(link.Count, 1 << link.TotalBits);
    // The pool indexes start right after the dimension table, at byte 44 before version 3 and byte
    // 68 from it, and reading stops at the end of the body.
    const std::size_t first = 4 + 8 * dimensions;
    for (int i = 0; i < link.Count && b.has(first + 4 * static_cast<std::size_t>(i), 4); ++i)
        link.PoolIndexes.push_back(b.u32(first + 4 * static_cast<std::size_t>(i)));
    return link;
}

// Example with 3 zones: zone 0 gets 0..41, zone 1 gets 42..84 and zone 2 gets 85..127.
ValueRange equal_share(int zone, int zones) { return {128 * zone / zones, 128 * (zone + 1) / zones - 1}; }

// Upper limits given by the dimension regions themselves (version 3 on),
// used when they rise from zone to zone; otherwise the range is shared equally.
ValueRange zone_range(const Dimension& d, int dimension, int zone, const std::vector<DimensionArticulation>& arts,
                      const LibraryFacts& facts)
{
    // Each zone's limit is read from the dimension region that has this dimension's field set to
    // that zone and every other field zero. A missing articulation gives -1, which breaks the
    // rise. Example: limits 40, 90 and 127 give zone 1 the range 41..90.
    if (!facts.before_v3()) {
        int previous = -1;
        bool rising = true;
        ValueRange own;
        for (int z = 0; z < d.Zones && rising; ++z) {
            const auto at = static_cast<std::size_t>(z) << d.BitPosition;
            const int limit = at < arts.size() ? arts[at].UpperLimits[dimension] : -1;
            rising = limit > previous && limit <= 127;
            if (z == zone) own = {previous + 1, limit};
            previous = limit;
        }
        if (rising) return own;
    }
    return equal_share(zone, d.Zones);
}

struct InstrumentState {
    StagingPreset Preset;
    // A layer zone may stay without a staging layer when none of its dimension regions was kept.
    std::vector<int> LayerIndexes;  // staging layer of each layer zone, -1 until made
    int KeyswitchLow = 0;
};

// Creates the staging layer for a layer zone on first use, names it, and adds it to the preset.
// Later calls for the same zone return the same index; zone 2, for example, is named "Layer 3".
int layer_for(InstrumentState& ins, int zone, StagingSet& set)
{
    if (ins.LayerIndexes.size() <= static_cast<std::size_t>(zone)) ins.LayerIndexes.resize(zone + 1u, -1);
    int& index = ins.LayerIndexes[static_cast<std::size_t>(zone)];
    if (index < 0) {
        StagingLayer layer;
        char name[32];
        if (zone == 0)
            std::snprintf(name, sizeof name, "Layer");
        else
            std::snprintf(name, sizeof name, "Layer %i", zone + 1);
        layer.Name = name;
        index = static_cast<int>(set.Layers.size());
        set.Layers.push_back(std::move(layer));
        ins.Preset.add_layer(index);
    }
    return index;
}

// Reserved1 carries the zone number. For a keyswitch the range becomes the single key KeyswitchLow
// + zone, capped at 127; with KeyswitchLow 36, zone 2 gives key 38.
ZoneCondition condition_for(const Dimension& d, int zone, ValueRange range, const InstrumentState& ins)
{
    ZoneCondition c;
    c.Kind = static_cast<std::uint8_t>(d.Type);
    c.Low = static_cast<std::uint8_t>(range.Low);
    c.High = static_cast<std::uint8_t>(range.High);
    c.Reserved1 = static_cast<std::uint8_t>(zone);
    if (d.Type == kDimKeyswitch) c.Low = c.High = static_cast<std::uint8_t>(std::min(ins.KeyswitchLow + zone, 127));
    return c;
}

bool is_condition(int type)
{
    // Controller types 1..127 and types 131..135 become conditions; sample channel, layer and
    // velocity dimensions are handled separately in apply_dimensions.
    return (type >= 1 && type <= kDimLastController) || (type >= kDimChannelAftertouch && type <= kDimRandom);
}

struct RegionHeader {
    int KeyLow = 0, KeyHigh = 127, VelocityLow = 0, VelocityHigh = 127, KeyGroup = 0;
};

// Without "rgnh", the region covers all keys and velocities; each value read is capped at 127, and
// the high velocity is 127 when the body ends before byte 8.
RegionHeader read_header(const Chunk& rgn)
{
    RegionHeader h;
    const Chunk* c = rgn.find("rgnh");
    if (!c) return h;
    const BodyReader b{c->Body};
    h.KeyLow = std::min<int>(b.u16(0), 127);
    h.KeyHigh = std::min<int>(b.u16(2), 127);
    h.VelocityLow = std::min<int>(b.u16(4), 127);
    h.VelocityHigh = b.has(6, 2) ? std::min<int>(b.u16(6), 127) : 127;
    h.KeyGroup = b.u16(10);
    return h;
}

// The sample's loop follows the last region that plays it.
void loop_sample_from_region(const StagingRegion& r, StagingSample& s)
{
    // Only sample modes 1 and 3 loop. When BytesPerFrame is 0 the frame count is 0, so both loop
    // points become 0.
    const int mode = static_cast<int>(r.value(kGenSampleModes));
    if (mode != 1 && mode != 3) {
        s.LoopFlag = 0;
        return;
    }
    const std::int32_t frames = s.BytesPerFrame > 0 ? s.DataLength / s.BytesPerFrame : 0;
    s.LoopFlag = 1;
    s.LoopStart = std::min(r.LoopStart, frames);
    s.LoopEnd = std::min(r.LoopEnd, frames);
}

// Groups the references that every region of one fill_instruments call uses; the referenced
// objects must live as long as the context.
struct RegionContext {
    const LibraryFacts& Facts;
    const std::vector<int>& PoolToSample;
    StagingSet& Set;
    ImportReport& Report;
};

// The staging sample that dimension region `i` plays, or -1.
int sample_of(const RegionLink& link, int i, const RegionContext& ctx)
{
    // Gives -1 when the link names no pool index for `i` (a short chunk), when the index lies
    // beyond the pool map, or when the map says the wave was not found.
    if (i < 0 || static_cast<std::size_t>(i) >= link.PoolIndexes.size()) return -1;
    const std::uint32_t pool = link.PoolIndexes[static_cast<std::size_t>(i)];
    return pool < ctx.PoolToSample.size() ? ctx.PoolToSample[pool] : -1;
}

// A sample-channel dimension over two mono samples, the usual way libraries
// store stereo: its first zone plays the left sample, its second the right.
// Over one interleaved sample, the first zone plays it whole.
struct ChannelSplit {
    enum Side { kWhole, kLeft, kRight } Side = kWhole;
    int Left = -1, Right = -1;  // staging samples
};

ChannelSplit channel_split(const RegionLink& link, const Dimension& d, int i, const RegionContext& ctx)
{
    if (d.Zones < 2) return {};
    // `first` is `i` with this dimension's field cleared, which is zone 0; the right half sets
    // zone 1. Example: Bits 1, BitPosition 2 and i = 5 give first 1 and right 5.
    const int first = i & ~(((1 << d.Bits) - 1) << d.BitPosition);
    const int left = sample_of(link, first, ctx), right = sample_of(link, first | 1 << d.BitPosition, ctx);
    // If a half has no sample, both zones play the same sample, or either sample is already
    // stereo, the split falls back to kWhole.
    if (left < 0 || right < 0 || left == right) return {};
    const auto& samples = ctx.Set.Samples;
    if (samples[static_cast<std::size_t>(left)].Stereo || samples[static_cast<std::size_t>(right)].Stereo) return {};
    return {d.zone_of(i) == 0 ? ChannelSplit::kLeft : ChannelSplit::kRight, left, right};
}

// Each half is panned to its own side. Halves that may be merged are linked
// as a left/right pair, so that they play as one stereo voice; decoded
// compressed samples cannot be, as each plays from a cache file of its own.
void place_channel(const ChannelSplit& split, StagingSet& set, StagingRegion& r)
{
    // The region's pan is moved by 500 toward its side and then kept within -500..500.
    const float side = split.Side == ChannelSplit::kLeft ? -500.0f : 500.0f;
    r.set(kGenPan, std::clamp(static_cast<float>(r.value(kGenPan)) + side, -500.0f, 500.0f));
    StagingSample& left = set.Samples[static_cast<std::size_t>(split.Left)];
    StagingSample& right = set.Samples[static_cast<std::size_t>(split.Right)];
    // Each Link holds the partner's sample index plus one, and 0 means unlinked. Samples are
    // paired only when each is unlinked or already paired with this same partner on the same side,
    // so a sample keeps its first pairing.
    const auto leftLink = static_cast<std::uint16_t>(split.Right + 1);
    const auto rightLink = static_cast<std::uint16_t>(split.Left + 1);
    const bool leftFree = left.Link == 0 || (left.SampleType == kSampleTypeLeft && left.Link == leftLink);
    const bool rightFree = right.Link == 0 || (right.SampleType == kSampleTypeRight && right.Link == rightLink);
    if (left.Compressed || right.Compressed || !leftFree || !rightFree) return;
    left.SampleType = kSampleTypeLeft;
    left.Link = leftLink;
    right.SampleType = kSampleTypeRight;
    right.Link = rightLink;
}

// Applies the dimensions to one dimension region; false when it is not played.
bool apply_dimensions(const RegionLink& link, int i, const std::vector<DimensionArticulation>& arts,
                      const RegionContext& ctx, InstrumentState& ins, StagingRegion& r, int& layerZone,
                      ChannelSplit& split)
{
    // The velocity field is packed as low + 256 * high and is narrowed to the zone's range. A
    // sample channel zone above 0 (whole) or above 1 (split) makes the dimension region unplayed.
    // A layer zone only picks the staging layer later.
    for (std::size_t k = 0; k < link.Dimensions.size(); ++k) {
        const Dimension& d = link.Dimensions[k];
        const int zone = d.zone_of(i);
        // Zones past the declared count have no meaning, so such a dimension region is never
        // played.
        if (zone >= d.Zones) return false;
        const ValueRange range = zone_range(d, static_cast<int>(k), zone, arts, ctx.Facts);
        if (d.Type == kDimSampleChannel) {
            split = channel_split(link, d, i, ctx);
            if (zone > (split.Side == ChannelSplit::kWhole ? 0 : 1)) return false;
        } else if (d.Type == kDimLayer) {
            layerZone = zone;
        } else if (d.Type == kDimVelocity) {
            const auto v = static_cast<int>(r.value(kGenVelRange));
            // Example: velocities 0..127 packed as 32512 and a zone range of 64..95 give 64 + 256
            // * 95 = 24384.
            const int low = std::max(v & 0xFF, range.Low), high = std::min(v >> 8, range.High);
            if (low > high) return false;
            r.set(kGenVelRange, static_cast<float>(low + 256 * high));
        } else if (is_condition(d.Type)) {
            add_condition(r, condition_for(d, zone, range, ins));
        }
    }
    return true;
}

void add_dimension_region(const Chunk& rgn, const RegionHeader& h, const RegionLink& link, int i,
                          const std::vector<DimensionArticulation>& arts, const std::vector<const Chunk*>& lists,
                          const RegionContext& ctx, InstrumentState& ins)
{
    // Dimension regions without a sample are dropped without a note.
    const int sample = sample_of(link, i, ctx);
    if (sample < 0) return;
    StagingRegion r;
    r.SampleIndex = static_cast<std::uint16_t>(sample);
    r.set(kGenKeyRange, static_cast<float>(h.KeyLow + 256 * h.KeyHigh));
    r.set(kGenVelRange, static_cast<float>(h.VelocityLow + 256 * h.VelocityHigh));
    if (h.KeyGroup != 0) r.set(kGenExclusiveClass, static_cast<float>(h.KeyGroup));
    int layerZone = 0;
    ChannelSplit split;
    if (!apply_dimensions(link, i, arts, ctx, ins, r, layerZone, split)) return;

    // `lists` and `arts` are parallel and indexed by dimension region. One without its own "3ewl"
    // gets a default articulation and only the region's "wsmp".
    const Chunk* list = static_cast<std::size_t>(i) < lists.size() ? lists[static_cast<std::size_t>(i)] : nullptr;
    // The region's "wsmp" is read first and passed as the base when the dimension region's own
    // "wsmp" is read.
    const SamplerFacts sampler = read_sampler(list ? list->find("wsmp") : nullptr, read_sampler(rgn.find("wsmp"), {}));
    const DimensionArticulation& a =
        static_cast<std::size_t>(i) < arts.size() ? arts[static_cast<std::size_t>(i)] : DimensionArticulation{};
    // Only Layers and Regions grow below this line, so the reference into Samples stays valid.
    StagingSample& played = ctx.Set.Samples[r.SampleIndex];
    apply_articulation(a, sampler, played, r);
    if (split.Side != ChannelSplit::kWhole) place_channel(split, ctx.Set, r);
    r.LoopStart = sampler.LoopStart;
    r.LoopEnd = sampler.LoopEnd;
    // Set after the articulation, so looping follows only the sampler facts.
    r.set(kGenSampleModes, sampler.HasLoop ? 1.0f : 0.0f);
    if (r.has(kGenScaleTuning) && r.value(kGenScaleTuning) < 10)
        r.set(kGenOverridingRootKey, static_cast<float>(h.KeyLow));
    loop_sample_from_region(r, played);

    // The layer is made only for kept dimension regions, and the new region's index is the size of
    // Regions before the push.
    const int layer = layer_for(ins, layerZone, ctx.Set);
    ctx.Set.Layers[static_cast<std::size_t>(layer)].add_region(static_cast<int>(ctx.Set.Regions.size()));
    ctx.Set.Regions.push_back(r);
}

void add_region(const Chunk& rgn, const RegionContext& ctx, InstrumentState& ins)
{
    const RegionLink link = read_link(rgn, ctx.Facts);
    // Over 8 bits, the whole region is dropped, with a note at its offset.
    if (link.TotalBits > 8) {
        ctx.Report.note("a region of \"" + ins.Preset.Name + "\" has dimensions of " + std::to_string(link.TotalBits) +
                            " bits, more than the 8 a region can hold",
                        FilePlace::at_byte(rgn.Offset));
        return;
    }
    // A short link only earns a note; dimension regions without a pool index are then dropped by
    // sample_of.
    if (link.PoolIndexes.size() < static_cast<std::size_t>(link.Count))
        ctx.Report.note("a region of \"" + ins.Preset.Name + "\" names fewer samples than it has dimension regions",
                        FilePlace::at_byte(rgn.Offset));
    std::vector<const Chunk*> lists;
    std::vector<DimensionArticulation> arts;
    if (const Chunk* prg = rgn.find_list("3prg"))
        for (const Chunk& c : prg->Children)
            if (c.is_list("3ewl")) {
                lists.push_back(&c);
                arts.push_back(read_articulation(c.find("3ewa")));
            }
    const RegionHeader h = read_header(rgn);
    // The kMaxRegions limit counts staging regions across the whole set, not per region.
    for (int i = 0; i < link.Count && ctx.Set.Regions.size() < kMaxRegions; ++i)
        add_dimension_region(rgn, h, link, i, arts, lists, ctx, ins);
}

// The bank is the u32 at byte 4 of "insh": bits 8..14 form the high part and bits 0..6 the low
// part, combined as high * 128 + low. For example, 0x0201 gives 257. Before version 3, the top bit
// marks a drum preset.
InstrumentState read_instrument_header(const Chunk& ins, const LibraryFacts& facts)
{
    InstrumentState state;
    if (const Chunk* info = ins.find_list("INFO"))
        if (const Chunk* name = info->find("INAM"))
            state.Preset.Name = BodyReader{name->Body}.text(0, kStagingNameUsed);
    if (const Chunk* insh = ins.find("insh")) {
        const BodyReader b{insh->Body};
        const std::uint32_t bank = b.u32(4);
        state.Preset.Bank = static_cast<std::uint16_t>((bank >> 8 & 0x7F) << 7 | (bank & 0x7F));
        state.Preset.Program = static_cast<std::uint16_t>(b.u32(8) & 0x7F);
        if (facts.before_v3() && (bank & 0x80000000u)) state.Preset.Drum = 1;
    }
    if (const Chunk* lart = ins.find_list("lart"))
        if (const Chunk* ewg = lart->find("3ewg")) state.KeyswitchLow = BodyReader{ewg->Body}.u8(10) >> 1;
    return state;
}

}  // namespace

void fill_instruments(const Chunk& root, const LibraryFacts& facts, const std::vector<int>& poolToSample,
                      StagingSet& set, ImportReport& report)
{
    const Chunk* lins = root.find_list("lins");
    if (!lins) return;
    const RegionContext ctx{facts, poolToSample, set, report};
    for (const Chunk& ins : lins->Children) {
        if (!ins.is_list("ins ")) continue;
        InstrumentState state = read_instrument_header(ins, facts);
        if (const Chunk* lrgn = ins.find_list("lrgn"))
            for (const Chunk& rgn : lrgn->Children)
                if (rgn.is_list("rgn ") || rgn.is_list("rgn2")) add_region(rgn, ctx, state);
        // A preset is added for every "ins " list, even one whose regions were all dropped.
        set.add_preset(std::move(state.Preset));
    }
}

}  // namespace tk::giga
