// Writes a small Giga library with libgig, for the importer's tests to read
// back: two instruments, 16-bit mono, 16-bit stereo and 24-bit mono samples
// with loops, velocity, sample-channel and keyswitch dimensions. The frames
// follow giga_library_frame(), which the tests compute again.
#include <libgig/gig.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "giga_library_layout.h"

namespace {

using namespace tk::test::giga_library;

// FrameSize is channels × bits / 8, so Stereo 16 gives 4 bytes and Mono 24 gives 3. LoopEnd is
// inclusive, so Mono 16's loop is 200 + 800 − 1 = 999.
gig::Sample* add_sample(gig::File& file, const SampleFacts& facts)
{
    gig::Sample* s = file.AddSample();
    s->pInfo->Name = facts.Name;
    s->Channels = static_cast<uint16_t>(facts.Channels);
    s->BitDepth = static_cast<uint16_t>(facts.Bits);
    s->FrameSize = static_cast<uint>(facts.Channels * facts.Bits / 8);
    s->SamplesPerSecond = static_cast<uint32_t>(facts.Rate);
    s->MIDIUnityNote = static_cast<uint32_t>(facts.UnityNote);
    if (facts.LoopLength > 0) {
        s->Loops = 1;
        s->LoopStart = static_cast<uint32_t>(facts.LoopStart);
        s->LoopEnd = static_cast<uint32_t>(facts.LoopStart + facts.LoopLength - 1);
    }
    // Reserves room for the frames; the data itself is written after the file is saved.
    s->Resize(static_cast<gig::file_offset_t>(facts.Frames));
    return s;
}

// Interleaves the channels within each frame and stores the top Bits of each left-aligned 32-bit
// value little-endian. For 16 bits the shifts are 16 and 24; for 24 bits they are 8, 16 and 24.
void write_frames(gig::Sample* s, int index, const SampleFacts& facts)
{
    std::vector<uint8_t> bytes;
    for (int f = 0; f < facts.Frames; ++f)
        for (int c = 0; c < facts.Channels; ++c) {
            const int32_t v = giga_library_frame(index, f, c);
            for (int b = 0; b < facts.Bits / 8; ++b)
                bytes.push_back(static_cast<uint8_t>(v >> (8 * b + 32 - facts.Bits)));
        }
    // The count passed to Write is in frames, not bytes.
    s->Write(bytes.data(), static_cast<gig::file_offset_t>(facts.Frames));
}

// Each dimension region plays its sample at its unity note, looped as the sample is.
void loop_dimension_regions(gig::Region* r, const std::vector<gig::Sample*>& samples)
{
    for (uint i = 0; i < r->DimensionRegions; ++i) {
        gig::DimensionRegion* d = r->pDimensionRegions[i];
        // Each dimension region's sample must already be one of `samples`, or k would be out of
        // range.
        const std::size_t k =
            static_cast<std::size_t>(std::find(samples.begin(), samples.end(), d->pSample) - samples.begin());
        const SampleFacts& facts = kSamples[k];
        d->UnityNote = static_cast<uint8_t>(facts.UnityNote);
        if (facts.LoopLength > 0) {
            DLS::sample_loop_t loop{};
            // Size is set to the structure's own size.
            loop.Size = sizeof loop;
            loop.LoopStart = static_cast<uint32_t>(facts.LoopStart);
            loop.LoopLength = static_cast<uint32_t>(facts.LoopLength);
            d->AddSampleLoop(&loop);
        }
    }
}

void add_dimension(gig::Region* r, gig::dimension_t type, int bits)
{
    gig::dimension_def_t def{};
    def.dimension = type;
    def.bits = static_cast<uint8_t>(bits);
    // zones is 2^bits, so the velocity dimension's 2 bits give 4 zones.
    def.zones = static_cast<uint8_t>(1 << bits);
    r->AddDimension(&def);
}

gig::Region* add_region(gig::Instrument* ins, int low, int high, gig::Sample* sample)
{
    gig::Region* r = ins->AddRegion();
    r->SetKeyRange(static_cast<uint16_t>(low), static_cast<uint16_t>(high));
    r->SetSample(sample);
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.gig\n", argv[0]);
        return 2;
    }
    try {
        gig::File file;
        file.pInfo->Name = "Tonekeeper test library";
        std::vector<gig::Sample*> samples;
        for (const SampleFacts& facts : kSamples) samples.push_back(add_sample(file, facts));

        gig::Instrument* grand = file.AddInstrument();
        grand->pInfo->Name = kGrandName;
        grand->MIDIBankFine = kGrandBank;
        grand->MIDIProgram = kGrandProgram;
        gig::Region* low = add_region(grand, kLowRegion.Low, kLowRegion.High, samples[kMono16]);
        add_dimension(low, gig::dimension_velocity, 2);
        // The sample and the attack are set on every dimension region that the new dimension
        // produced, before their loops are added.
        for (uint i = 0; i < low->DimensionRegions; ++i) {
            low->pDimensionRegions[i]->pSample = samples[kMono16];
            low->pDimensionRegions[i]->EG1Attack = kLowAttackSeconds;
        }
        loop_dimension_regions(low, samples);
        gig::Region* high = add_region(grand, kHighRegion.Low, kHighRegion.High, samples[kStereo16]);
        add_dimension(high, gig::dimension_samplechannel, 1);
        for (uint i = 0; i < high->DimensionRegions; ++i) high->pDimensionRegions[i]->pSample = samples[kStereo16];
        loop_dimension_regions(high, samples);

        gig::Instrument* strings = file.AddInstrument();
        strings->pInfo->Name = kStringsName;
        strings->MIDIBankFine = kStringsBank;
        strings->MIDIProgram = kStringsProgram;
        // Keys 24 and 25 select the keyboard dimension's zones: zone 0 plays Mono 24 and zone 1
        // plays Mono 16.
        strings->DimensionKeyRange.low = kKeyswitchLow;
        strings->DimensionKeyRange.high = kKeyswitchLow + 1;
        gig::Region* all = add_region(strings, 0, 127, samples[kMono24]);
        add_dimension(all, gig::dimension_keyboard, 1);
        all->pDimensionRegions[0]->pSample = samples[kMono24];
        all->pDimensionRegions[1]->pSample = samples[kMono16];
        loop_dimension_regions(all, samples);

        // libgig writes sample data only into a file that has already been saved, so the frames
        // follow Save.
        file.Save(argv[1]);
        for (std::size_t k = 0; k < samples.size(); ++k) write_frames(samples[k], static_cast<int>(k), kSamples[k]);
    } catch (const RIFF::Exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.Message.c_str());
        return 1;
    }
    return 0;
}
