/*
 * Turns an importer's staging records into the instrument's presets and sample descriptions
 * without reading any sample frames. build_instrument resets the Used marks, then walks each
 * chosen preset's layers and regions into zone list entries, marking every region and sample it
 * reaches. It lists the marked samples, lets stereo pairing work on both lists, and makes one
 * SampleInfo and one SampleOrigin per remaining sample. Each preset is then built from its own
 * slice of the zone list. A table from staging sample to built sample joins the sample pass to the
 * preset pass.
 */
#include "loading/building/instrument_builder.h"

#include <algorithm>
#include <span>
#include <string>

#include "loading/building/conversion_lists.h"
#include "loading/building/preset_building.h"
#include "loading/building/stereo_pairing.h"
#include "platform/prompts/user_prompts.h"
#include "platform/text/text.h"

namespace tk {

using building::SampleListEntry;
using building::ZoneListEntry;

void LoadProgress::report(const ProgressBand& band, long long done, long long total)
{
    if (!prompts_) return;
    const long long span = band.To - band.From;
    // Example: in the 250..500 band, 3 done of 12 gives 250 + 250*3/12 = 312. A total of 0 or less
    // jumps straight to the band's end.
    const long long share = total > 0 ? span * std::clamp(done, 0LL, total) / total : span;
    const int value = band.From + static_cast<int>(share);
    // Only changed values are sent, so calling this once per zone does not flood the prompts.
    if (value == last_) return;
    last_ = value;
    prompts_->progress(value);
}

namespace {

struct Range {
    int Low = 0;
    int High = 127;
};

// A layer keeps its ranges as a word: low byte the lower limit, high byte the upper.
Range layer_range(const StagingLayer& layer, int generator)
{
    if (!layer.has(generator)) return {};
    // Example: the word 0x7F24 gives keys 36..127. A layer without the generator covers 0..127.
    const auto word = static_cast<std::uint16_t>(layer.Amounts[static_cast<std::size_t>(generator)]);
    return {word & 0xFF, word >> 8};
}

// A region keeps them as lower + 256 x upper.
Range region_range(const StagingRegion& region, int generator)
{
    if (!region.has(generator)) return {};
    const long long v = rounded(region.value(generator));
    // Example: 36 + 256*96 = 24612 gives 36..96. The upper limit is only clamped to 0..255, so the
    // intersection with the layer range below bounds it.
    return {static_cast<int>(v & 127), static_cast<int>(std::clamp(v / 256, 0LL, 255LL))};
}

void add_zone_entries(StagingSet& staging, int presetIndex, std::vector<ZoneListEntry>& zones)
{
    const StagingPreset& preset = staging.Presets[static_cast<std::size_t>(presetIndex)];
    const auto layerCount = static_cast<int>(staging.Layers.size());
    const auto regionCount = static_cast<long long>(staging.Regions.size());
    // Counts every layer of the list that exists, skipped ones included, so Group matches the
    // 1-based label key that build_preset gives the same layer.
    int group = 0;
    for (int layerIndex : layer_list_indexes(preset.LayerList)) {
        if (layerIndex >= layerCount) continue;
        ++group;
        const StagingLayer& layer = staging.Layers[static_cast<std::size_t>(layerIndex)];
        if (layer.Skip) continue;
        const Range layerKeys = layer_range(layer, kGenKeyRange);
        const Range layerVelocities = layer_range(layer, kGenVelRange);
        for (long long regionIndex : region_list_indexes(layer.RegionList)) {
            if (regionIndex >= regionCount) continue;
            StagingRegion& region = staging.Regions[static_cast<std::size_t>(regionIndex)];
            // Regions pointing past the sample table are dropped here, so later passes can index
            // samples by SampleIndex without checking.
            if (region.Skip || region.SampleIndex >= staging.Samples.size()) continue;
            const Range regionKeys = region_range(region, kGenKeyRange);
            const Range regionVelocities = region_range(region, kGenVelRange);
            // Example: layer keys 48..72 and region keys 60..96 give a zone on keys 60..72. An
            // empty intersection yields no entry.
            const Range keys{std::max(layerKeys.Low, regionKeys.Low), std::min(layerKeys.High, regionKeys.High)};
            const Range velocities{std::max(layerVelocities.Low, regionVelocities.Low),
                                   std::min(layerVelocities.High, regionVelocities.High)};
            if (keys.High < keys.Low || velocities.High < velocities.Low) continue;

            ZoneListEntry e;
            e.Region = e.PartnerRegion = static_cast<int>(regionIndex);
            e.Layer = e.PartnerLayer = layerIndex;
            e.Sample = e.PartnerSample = region.SampleIndex;
            e.Preset = presetIndex;
            e.Group = group;
            e.KeyLow = static_cast<std::uint8_t>(keys.Low);
            e.KeyHigh = static_cast<std::uint8_t>(keys.High);
            e.VelocityLow = static_cast<std::uint8_t>(velocities.Low);
            e.VelocityHigh = static_cast<std::uint8_t>(velocities.High);
            zones.push_back(e);
            // These marks decide which samples build_instrument lists next.
            region.Used = 1;
            staging.Samples[region.SampleIndex].Used = 1;
        }
    }
}

int sample_bits(const StagingSample& s)
{
    // An importer may hand over the float code itself; other widths round up to whole bytes.
    int bits = sample_encoding(s.Bits) == SampleEncoding::Float32 ? s.Bits : (s.Bits + 7) / 8 * 8;
    bits = stored_encoding(bits, s.Format == kSampleFormatFloat);
    if (bits < 8) bits = 16;
    return std::min(bits, 32760);
}

SampleInfo make_sample_info(const StagingSet& staging, const SampleListEntry& entry, const std::string& instrumentPath,
                            SampleOrigin& origin)
{
    const StagingSample& s = staging.Samples[static_cast<std::size_t>(entry.Sample)];
    SampleInfo info;
    info.Channels = static_cast<short>(s.Stereo ? 2 : 1);
    const int bits = sample_bits(s);
    info.Bits = static_cast<short>(bits);
    // A NaN rate fails the comparison, so it also gets 10.
    info.SampleRate = s.Rate >= 10.0f ? s.Rate : 10.0f;  // also replaces NaN
    info.BigEndian = static_cast<short>(s.ByteOrder == 1 ? 1 : 0);
    if (staging.FormatType == FormatType::SoundFont2 || staging.FormatType == FormatType::SoundFontPacked)
        info.Tune = s.PitchCorrection;
    info.HasLoop = s.LoopFlag != 0 ? 1 : 0;
    info.LoopStart = s.LoopStart;
    info.LoopEnd = s.LoopEnd;

    origin.StagingIndex = entry.Sample;
    origin.PartnerIndex = entry.PartnerSample;
    if (staging.FormatType == FormatType::Giga) {
        origin.Compressed = s.Compressed;
        origin.FramesPerBlock = s.FramesPerBlock;
        origin.CompressionParam = s.CompressionParam;
        origin.DataOffset = s.DataOffset;
        origin.DataLength = s.DataLength;
    }
    // For a mono entry PartnerSample equals Sample, so both stream fields describe the same
    // stream.
    if (s.Encoded) {
        const StagingSample& partner = staging.Samples[static_cast<std::size_t>(entry.PartnerSample)];
        origin.Encoded = 1;
        origin.DataOffset = s.DataOffset;
        origin.DataLength = s.DataLength;
        origin.PartnerDataOffset = partner.DataOffset;
        origin.PartnerDataLength = partner.DataLength;
    }

    // Samples without a file of their own are read from the instrument's file.
    info.Path = s.OwnFile ? s.Path : instrumentPath;
    info.External = s.OwnFile ? 1 : 0;
    info.FileOffset = s.DataOffset;
    if (entry.Stereo) {
        info.Name = building::c_text(s.Name);
        info.TwoStreams = 1;
        info.FileOffset2 = staging.Samples[static_cast<std::size_t>(entry.PartnerSample)].DataOffset;
    } else {
        info.Name = building::c_text(s.DisplayName);
    }
    // A compressed stream's length is known from its header until it is decoded.
    const long long frames =
        s.Encoded ? s.EncodedFrames : static_cast<long long>(s.DataLength) / (bits / 8) / info.Channels;
    info.FrameCount = static_cast<int>(std::max(frames, 0LL));
    return info;
}

}  // namespace

std::vector<SampleOrigin> build_instrument(Instrument& instrument, StagingSet& staging, int presetIndex,
                                           bool allPresets, LoadProgress* progress)
{
    instrument.Presets.clear();
    instrument.Samples.clear();
    for (auto& region : staging.Regions) region.Used = 0;
    // Samples marked AlwaysLoad are built even when no zone reaches them.
    for (auto& sample : staging.Samples) sample.Used = sample.AlwaysLoad ? 1 : 0;

    const int presetCount = staging.preset_count();
    std::vector<int> converted;
    if (allPresets || presetIndex < 0 || presetIndex >= presetCount) {
        // Staging presets are addressed from 1, so the 0-based presetIndex maps to staging entry
        // presetIndex + 1.
        for (int p = 1; p <= presetCount; ++p) converted.push_back(p);
    } else {
        converted.push_back(presetIndex + 1);
    }

    if (progress) progress->report(progress->ZoneList, 0, 1);
    std::vector<ZoneListEntry> zones;
    zones.reserve(512);
    std::vector<std::size_t> presetStart;  // where each converted preset's entries begin
    for (int p : converted) {
        presetStart.push_back(zones.size());
        add_zone_entries(staging, p, zones);
    }
    // A closing entry lets slice k run from presetStart[k] to presetStart[k + 1], so a preset with
    // no zones gets an empty slice.
    presetStart.push_back(zones.size());

    std::vector<SampleListEntry> sampleList;
    sampleList.reserve(256);
    for (std::size_t i = 0; i < staging.Samples.size(); ++i) {
        if (!staging.Samples[i].Used) continue;
        SampleListEntry entry;
        entry.Sample = entry.PartnerSample = static_cast<int>(i);
        sampleList.push_back(entry);
    }

    // Runs before any SampleInfo is made, so the Used and Stereo flags it leaves on the lists
    // decide which samples are built and how.
    building::pair_stereo_samples(staging, zones, sampleList, progress);

    std::vector<SampleOrigin> origins;
    // -1 marks staging samples that get no SampleInfo, either unused or with three or more
    // channels; build_preset drops the zones that use them.
    std::vector<int> sampleInfoOf(staging.Samples.size(), -1);
    for (auto& entry : sampleList) {
        if (!entry.Used || staging.Samples[static_cast<std::size_t>(entry.Sample)].Channels >= 3) continue;
        entry.SampleInfoIndex = static_cast<int>(instrument.Samples.size());
        sampleInfoOf[static_cast<std::size_t>(entry.Sample)] = entry.SampleInfoIndex;
        SampleOrigin origin;
        instrument.Samples.push_back(make_sample_info(staging, entry, instrument.FilePath, origin));
        // origins stays parallel to instrument.Samples, one entry per built sample.
        origins.push_back(origin);
    }

    long long done = 0;
    // Progress counts zone entries across all presets, so done is carried from one build_preset
    // call to the next.
    const auto total = static_cast<long long>(zones.size());
    if (progress) progress->report(progress->Presets, 0, total);
    for (std::size_t k = 0; k < converted.size(); ++k) {
        std::span<const ZoneListEntry> entries(zones.data() + presetStart[k], zones.data() + presetStart[k + 1]);
        Preset preset = building::build_preset(staging, converted[k], entries, sampleInfoOf, progress, done, total);
        building::group_round_robins(preset);
        // SourceIndex is the position among the converted presets, not the staging index.
        preset.SourceIndex = static_cast<int>(k);
        instrument.Presets.push_back(std::move(preset));
    }
    if (progress) progress->report(progress->Presets, 1, 1);
    return origins;
}

}  // namespace tk
