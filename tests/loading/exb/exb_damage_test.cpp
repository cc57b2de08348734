/*
 * Feeds the EXB importer damaged banks and checks that it either refuses them with one report line
 * or imports the parts that are whole. base_bank builds a two-preset bank with an envelope, a cord
 * and two sample list entries. Each case patches one size, offset or id, found either by fixed
 * layout offsets or by find. import_bytes then imports the bytes from memory and, when that
 * succeeds, also builds an instrument from the staged set, so building also meets the damaged
 * data.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "loading/building/instrument_builder.h"
#include "loading/exb/exb_bank.h"
#include "loading/exb/exb_fixture.h"
#include "loading/exb/exb_layers.h"

namespace tk {
namespace {

using test::exbw::Bytes;
using test::exbw::get_be;
using test::exbw::put_be_at;

const char* const kNoPool = "/nonexistent/Damaged.exb";

Bytes base_bank()
{
    test::exbw::Preset p{.Name = "Base"};
    // The second zone uses sample id 2, and the envelope and cord give the first voice E5Ev and
    // E5Cd chunks for the damage cases to hit.
    p.Voices.push_back({.Zones = {{}, {.SampleId = 2}}, .Envelopes = {{}}, .Cords = {{20, 56, 10}}});
    p.Voices.push_back({.Zones = {{}}});
    // The two sample list entries map id 1 to number 1 and id 2 to number 2.
    return test::exbw::Bank{{p, test::one_zone_preset("Other")}, {{1, 1}, {2, 2}}}.bytes();
}

// Where the first preset chunk is, from its table entry.
std::size_t preset_at(const Bytes& b) { return get_be(b, 20 + 8, 4); }

std::size_t find(const Bytes& b, const char* id, std::size_t from = 0)
{
    // Scans byte by byte for the first four-character id at or after from. A miss fails the test
    // and returns 0, an offset that is still inside the bytes.
    for (std::size_t i = from; i + 4 <= b.size(); ++i)
        if (std::equal(id, id + 4, b.begin() + static_cast<std::ptrdiff_t>(i))) return i;
    ADD_FAILURE() << id << " not found";
    return 0;
}

struct Outcome {
    bool Imported = false;
    ImportReport Report;
    StagingSet Set;
};

Outcome import_bytes(const Bytes& bytes, bool build = true)
{
    Outcome o;
    const platform::MemorySource file(bytes);
    o.Imported = import_exb(file, kNoPool, o.Set, o.Report);
    // The built instrument is never inspected; this step only checks that building from whatever
    // was imported completes.
    if (o.Imported && build) {
        Instrument instrument;
        instrument.FilePath = kNoPool;
        build_instrument(instrument, o.Set, 0, true);
    }
    return o;
}

TEST(ExbDamage, ABankCutAnywhereIsRefusedInOneLineOrLoadsWhatIsWhole)
{
    const Bytes whole = base_bank();
    // Every prefix is tried, from 0 bytes up to one short of the whole bank, so each field is cut
    // at every point once.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const Outcome o = import_bytes(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
        SCOPED_TRACE(n);
        if (!o.Imported) {
            ASSERT_TRUE(o.Report.refused());
            // A refusal must give exactly one line for the bank and leave no presets behind.
            ASSERT_EQ(o.Report.lines("bank").size(), 1u);
            ASSERT_EQ(o.Set.preset_count(), 0);
        } else {
            ASSERT_GE(o.Set.preset_count(), 1);
            // A partial load may not invent regions: the whole bank has four zones in all, two and
            // one in Base's voices and one in Other.
            ASSERT_LE(o.Set.Regions.size(), 4u);
        }
    }
}

TEST(ExbDamage, DamagedSizesAndOffsetsAreNotedAndTheRestLoads)
{
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        int presets;  // at least this many load; -1: refused
    };
    // Offsets follow the writer's layout. 16 is the table's length, and 24 and 28 are the first
    // entry's length and chunk offset. 20 + 2 * 78 + 8 is the offset in the third entry, the first
    // sample list. E5V1 + 4 is the voice's length, E5ZL - 4 the length of the zone LIST, E5Ev + 4
    // the envelope's length and Zhdr + 12 the zone's sample id.
    const std::vector<Case> cases = {
        {"table claims past the end", [](Bytes& b) { put_be_at(b, 16, 0xFFFFFF00u, 4); }, 2},
        {"table of zero bytes", [](Bytes& b) { put_be_at(b, 16, 0, 4); }, -1},
        {"preset past the end", [](Bytes& b) { put_be_at(b, 28, 0x7FFFFFF0u, 4); }, 2},
        {"preset length past the end", [](Bytes& b) { put_be_at(b, 24, 0xFFFFFFF0u, 4); }, 2},
        {"sample list past the end", [](Bytes& b) { put_be_at(b, 20 + 2 * 78 + 8, 0xFFFFFFF0u, 4); }, 2},
        {"voice count beyond the data", [](Bytes& b) { put_be_at(b, preset_at(b) + 150, 0xFFFFFFFFu, 4); }, 2},
        {"zero-sized voice", [](Bytes& b) { put_be_at(b, find(b, "E5V1") + 4, 0, 4); }, 2},
        {"voice past the end", [](Bytes& b) { put_be_at(b, find(b, "E5V1") + 4, 0xFFFFFFF0u, 4); }, 2},
        {"zone list past the end", [](Bytes& b) { put_be_at(b, find(b, "E5ZL") - 4, 0xFFFFFFF0u, 4); }, 2},
        {"envelope cut", [](Bytes& b) { put_be_at(b, find(b, "E5Ev") + 4, 0xFFFFFFF0u, 4); }, 2},
        {"zone on a sample id nobody has", [](Bytes& b) { put_be_at(b, find(b, "Zhdr") + 12, 0xBEEF, 2); }, 2},
        {"link to itself",
         [](Bytes& b) {
             // The first E5Oc belongs to Base's first voice. Bytes 12 and 16 are its link flag and
             // linked preset, here pointed at preset 0, its own preset.
             const std::size_t oc = find(b, "E5Oc");
             b[oc + 12] = 1;
             put_be_at(b, oc + 16, 0, 2);
         },
         2},
        {"no table at all", [](Bytes& b) { std::copy_n("XXXX", 4, b.begin() + 12); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = base_bank();
        c.damage(b);
        const Outcome o = import_bytes(b);
        if (c.presets < 0) {
            EXPECT_FALSE(o.Imported);
            EXPECT_EQ(o.Report.lines("bank").size(), 1u);
        } else if (c.presets > 0) {
            EXPECT_TRUE(o.Imported);
            EXPECT_GE(o.Set.preset_count(), c.presets);
        }
    }
}

TEST(ExbDamage, ChunksReusedOverAndOverAreCutAtTheBudgets)
{
    // Hundreds of table entries pointing at one preset of many voices, each voice linking
    // that same preset: without budgets the zones made would grow with the square of the entries.
    test::exbw::Preset p{.Name = "Loop"};
    // Each of the 40 linking voices points back at preset 0, the preset that holds it.
    for (int i = 0; i < 40; ++i) p.Voices.push_back({.Zones = {{}}, .Linked = true, .LinkedPreset = 0});
    p.Voices.push_back({.Zones = {{}, {}, {}}});
    Bytes b = test::exbw::Bank{{p}, {{1, 1}}}.bytes();
    // The first table entry, 78 bytes: its id, its length and the 70-byte entry that begins with
    // the offset.
    const Bytes entry(b.begin() + 20, b.begin() + 20 + 78);
    Bytes toc;
    for (int i = 0; i < 600; ++i) toc.insert(toc.end(), entry.begin(), entry.end());
    const std::size_t first = preset_at(b);
    b.insert(b.begin() + 20, toc.begin(), toc.end());
    // Every entry still points at the preset, now further on.
    for (std::size_t at = 20; at < 20 + 601 * 78; at += 78) put_be_at(b, at + 8, first + toc.size(), 4);
    // The TOC2 length grows by the same amount, so the reader sees all 601 entries.
    put_be_at(b, 16, get_be(b, 16, 4) + toc.size(), 4);

    // Building is skipped: the test measures only what the importer stages.
    const Outcome o = import_bytes(b, false);
    ASSERT_TRUE(o.Imported);
    EXPECT_EQ(o.Set.preset_count(), 601);
    // All 601 presets name the same chunk, yet the regions stay within the budget computed from
    // the file size, and cutting them leaves notes.
    EXPECT_LE(static_cast<std::int64_t>(o.Set.Regions.size()), exb::region_budget(static_cast<std::int64_t>(b.size())));
    EXPECT_GT(o.Report.note_count(), 0);
}

}  // namespace
}  // namespace tk
