/*
 * Saves and restores the plug-in's whole state as a text chunk through effGetChunk and
 * effSetChunk. Each test first writes a short looped WAV into its own scratch folder. A chunk
 * round-trips from one instance to a second, which must give back the same text and render the
 * same samples. Other tests check how much of a buffer is read, that unreadable bytes reset to the
 * empty state, and that both process entries agree. The last suite checks where a missing file
 * after restore is offered, through a prompts object owned by the plug-in.
 */
#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "loading/audio/audio_fixture_writer.h"
#include "plugin_rig.h"
#include "support/recording_prompts.h"

namespace tk {
namespace {

using test::PluginRig;

// A looped 16-bit tone, so held notes keep sounding.
void write_tone(const std::filesystem::path& path)
{
    using namespace test;
    // 22050 frames at 44100 Hz is half a second; the loop from frame 100 to the last frame keeps a
    // held note sounding past that.
    const int frames = 22050;
    Bytes data =
        pcm16_le(frames, 1, [](int f, int) { return 0.5 * std::sin(f * 2.0 * std::numbers::pi * 441.0 / 44100.0); });
    write_file(path, AudioFileBytes::wav()
                         .chunk("fmt ", wav_fmt(1, 1, 44100, 16))
                         .chunk("smpl", wav_smpl(1, 100, frames - 1))
                         .chunk("data", data)
                         .finish());
}

class PluginStateChunk : public ::testing::Test {
protected:
    // The file is rewritten for every test, before any chunk points at it.
    PluginStateChunk() { write_tone(dir / "tone.wav"); }

    // Part 1 plays the tone; part 2 is linked to it on channel 3, an octave up and panned.
    std::string multi_text() const
    {
        // Lines end in \r\n and fields are tab-indented "*Key value" lines inside braces, the same
        // format the saved chunk uses.
        return "*GLOBAL {\r\n\t*MasterLevel -3.00\r\n\t*PolyphonyLimiter 32\r\n}\r\n"
               "*PART1 {\r\n\t*FilePath " +
               (dir / "tone.wav").string() +
               "\r\n\t*VolGain -2.0 dB\r\n}\r\n"
               "*PART2 {\r\n\t*LinkedPart 1 \r\n\t*MidiChannel 3\r\n\t*Transp +12\r\n\t*Panning 40.0 %\r\n}\r\n";
    }

    static std::vector<std::vector<float>> play(PluginRig& rig, bool accumulatingEntry = false)
    {
        // Note 60 on channel 1 at frame 0 and note 64 on channel 3 (0x92) at frame 100, the
        // channel part 2 listens on.
        rig.midi(0, 0x90, 60, 100);
        rig.midi(100, 0x92, 64, 90);
        // true renders through the accumulating process entry instead of processReplacing.
        return rig.render(4096, accumulatingEntry);
    }

    test::AudioScratchDir dir{"plugin_chunk"};
};

double energy(const std::vector<float>& signal)
{
    // Sum of squares in double, so long buffers do not lose precision.
    double sum = 0;
    for (float v : signal) sum += static_cast<double>(v) * static_cast<double>(v);
    return sum;
}

TEST_F(PluginStateChunk, FreshInstanceGivesTheEmptyMulti)
{
    PluginRig rig;
    std::string text = rig.get_chunk();
    // rfind(..., 0) == 0 is a starts-with test.
    EXPECT_EQ(text.rfind("*GLOBAL {\r\n\t*Version 645\r\n", 0), 0u);
    for (int p = 1; p <= 16; ++p)
        EXPECT_NE(text.find("*PART" + std::to_string(p) + " {\r\n}\r\n"), std::string::npos) << p;
    // The text ends with a blank line after the last brace and holds no NUL byte.
    EXPECT_EQ(text.substr(text.size() - 5), "}\r\n\r\n");
    EXPECT_EQ(text.find('\0'), std::string::npos);
}

TEST_F(PluginStateChunk, SecondInstanceReproducesTextAndAudio)
{
    PluginRig first;
    std::string multi = multi_text();
    // set_chunk returns the number of bytes consumed, here the whole text.
    EXPECT_EQ(first.set_chunk(multi), static_cast<vst::VstIntPtr>(multi.size()));
    std::string saved = first.get_chunk();
    EXPECT_NE(saved.find("\t*FilePath " + (dir / "tone.wav").string() + "\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\t*LinkedPart 1 \r\n"), std::string::npos);

    PluginRig second;
    second.set_chunk(saved);
    // Restoring and then saving again gives the identical text.
    EXPECT_EQ(second.get_chunk(), saved);

    auto a = play(first);
    auto b = play(second);
    EXPECT_GT(energy(a[0]), 1.0);
    // Channel 1 must carry over 1% more energy than channel 0.
    EXPECT_GT(energy(a[1]), energy(a[0]) * 1.01);  // the linked part is panned right
    // The samples must match exactly, not within a tolerance.
    EXPECT_EQ(a, b);
}

TEST_F(PluginStateChunk, ReadsExactlyTheGivenSizeOrUpToAZero)
{
    PluginRig rig;
    std::string multi = multi_text();
    std::string buffer = multi + "*PART3 {\r\n\t*Mute\r\n}\r\n";
    // The size given stops reading at the end of the multi, so the extra muted part 3 after it is
    // never read.
    EXPECT_EQ(rig.call(vst::effSetChunk, 0, static_cast<vst::VstIntPtr>(multi.size()), buffer.data()),
              static_cast<vst::VstIntPtr>(multi.size()));
    std::string saved = rig.get_chunk();
    EXPECT_EQ(saved.find("\t*Mute"), std::string::npos);

    std::string zeroed = multi;
    // A NUL before *PART2 ends reading there: part 1 keeps its file and part 2 loses its link.
    zeroed[zeroed.find("*PART2")] = '\0';
    rig.set_chunk(zeroed);
    EXPECT_EQ(rig.get_chunk().find("\t*LinkedPart"), std::string::npos);
    EXPECT_NE(rig.get_chunk().find("\t*FilePath"), std::string::npos);
}

TEST_F(PluginStateChunk, ForeignChunkGivesTheEmptyMulti)
{
    PluginRig rig;
    // An empty text consumes 0 bytes and leaves the empty state.
    EXPECT_EQ(rig.set_chunk(""), 0);
    std::string empty = rig.get_chunk();
    EXPECT_NE(empty.find("\t*HQResampling 0\r\n"), std::string::npos);
    EXPECT_NE(empty.find("}\r\n*PART1 {\r\n}\r\n*PART2 {"), std::string::npos);
    rig.set_chunk(multi_text());
    // Unreadable bytes still count as consumed (21, the text's length) but reset to the empty
    // multi, dropping the multi loaded just before.
    EXPECT_EQ(rig.set_chunk("\x01\x02 not a multi at all"), 21);
    EXPECT_EQ(rig.get_chunk(), empty);
    // A null buffer reads nothing and returns 0.
    EXPECT_EQ(rig.call(vst::effSetChunk, 0, 4, nullptr), 0);
}

TEST_F(PluginStateChunk, ProcessEqualsProcessReplacing)
{
    // Index 0 renders through processReplacing and 1 through process, each with a fresh rig and a
    // block of 256 frames.
    std::vector<std::vector<float>> outputs[2];
    for (int entry = 0; entry < 2; ++entry) {
        PluginRig rig(256);
        rig.set_chunk(multi_text());
        outputs[entry] = play(rig, entry == 1);
    }
    EXPECT_GT(energy(outputs[0][0]), 1.0);
    EXPECT_EQ(outputs[0], outputs[1]);
}

// A host restores a multi whose part 1 file is gone, with or without a dialog on screen;
// the user picks the file where the missing-files dialog comes.
struct RestoreCase {
    const char* Name;
    bool DialogsAtRestore;
    bool FilesBackBeforeOpen;  // a second restore, with every file there, comes first
    // How many missing-file dialogs appear during the restore, and how many at the later offer.
    int DialogsDuringRestore, DialogsAtOpen;
};

class MissingFilesAfterRestore : public PluginStateChunk, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(MissingFilesAfterRestore, AreOfferedOnceWhereTheUserCanSeeThem)
{
    const RestoreCase& c = GetParam();
    PluginRig rig;
    auto& plugin = *static_cast<PluginInstance*>(rig.effect->object);
    // The reference stays usable after ownership moves, because the plug-in keeps the object
    // alive.
    auto owned = std::make_unique<test::RecordingPrompts>();
    test::RecordingPrompts& prompts = *owned;
    plugin.set_prompts(std::move(owned));

    // false stands for no editor on screen, so the restore has nowhere to show a dialog.
    prompts.ShowsDialogs = c.DialogsAtRestore;
    // Row 0 resolves to the tone file, the user's pick.
    prompts.Relocations = {{0, (dir / "tone.wav").string()}};
    // Points part 1 at a file that does not exist.
    rig.set_chunk("*PART1 {\r\n\t*FilePath " + (dir / "gone.wav").string() + "\r\n\t*PresetName tone\r\n}\r\n");
    EXPECT_EQ(static_cast<int>(prompts.MissingFileCalls.size()), c.DialogsDuringRestore);
    EXPECT_FALSE(plugin.offer_missing_files_after_restore()) << "nothing can be shown yet, or it was";
    // A later restore in which every file is found clears the pending offer.
    if (c.FilesBackBeforeOpen) rig.set_chunk(multi_text());

    prompts.ShowsDialogs = true;  // an editor opens
    prompts.Relocations = {{0, (dir / "tone.wav").string()}};
    // True only when a dialog was shown and the picked file was loaded.
    const bool loaded = plugin.offer_missing_files_after_restore();
    EXPECT_EQ(static_cast<int>(prompts.MissingFileCalls.size()), c.DialogsDuringRestore + c.DialogsAtOpen);
    EXPECT_EQ(loaded, c.DialogsAtOpen == 1);
    if (c.DialogsAtOpen == 1) {
        const auto& rows = prompts.MissingFileCalls.back();
        EXPECT_TRUE(rows[0].Unresolved);
        EXPECT_EQ(rows[0].FilePath, (dir / "gone.wav").string());
    }
    EXPECT_GT(energy(play(rig)[0]), 1.0) << "part 1 plays the file picked, or the one restored";
    // A second call shows nothing and adds no dialog.
    EXPECT_FALSE(plugin.offer_missing_files_after_restore()) << "offered once";
    EXPECT_EQ(static_cast<int>(prompts.MissingFileCalls.size()), c.DialogsDuringRestore + c.DialogsAtOpen);
}

// No editor at restore: 0 dialogs, then 1 at open. Editor at restore: 1, then 0. A later full
// restore: none at all.
const RestoreCase kRestoreCases[] = {
    {"NoEditorOpenAtRestore", false, false, 0, 1},
    {"EditorOpenAtRestore", true, false, 1, 0},
    {"ALaterRestoreFindsEverything", false, true, 0, 0},
};

// Names each instance after its case, so results read as host situations.
std::string restore_case_name(const ::testing::TestParamInfo<RestoreCase>& c) { return c.param.Name; }

INSTANTIATE_TEST_SUITE_P(Hosts, MissingFilesAfterRestore, ::testing::ValuesIn(kRestoreCases), restore_case_name);

}  // namespace
}  // namespace tk
