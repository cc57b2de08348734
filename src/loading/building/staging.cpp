/*
 * Writes and reads the index lists that link presets to layers and layers to regions, and numbers
 * presets from 1. add_layer and add_region append a fixed-width lowercase hex entry and a space;
 * list_indexes reads such strings back, four digits per layer entry and eight per region entry.
 */
#include "loading/building/staging.h"

#include <cstdio>
#include <utility>

namespace tk {

namespace {

// Entries are `digits` hexadecimal digits and one separator; the separator of
// the last entry may be missing.
template <class Index>
std::vector<Index> list_indexes(const std::string& list, std::size_t digits)
{
    std::vector<Index> indexes;
    const std::size_t stride = digits + 1;
    indexes.reserve(list.size() / stride + 1);
    // With 4 digits, "0001 002a" gives entries at 0 and 5, so {1, 42}; a trailing fragment shorter
    // than `digits` is never read.
    for (std::size_t at = 0; at + digits <= list.size(); at += stride) {
        Index value = 0;
        bool valid = true;
        for (std::size_t i = 0; i < digits && valid; ++i) {
            char c = list[at + i];
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            valid = digit >= 0;
            value = value * 16 + digit;
        }
        if (valid) indexes.push_back(value);
    }
    return indexes;
}

void append_hex(std::string& list, unsigned value, int digits)
{
    char entry[16];
    std::snprintf(entry, sizeof entry, "%0*x ", digits, value);
    list += entry;
}

}  // namespace

// Masking to 16 bits keeps the entry at four digits: 42 becomes "002a ".
void StagingPreset::add_layer(int layerIndex) { append_hex(LayerList, static_cast<unsigned>(layerIndex) & 0xFFFFu, 4); }

void StagingLayer::add_region(int regionIndex) { append_hex(RegionList, static_cast<unsigned>(regionIndex), 8); }

int StagingSet::add_preset(StagingPreset preset)
{
    // If Presets was emptied, record 0 is put back so the first added preset still gets index 1.
    if (Presets.empty()) Presets.emplace_back();  // record 0 stays unused
    Presets.push_back(std::move(preset));
    return static_cast<int>(Presets.size()) - 1;
}

std::vector<int> layer_list_indexes(const std::string& list) { return list_indexes<int>(list, 4); }

std::vector<long long> region_list_indexes(const std::string& list) { return list_indexes<long long>(list, 8); }

}  // namespace tk
