#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

// Working lists of one conversion.
namespace tk::building {

// One playable (layer, region) of a converted preset; a stereo entry also
// plays its partner's region and sample.
struct ZoneListEntry {
    bool Used = true;
    bool Stereo = false;
    int Region = 0, PartnerRegion = 0;
    int Layer = 0, PartnerLayer = 0;
    int Sample = 0, PartnerSample = 0;
    int Preset = 0;  // staging index
    int Group = 0;   // 1-based position of the layer in the preset's layer list
    std::uint8_t KeyLow = 0, KeyHigh = 127, VelocityLow = 0, VelocityHigh = 127;

    bool same_ranges(const ZoneListEntry& other) const
    {
        return KeyLow == other.KeyLow && KeyHigh == other.KeyHigh && VelocityLow == other.VelocityLow &&
               VelocityHigh == other.VelocityHigh;
    }
};

struct SampleListEntry {
    bool Used = true;
    bool Stereo = false;
    int Sample = 0, PartnerSample = 0;
    int SampleInfoIndex = -1;
};

// A name as the engine keeps it: up to the first zero byte, at most `limit` characters.
inline std::string c_text(const std::string& text, std::size_t limit = std::string::npos)
{
    return text.substr(0, std::min(text.find('\0'), limit));
}

}  // namespace tk::building
