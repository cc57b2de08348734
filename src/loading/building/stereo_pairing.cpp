/*
 * Merges each zone that plays the left half of a linked stereo sample with a later zone that plays
 * its right half, then undoes pairs that would leave a sample both paired and mono.
 * pair_stereo_samples clears the Paired marks and indexes the sample list and the zone list by
 * sample. It then walks the zones in order, matching candidates by preset, ranges, region loop
 * data and combined generators. When a pair is found, the left entry turns stereo and the right
 * entries of the zone and sample lists are switched off.
 */
#include "loading/building/stereo_pairing.h"

#include <algorithm>
#include <optional>

#include "loading/building/conversion_lists.h"
#include "loading/building/generator_combination.h"
#include "platform/text/text.h"

namespace tk::building {

namespace {

// Rates are compared only after rounding, while root key, loop and pitch correction must be equal
// exactly.
bool samples_match(const StagingSample& left, const StagingSample& right)
{
    return left.RootKey == right.RootKey && left.LoopFlag == right.LoopFlag && left.LoopStart == right.LoopStart &&
           left.LoopEnd == right.LoopEnd && left.PitchCorrection == right.PitchCorrection &&
           rounded(static_cast<double>(left.Rate)) == rounded(static_cast<double>(right.Rate));
}

// Only region loop points, loop mode and start offset are compared; end frames and fades may
// differ.
bool regions_match(const StagingRegion& a, const StagingRegion& b)
{
    return a.LoopStart == b.LoopStart && a.LoopEnd == b.LoopEnd && a.LoopMode == b.LoopMode &&
           a.StartOffset == b.StartOffset && a.HasStartOffset == b.HasStartOffset;
}

// The two halves must sound at the same pitch and level and loop alike.
bool generators_match(const GeneratorSet& a, const GeneratorSet& b)
{
    // Both whether a generator is given and its value must agree, so a given 0 differs from an
    // absent one.
    for (int g : {kGenFineTune, kGenCoarseTune, kGenScaleTuning, kGenInitialAttenuation})
        if (a.given(g) != b.given(g) || a.value(g) != b.value(g)) return false;
    for (int g : {kGenOverridingRootKey, kGenSampleModes})
        if (a.given(g) != b.given(g) || rounded(a.value(g)) != rounded(b.value(g))) return false;
    return true;
}

}  // namespace

// Link holds the partner index + 1, so Link 5 names sample 4. The result is -1 for a non-left
// sample, no link, a link past the end or a link to itself. `left` must be a valid index.
int right_partner(const StagingSet& staging, int left)
{
    const StagingSample& sample = staging.Samples[static_cast<std::size_t>(left)];
    if (sample.SampleType != kSampleTypeLeft || sample.Link == 0) return -1;
    int right = sample.Link - 1;
    if (right >= static_cast<int>(staging.Samples.size()) || right == left) return -1;
    return right;
}

void pair_stereo_samples(StagingSet& staging, std::vector<ZoneListEntry>& zones, std::vector<SampleListEntry>& samples,
                         LoadProgress* progress)
{
    // Cleared first because the dissolve pass below compares these marks and must see only this
    // run's pairs.
    for (auto& region : staging.Regions) region.Paired = 0;
    for (auto& sample : staging.Samples) sample.Paired = 0;

    const std::size_t sampleCount = staging.Samples.size();
    std::vector<int> listEntryOf(sampleCount, -1);
    for (std::size_t i = 0; i < samples.size(); ++i)
        listEntryOf[static_cast<std::size_t>(samples[i].Sample)] = static_cast<int>(i);

    // Zone entries of each sample in list order, so that finding the right
    // half does not scan the whole list for every left one.
    std::vector<std::vector<int>> entriesOf(sampleCount);
    // Each list is ascending because i only grows, which the upper_bound below needs.
    for (std::size_t i = 0; i < zones.size(); ++i)
        entriesOf[static_cast<std::size_t>(zones[i].Sample)].push_back(static_cast<int>(i));

    const auto total = static_cast<long long>(zones.size());
    for (std::size_t i = 0; i < zones.size(); ++i) {
        if (progress) progress->report(progress->ZoneList, static_cast<long long>(i) + 1, total);
        ZoneListEntry& e = zones[i];
        // Skips right halves already taken by an earlier pair (Used false) and zones already
        // stereo.
        if (!e.Used || e.Stereo) continue;
        const int left = e.Sample;
        const int right = right_partner(staging, left);
        if (right < 0) continue;
        const StagingSample& leftSample = staging.Samples[static_cast<std::size_t>(left)];
        const StagingSample& rightSample = staging.Samples[static_cast<std::size_t>(right)];
        if (!samples_match(leftSample, rightSample)) continue;

        const StagingRegion& ownRegion = staging.Regions[static_cast<std::size_t>(e.Region)];
        std::optional<GeneratorSet> own;
        const auto& candidates = entriesOf[static_cast<std::size_t>(right)];
        // Only entries after i are candidates: a right half listed before its left half is never
        // paired.
        auto from = std::upper_bound(candidates.begin(), candidates.end(), static_cast<int>(i));
        for (auto it = from; it != candidates.end(); ++it) {
            ZoneListEntry& f = zones[static_cast<std::size_t>(*it)];
            if (f.Preset != e.Preset || !f.Used || f.Stereo || !e.same_ranges(f)) continue;
            const StagingRegion& partnerRegion = staging.Regions[static_cast<std::size_t>(f.Region)];
            if (!regions_match(ownRegion, partnerRegion)) continue;
            // Combined once per left zone, and only after a candidate passes the cheaper checks.
            if (!own)
                own = combine_generators(staging.Layers[static_cast<std::size_t>(e.Layer)], ownRegion,
                                         staging.FormatType);
            GeneratorSet partner = combine_generators(staging.Layers[static_cast<std::size_t>(f.Layer)], partnerRegion,
                                                      staging.FormatType);
            if (!generators_match(*own, partner)) continue;

            // The left entry becomes the stereo zone and records its partner; the right entry is
            // switched off.
            e.Stereo = true;
            e.PartnerRegion = f.Region;
            e.PartnerLayer = f.Layer;
            e.PartnerSample = right;
            f.Used = false;
            staging.Regions[static_cast<std::size_t>(e.Region)].Paired = 1;
            staging.Regions[static_cast<std::size_t>(f.Region)].Paired = 1;
            staging.Samples[static_cast<std::size_t>(left)].Paired = 1;
            staging.Samples[static_cast<std::size_t>(right)].Paired = 1;
            if (int l = listEntryOf[static_cast<std::size_t>(left)]; l >= 0) {
                samples[static_cast<std::size_t>(l)].Stereo = true;
                samples[static_cast<std::size_t>(l)].PartnerSample = right;
            }
            if (int r = listEntryOf[static_cast<std::size_t>(right)]; r >= 0)
                samples[static_cast<std::size_t>(r)].Used = false;
            // The first matching candidate wins; later ones stay mono.
            break;
        }
    }

    // A sample paired through some regions but played alone through others
    // cannot be both a stereo half and a mono sample: the pair is dissolved.
    std::vector<bool> dissolve(sampleCount, false);
    bool any = false;
    // A used region whose Paired mark differs from its sample's shows the sample used both ways.
    // If sample 3 is paired through region 10 but region 12 plays it alone, sample 3 and its
    // linked partner are dissolved.
    for (const auto& region : staging.Regions) {
        if (!region.Used || region.SampleIndex >= sampleCount) continue;
        const StagingSample& sample = staging.Samples[region.SampleIndex];
        if (!sample.Used || region.Paired == sample.Paired) continue;
        dissolve[region.SampleIndex] = true;
        if (sample.Link > 0 && sample.Link <= sampleCount) dissolve[sample.Link - 1u] = true;
        any = true;
    }
    if (!any) return;
    // Partner fields are pointed back at the entry itself and Used is set again, so switched-off
    // right halves return as mono zones.
    for (auto& e : zones) {
        if (!dissolve[static_cast<std::size_t>(e.Sample)] && !dissolve[static_cast<std::size_t>(e.PartnerSample)])
            continue;
        e.Used = true;
        e.Stereo = false;
        e.PartnerRegion = e.Region;
        e.PartnerLayer = e.Layer;
        e.PartnerSample = e.Sample;
    }
    for (auto& s : samples) {
        if (!dissolve[static_cast<std::size_t>(s.Sample)] && !dissolve[static_cast<std::size_t>(s.PartnerSample)])
            continue;
        s.Used = true;
        s.Stereo = false;
        s.PartnerSample = s.Sample;
    }
}

}  // namespace tk::building
