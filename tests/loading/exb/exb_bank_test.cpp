/*
 * Checks the Emulator X bank reader and the preset lister on banks made by the fixture writer.
 * Each case turns a bank description into bytes and may patch one header field, at an offset
 * derived from the writer's layout. It then reads the bytes back through read_bank or
 * list_exb_presets and compares the records field by field.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loading/exb/exb_bank.h"
#include "loading/exb/exb_fixture_writer.h"
#include "loading/exb/exb_importer.h"
#include "platform/files/byte_source.h"

namespace tk {
namespace {

using test::exbw::Bytes;

exb::BankContents read(const Bytes& bytes, ImportReport& report)
{
    // Wraps the bytes and gives read_bank a scan budget sized from the bank, the same way the
    // importer does.
    const exb::Bank bank(bytes);
    std::int64_t budget = exb::scan_budget(bank.size());
    return exb::read_bank(bank, report, budget);
}

TEST(ExbBank, TableOfContentsGivesPresetsVoicesZonesLinksAndSampleLists)
{
    test::exbw::Bank b;
    // The name is written with two trailing spaces and is expected back without them.
    test::exbw::Preset pad{.Name = "Warm Pad  ", .Bank = 3, .Program = 17, .Transpose = -12, .Volume = -6.0f};
    // Only the first two of the 16 controller bytes are set; the other 14 stay 0.
    pad.Controllers = std::array<std::uint8_t, 16>{10, 20};
    pad.Voices.push_back({.Zones = {{}, {}, {}}});
    pad.Voices.push_back({.Linked = true, .LinkedPreset = 1});
    b.Presets.push_back(pad);
    b.Presets.push_back({.Name = "Empty"});
    b.Samples = {{.Id = 7, .Number = 12}, {.Id = 9, .Number = 1000}};

    ImportReport report;
    const exb::BankContents c = read(b.bytes(), report);
    EXPECT_TRUE(report.empty()) << report.lines("bank").front();
    ASSERT_EQ(c.Presets.size(), 2u);
    const exb::PresetRecord& p = c.Presets[0];
    EXPECT_EQ(p.Name, "Warm Pad");
    EXPECT_EQ(p.Bank, 3);
    EXPECT_EQ(p.Program, 17);
    EXPECT_EQ(p.Transpose, -12);
    EXPECT_FLOAT_EQ(p.Volume, -6.0f);
    EXPECT_EQ(p.Controllers[0], 10);
    EXPECT_EQ(p.Controllers[1], 20);
    EXPECT_EQ(p.Controllers[2], 0);
    ASSERT_EQ(p.Voices.size(), 2u);
    EXPECT_EQ(p.Voices[0].Zones.size(), 3u);
    EXPECT_FALSE(p.Voices[0].Linked);
    EXPECT_TRUE(p.Voices[1].Linked);
    EXPECT_EQ(p.Voices[1].LinkedPreset, 1);
    // The "Empty" preset has no E5IC chunk, so its controllers read as the unset marker rather
    // than as 0.
    EXPECT_EQ(c.Presets[1].Controllers[0], exb::kControllerUnset);
    ASSERT_EQ(c.Samples.size(), 2u);
    EXPECT_EQ(c.Samples[0].Id, 7);
    EXPECT_EQ(c.Samples[0].Number, 12);
    EXPECT_EQ(c.Samples[1].Number, 1000);
}

TEST(ExbBank, VoicesBeyondTheDeclaredCountAndZonesBeyondThreeHundredAreIgnored)
{
    test::exbw::Preset p{.Name = "Many"};
    test::exbw::Voice wide;
    wide.Zones.resize(310);
    p.Voices.push_back(wide);
    for (int i = 0; i < 30; ++i) p.Voices.push_back({});
    test::exbw::Bank b{{p}, {}};
    Bytes bytes = b.bytes();
    // The preset now declares one voice: 16 more are kept.
    const std::size_t presetAt = test::exbw::get_be(bytes, 12 + 8 + 8, 4);
    // From the chunk's start there are 8 bytes of chunk header, 2 of preset number and 8 of Phdr
    // header, and the voice count sits 132 bytes into the Phdr body: 150 in all.
    test::exbw::put_be_at(bytes, presetAt + 150, 1, 4);

    ImportReport report;
    const exb::BankContents c = read(bytes, report);
    ASSERT_EQ(c.Presets.size(), 1u);
    ASSERT_EQ(c.Presets[0].Voices.size(), 1u + exb::kSpareVoices);
    // The 310 zones written are cut to the per-voice zone limit.
    EXPECT_EQ(c.Presets[0].Voices[0].Zones.size(), exb::kMaxZonesPerVoice);
}

TEST(ExbBank, ListerGivesFileOrderOrBankAndProgramOrderWithDisplayText)
{
    test::exbw::Bank b;
    b.Presets.push_back({.Name = "First", .Bank = 1, .Program = 5});
    b.Presets.push_back({.Name = "Second", .Bank = 0, .Program = 3});
    const Bytes bytes = b.bytes();
    const platform::MemorySource file(bytes);

    // Without sorting, entries keep file order and Index is each preset's position in the file.
    const PresetList plain = list_exb_presets(file);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].Name, "First");
    EXPECT_EQ(plain[0].Bank, 1);
    EXPECT_EQ(plain[0].Program, 5);
    EXPECT_EQ(plain[1].Index, 1);

    const PresetList shown = list_exb_presets(file, true);
    ASSERT_EQ(shown.size(), 2u);
    // Bank 0, program 3 shows as "000:004": the program is shown one above its stored value, and
    // both numbers take three digits.
    EXPECT_EQ(preset_display_text(shown[0]), "000:004  Second");
    EXPECT_EQ(shown[0].Index, 1);
    EXPECT_EQ(preset_display_text(shown[1]), "001:006  First");

    // 100 bytes with no chunk structure give an empty list rather than an error.
    const Bytes junk(100, 'x');
    EXPECT_TRUE(list_exb_presets(platform::MemorySource(junk)).empty());
}

TEST(ExbBank, TheDisplaySortSwapsEachSmallerEntryForwardAtOnce)
{
    test::exbw::Bank b;
    for (auto [name, program] : {std::pair("A", 2), {"B", 1}, {"C", 1}, {"D", 0}})
        b.Presets.push_back({.Name = name, .Program = program});
    const Bytes bytes = b.bytes();
    std::string order;
    for (const PresetListEntry& e : list_exb_presets(platform::MemorySource(bytes), true)) order += e.Name;
    EXPECT_EQ(order, "DCBA");  // B and C, equal keys, changed places
}

}  // namespace
}  // namespace tk
