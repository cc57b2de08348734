/*
 * Tests saving and restoring the engine as a host state chunk. get_state_chunk gives the current
 * multi text, and restore_state_chunk rebuilds parts from such text. The fixture shares one
 * document, one scratch folder and recording prompts across each test's calls, and chunk() turns
 * the returned pointer and size into a string for comparison. The tests cover a fresh engine, a
 * full round trip, byte limits and zero bytes, and foreign data.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/engine_state.h"
#include "persistence/multi_document.h"
#include "persistence/multi_fixtures.h"
#include "persistence/multi_text_writer.h"
#include "persistence/state_chunk.h"
#include "support/recording_prompts.h"

namespace tk {
namespace {

using test::part;

class StateChunk : public ::testing::Test {
protected:
    test::AudioScratchDir dir{"state_chunk"};
    EngineState engine;
    MultiDocument document;
    test::RecordingPrompts prompts;

    // Copies exactly size bytes from the returned pointer. The chunk is compared as bytes, with no
    // reliance on a terminating zero.
    std::string chunk(const EngineState& from)
    {
        const char* data = nullptr;
        std::size_t size = get_state_chunk(document, from, data);
        return std::string(data, size);
    }
};

TEST_F(StateChunk, FreshEngineGivesTheEmptyMultiWithoutATerminator)
{
    std::string bytes = chunk(engine);
    MultiDocument reference;
    write_multi(reference, engine, false);
    // A fresh engine's chunk is the same text write_multi gives with false. Its last bytes are the
    // closing brace and a blank line, with no zero byte counted in the size.
    EXPECT_EQ(bytes, reference.Text);
    EXPECT_TRUE(bytes.ends_with("}\r\n\r\n"));
}

TEST_F(StateChunk, RestoringAChunkReproducesTheSetup)
{
    test::write_two_preset_font(dir / "bank.sf2");
    const std::string text = "*GLOBAL\r\n*MasterLevel -3\r\n*PART1\r\n*FilePath " + (dir / "bank.sf2").string() +
                             "\r\n*PresetNr 1\r\n*PresetName Pad\r\n*Transp +3\r\n*PART2\r\n*LinkedPart 1\r\n*Mute\r\n";
    // *LinkedPart 1 makes part 2 share part 1's instrument, and *Mute marks part 2 silenced. Both
    // are checked after the second restore.
    restore_state_chunk(document, engine, text.data(), text.size(), prompts, false);
    const std::string first = chunk(engine);

    EngineState second;
    second.CurrentMultiPath = "/some/song.spf";
    // Restoring the first chunk into another engine must give the same chunk again. It also clears
    // that engine's CurrentMultiPath and leaves neither Busy flag set.
    restore_state_chunk(document, second, first.data(), first.size(), prompts, false);
    EXPECT_EQ(chunk(second), first);
    EXPECT_TRUE(second.CurrentMultiPath.empty());
    EXPECT_EQ(part(second, 0).Transp, 3);
    ASSERT_NE(part(second, 0).Instrument, nullptr);
    EXPECT_EQ(part(second, 0).Instrument->Presets.at(0).Name, "Pad");
    EXPECT_EQ(part(second, 1).Instrument, part(second, 0).Instrument);
    EXPECT_EQ(second.PartSilenced[1], 1);
    EXPECT_EQ(document.Busy, 0);
    EXPECT_EQ(second.Busy, 0);
}

TEST_F(StateChunk, ReadsExactlyTheGivenBytesOrUpToAZero)
{
    const std::string text = "*PART1\r\n*Tune +12\r\n*PART2\r\n*Tune +5";
    // Cutting the last byte leaves "*Tune +" with no digit, so part 2 keeps tune 0. Bytes past the
    // given size are never read.
    restore_state_chunk(document, engine, text.data(), text.size() - 1, prompts, false);  // "+" without its digit
    EXPECT_EQ(part(engine, 0).Tune, 12);
    EXPECT_EQ(part(engine, 1).Tune, 0);

    // The zero byte ends the text early, so the *PART2 lines after it are ignored and part 2 stays
    // at 0.
    const std::string zero = std::string("*PART1\r\n*Tune +7\r\n") + '\0' + "*PART2\r\n*Tune +9\r\n";
    restore_state_chunk(document, engine, zero.data(), zero.size(), prompts, false);
    EXPECT_EQ(part(engine, 0).Tune, 7);
    EXPECT_EQ(part(engine, 1).Tune, 0);
}

TEST_F(StateChunk, ForeignChunkGivesAnEmptyMultiAndDropsTheOldParts)
{
    test::write_one_preset_font(dir / "a.sf2");
    const std::string text = "*PART1\r\n*FilePath " + (dir / "a.sf2").string() + "\r\n*Solo\r\n";
    restore_state_chunk(document, engine, text.data(), text.size(), prompts, false);
    ASSERT_NE(part(engine, 0).Instrument, nullptr);

    const std::string foreign = "\x01\x02garbage{}\xff";
    // Data that is not multi text still resets the engine. The previous instrument is dropped, its
    // pool slot freed and Solo cleared, leaving the same chunk as a fresh engine.
    restore_state_chunk(document, engine, foreign.data(), foreign.size(), prompts, false);
    EXPECT_EQ(part(engine, 0).Instrument, nullptr);
    EXPECT_EQ(part(engine, 0).Solo, 0);
    EXPECT_TRUE(engine.InstrumentPool[0].is_free());
    MultiDocument reference;
    write_multi(reference, engine, false);
    EXPECT_EQ(chunk(engine), reference.Text);
}

}  // namespace
}  // namespace tk
