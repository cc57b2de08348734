#pragma once

#include <cstdint>
#include <vector>

#include "engine/records.h"
#include "loading/building/staging.h"

namespace tk::platform {
class UserPrompts;
}

namespace tk {

// A share of the 0..1000 progress display.
struct ProgressBand {
    int From = 0;
    int To = 1000;
};

// Where a load reports its progress: three consecutive bands, the last one
// filled by the caller while it reads the sample frames.
class LoadProgress {
public:
    explicit LoadProgress(platform::UserPrompts* prompts = nullptr) : prompts_(prompts) {}

    // The editor's limits: building is quick, reading the frames is most of a load.
    ProgressBand ZoneList{0, 250};  // zone list and stereo pairing
    ProgressBand Presets{250, 500};
    ProgressBand SampleReading{500, 1000};

    // Reports `done` of `total` steps inside `band`; repeated values are not sent.
    void report(const ProgressBand& band, long long done, long long total);

private:
    platform::UserPrompts* prompts_;
    int last_ = -1;
};

// What a built sample came from; one per `Instrument::Samples` entry, in the same order.
struct SampleOrigin {
    int StagingIndex = -1;
    int PartnerIndex = -1;  // the right half of a merged stereo pair, else StagingIndex
    // Giga files: what decoding a compressed sample needs.
    std::uint8_t Compressed = 0;
    std::int32_t FramesPerBlock = 0;
    std::uint8_t CompressionParam = 0;
    std::int32_t DataOffset = 0;
    std::int32_t DataLength = 0;
    // A compressed stream (FLAC, Ogg) at DataOffset, DataLength of the
    // sample's file; a merged stereo pair has its right half's stream too.
    std::uint8_t Encoded = 0;
    std::int32_t PartnerDataOffset = 0;
    std::int32_t PartnerDataLength = 0;
};

// Converts the staging result of an importer into `instrument`'s presets and
// samples (replacing them; the file path is kept and used for samples without
// a file of their own). `presetIndex` is 0-based; all presets are built when
// `allPresets` is set or the index is out of range. Marks the used and paired
// records of `staging`. The sample frames are not read.
std::vector<SampleOrigin> build_instrument(Instrument& instrument, StagingSet& staging, int presetIndex,
                                           bool allPresets, LoadProgress* progress = nullptr);

}  // namespace tk
