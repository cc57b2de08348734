/*
 * Checks two things: how plug-in outputs are summed onto device channels through a routing table,
 * and how float samples become device sample formats. mixed() builds plug-in outputs that each
 * hold a constant, runs mix_routed over four frames and reads one frame back, so each expected
 * value is a sum that names its sources.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/audio/sample_conversions.h"
#include "standalone/output_routing.h"

namespace tk {
namespace {

// Plug-in output i carries the constant i + 1, so every sum names its sources.
struct Outputs {
    explicit Outputs(int count, int frames)
        : data(static_cast<std::size_t>(count), std::vector<float>(static_cast<std::size_t>(frames)))
    {
        for (std::size_t i = 0; i < data.size(); ++i) {
            std::fill(data[i].begin(), data[i].end(), static_cast<float>(i + 1));
            pointers.push_back(data[i].data());
        }
    }
    std::vector<std::vector<float>> data;
    // Points into the inner vectors of data, which are sized once in the constructor and never
    // grow, so these pointers stay valid for the object's life.
    std::vector<const float*> pointers;
};

std::vector<float> mixed(const RoutingTable& table, int outputs, int channels)
{
    Outputs in(outputs, 4);
    // Device channels start at -9, so a channel that mix_routed left unwritten would read -9; the
    // expected zeros show that silent channels are cleared.
    std::vector<std::vector<float>> device(static_cast<std::size_t>(channels), std::vector<float>(4, -9.0f));
    std::vector<float*> pointers;
    for (auto& c : device) pointers.push_back(c.data());
    mix_routed(table, in.pointers.data(), outputs, pointers.data(), channels, 4);
    std::vector<float> first;
    // Only the last of the four frames is compared; every frame holds the same constant, so one
    // frame is enough.
    for (auto& c : device) first.push_back(c[3]);
    return first;
}

TEST(OutputRouting, DefaultFoldsFortyOutputsOntoTheFirstPair)
{
    // Evens 1 + 3 + ... + 39 = 400, odds 2 + 4 + ... + 40 = 420; the other channels stay silent.
    EXPECT_EQ(mixed(RoutingTable::stereo_fold(), 40, 4), (std::vector<float>{400, 420, 0, 0}));
}

TEST(OutputRouting, EntriesAddIntoTheirChannelAndMissingChannelsAreSkipped)
{
    RoutingTable table = RoutingTable::stereo_fold();
    table.Channel[0] = 2;   // output 0 (value 1) onto channel 2
    table.Channel[3] = 2;   // output 3 (value 4) too
    table.Channel[1] = 9;   // beyond the device: dropped
    table.Channel[39] = 3;  // beyond the plug-in's 4 outputs: never read
    // Channel 0 keeps output 2 (value 3), channel 1 loses both of its sources (output 1 is dropped
    // and output 3 is moved), and channel 2 gets 1 + 4 = 5.
    EXPECT_EQ(mixed(table, 4, 4), (std::vector<float>{3, 0, 5, 0}));
}

TEST(SampleConversions, SixteenBitStereoTruncatesAndLimits)
{
    const float left[] = {0.0f, 1.0f, -1.0f, 2.0f, 0.5f};
    const float right[] = {-0.00001f, -2.0f, 0.25f, 1.0e-7f, -0.5f};
    std::int16_t out[10];
    // Output is interleaved left, right for each frame: 2.0 and -2.0 are limited to 32767 and
    // -32768, while -0.00001 and 1e-7 truncate to 0.
    platform::stereo_to_s16(left, right, out, 5);
    const std::int16_t expected[] = {0, 0, 32767, -32768, -32768, 8191, 32767, 0, 16383, -16384};
    EXPECT_EQ(std::vector<std::int16_t>(out, out + 10), std::vector<std::int16_t>(expected, expected + 10));
}

TEST(SampleConversions, DeviceTypes)
{
    using T = platform::DeviceSampleType;
    struct Case {
        T type;
        bool bigEndian;
        float value;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {T::Int16, false, 0.5f, {0x00, 0x40}},
        {T::Int16, false, -1.5f, {0x00, 0x80}},
        {T::Int16, true, 0.5f, {0x40, 0x00}},
        {T::Int24, false, -0.5f, {0x00, 0x00, 0xC0}},
        {T::Int32, false, 1.0f, {0xFE, 0xFF, 0xFF, 0x7F}},
        {T::Int32, false, -1.0f, {0x00, 0x00, 0x00, 0x80}},
        {T::Int32In16, false, 0.5f, {0x00, 0x40, 0x00, 0x00}},
        {T::Int32In24, true, -1.0f, {0xFF, 0x80, 0x00, 0x00}},
        {T::Float32, false, 0.5f, {0x00, 0x00, 0x00, 0x3F}},
        {T::Float64, false, 0.5f, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out(8, 0xAA);
        platform::convert_samples(c.type, c.bigEndian, &c.value, out.data(), 1);
        // The buffer is prefilled with 0xAA and then cut to the expected length, so only the bytes
        // of one sample are compared.
        out.resize(c.bytes.size());
        EXPECT_EQ(out, c.bytes) << "type " << static_cast<int>(c.type) << " value " << c.value;
    }
}

}  // namespace
}  // namespace tk
