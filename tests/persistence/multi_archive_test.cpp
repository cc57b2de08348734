/*
 * Exercises writing a multi as a self-contained archive folder and reopening it. Each test loads a
 * multi text through the fixture's load, which clears the parts, parses the text into the document
 * plan and the engine, loads the planned files through the recording prompts and finishes the
 * load, in that order. write_multi_archive or archive_multi then copies each loaded instrument
 * into a .bank and .smpl pair beside a rewritten multi. The checks cover how banks and folders are
 * named, reopening from the original or a moved folder, the problems reported, and that a failed,
 * faulted or killed write leaves no archive folder behind.
 */
#include "persistence/multi_archive.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/engine_state.h"
#include "persistence/multi_commands.h"
#include "persistence/multi_document.h"
#include "persistence/multi_fixtures.h"
#include "persistence/multi_loading.h"
#include "persistence/multi_text_parser.h"
#include "platform/files/byte_source.h"
#include "platform/files/output_file.h"
#include "support/recording_prompts.h"

namespace tk {
namespace {

namespace fs = std::filesystem;
using test::part;

// Every test starts from the same scratch folder. It holds two fonts both called x.sf2, in
// subfolders a and b, so their archived bank names collide, and a short WAV.
class MultiArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "a");
        fs::create_directories(dir / "b");
        test::write_two_preset_font(dir / "a" / "x.sf2");
        test::write_one_preset_font(dir / "b" / "x.sf2");
        test::write_short_wav(dir / "tone.wav");
    }

    // Runs the four load steps in the order the loaders need. Parts are cleared first so nothing
    // from an earlier load survives. Then come parsing into the plan, file loading, which reports
    // missing files to prompts, and the finishing step. Used for the source engine and for freshly
    // opened ones alike.
    void load(EngineState& into, MultiDocument& doc, const std::string& text)
    {
        clear_all_parts(into);
        doc.Text = text;
        parse_multi(doc, into);
        load_planned_parts(doc, into, prompts, false);
        finish_multi_load(into);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // A bank part on preset 1 of a/x.sf2 with a part linked to it, b/x.sf2 (the
    // same base name), and a WAV file.
    void load_source_multi()
    {
        // Text parts are numbered from 1 while part() counts from 0, so PART2 is part(engine, 1).
        // It names no file and shares PART1's instrument through LinkedPart.
        load(engine, document,
             "*PART1 {\r\n*FilePath " + path("a/x.sf2") + "\r\n*PresetNr 1\r\n*PresetName Pad\r\n*BankMode\r\n}\r\n" +
                 "*PART2 {\r\n*PresetNr 1\r\n*LinkedPart 1 \r\n}\r\n" + "*PART3 {\r\n*FilePath " + path("b/x.sf2") +
                 "\r\n}\r\n" + "*PART4 {\r\n*FilePath " + path("tone.wav") + "\r\n}\r\n");
        // A failing ASSERT here ends only this helper; the calling test carries on with its own
        // checks.
        ASSERT_TRUE(part(engine, 0).Instrument && part(engine, 2).Instrument && part(engine, 3).Instrument);
        ASSERT_EQ(part(engine, 1).Instrument, part(engine, 0).Instrument);
    }

    test::AudioScratchDir dir{"multi_archive"};
    EngineState engine;
    MultiDocument document;
    test::RecordingPrompts prompts;
};

TEST_F(MultiArchive, OneBankPerInstrumentAndTheArchiveOpensFromItsFolder)
{
    load_source_multi();
    const ArchiveResult result = write_multi_archive(document, engine, path("Song.spf"), prompts);
    ASSERT_TRUE(result.Written) << result.Problem;
    EXPECT_EQ(result.Folder, path("Song"));
    EXPECT_EQ(result.MultiPath, path("Song/Song.spf"));
    // Three instruments, not four: PART2 reuses PART1's, and a/x.sf2, b/x.sf2 and tone.wav each
    // give one.
    EXPECT_EQ(result.Instruments, 3);
    std::vector<std::string> files;
    // directory_iterator order is unspecified, so the names are sorted before comparing. The
    // second x.sf2 becomes x(1) because a/x.sf2 already took x.
    for (const auto& entry : fs::directory_iterator(dir / "Song")) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Song.spf", "tone.bank", "tone.smpl", "x(1).bank", "x(1).smpl", "x.bank",
                                               "x.smpl"}));
    // The parts still name their sources.
    EXPECT_EQ(part(engine, 0).Instrument->FilePath, path("a/x.sf2"));
    // Archiving records the bank's place in ArchivePath while FilePath keeps the source; here
    // b/x.sf2 went to x(1).bank.
    EXPECT_EQ(part(engine, 2).Instrument->ArchivePath, path("Song/x(1).bank"));

    EngineState opened;
    MultiDocument openedDocument;
    // Reads at most 1 << 20 bytes (1 MiB) of the written multi and loads it into a separate
    // engine, so nothing is shared with the source.
    load(opened, openedDocument, platform::read_file_start(result.MultiPath, 1 << 20));
    // No missing-file prompt means every path in the archived multi resolved.
    EXPECT_TRUE(prompts.MissingFileCalls.empty());
    EXPECT_EQ(part(opened, 0).Instrument->FilePath, path("Song/x.bank"));
    EXPECT_EQ(part(opened, 0).Instrument->Presets.size(), 2u);  // the bank part keeps all presets
    EXPECT_EQ(part(opened, 0).PresetNr, 1);
    EXPECT_EQ(part(opened, 0).Instrument->BankMode, 1);
    EXPECT_EQ(part(opened, 1).Instrument, part(opened, 0).Instrument);
    EXPECT_EQ(part(opened, 1).PresetNr, 1);
    EXPECT_EQ(part(opened, 2).Instrument->FilePath, path("Song/x(1).bank"));
    EXPECT_EQ(part(opened, 3).Instrument->FilePath, path("Song/tone.bank"));
    // Part 1 is left out because it shares part 0's instrument.
    for (int p : {0, 2, 3}) EXPECT_FALSE(part(opened, p).Instrument->Samples.empty()) << p;
}

TEST_F(MultiArchive, TakenFolderNamesAreNumbered)
{
    load_source_multi();
    // Song and Song(1) are taken, so the archive must go to Song(2), and the existing Song stays
    // empty.
    fs::create_directories(dir / "Song");
    fs::create_directories(dir / "Song(1)");
    const ArchiveResult result = write_multi_archive(document, engine, path("Song.spf"), prompts);
    ASSERT_TRUE(result.Written) << result.Problem;
    EXPECT_EQ(result.MultiPath, path("Song(2)/Song.spf"));
    EXPECT_TRUE(fs::is_empty(dir / "Song"));
}

// A target that cannot be made is told with the system's reason, and no
// folder, complete or not, is left behind.
TEST_F(MultiArchive, UnwritableTargetLeavesNothing)
{
    load_source_multi();
    // A plain file named file makes file/Song impossible to create, which gives the Not a
    // directory reason.
    test::write_short_wav(dir / "file");
    const ArchiveResult result = write_multi_archive(document, engine, path("file/Song.spf"), prompts);
    EXPECT_FALSE(result.Written);
    EXPECT_EQ(result.Problem, "cannot create " + path("file/Song") + ": Not a directory");
    // A failed archive leaves ArchivePath unset on the source instruments.
    EXPECT_TRUE(part(engine, 0).Instrument->ArchivePath.empty());

    // archive_multi takes its target from prompts.SaveFile. A missing parent folder yields the No
    // such file or directory reason, shown as a single message.
    prompts.SaveFile = path("missing/Song.spf");
    const MultiCommandContext context{document, engine, prompts, nullptr, false};
    EXPECT_FALSE(archive_multi(context));
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0], "Tonekeeper: cannot create " + path("missing/Song") + ": No such file or directory");
    // Nothing named Song and no hidden entry may remain in the scratch folder.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path().filename() != "Song" && !entry.path().filename().string().starts_with("."))
            << entry.path();
}

TEST_F(MultiArchive, UnreadableSamplesAreToldNamingTheirInstrument)
{
    load_source_multi();
    // The font is deleted after loading, so its samples cannot be read while archiving.
    // archive_multi still returns true, and its single message says which source path fell short
    // and by how many samples.
    fs::remove(dir / "b" / "x.sf2");
    prompts.SaveFile = path("Song.spf");
    const MultiCommandContext context{document, engine, prompts, nullptr, false};
    EXPECT_TRUE(archive_multi(context));
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_NE(prompts.Messages[0].find("The archive " + path("Song") + " is incomplete:\r\n" + path("b/x.sf2") +
                                       ": 1 samples could not be read"),
              std::string::npos)
        << prompts.Messages[0];
}

TEST_F(MultiArchive, CancelledOrFailedArchiveKeepsTheCurrentMulti)
{
    load_source_multi();
    const MultiCommandContext context{document, engine, prompts, nullptr, false};
    // An empty answer stands for a cancelled save dialog and the missing folder for a failed
    // write. In both cases CurrentMultiPath must keep the path set before the call.
    for (const std::string& answer : {std::string(), path("missing/Song.spf")}) {
        engine.CurrentMultiPath = path("song.spf");
        prompts.SaveFile = answer;
        EXPECT_FALSE(archive_multi(context));
        EXPECT_EQ(engine.CurrentMultiPath, path("song.spf")) << answer;
    }
}

// Sorted names of every entry in a folder, hidden ones included, so two listings compare equal
// whatever the iteration order.
std::vector<std::string> folder_names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A full disk at any write of an archive leaves no folder, hidden or not, and is told
// naming the archive; a kill at any write leaves no archive, and the next archive clears
// the hidden folders the killed ones left.
TEST_F(MultiArchive, CutShortOrKilledAtAnyWriteLeavesNoArchive)
{
    load_source_multi();
    // Listing taken before any archive is written, to compare against after each failed or killed
    // write.
    const std::vector<std::string> before = folder_names(dir.path());
    int steps = 0;
    // The write hook is called at each write step and returns ENOSPC on the failing-th call, 0
    // otherwise. Raising failing from 1 fails each step in turn. The first run that succeeds has
    // failing one past the step count: success at failing 25 means 24 steps. The bound of 300
    // stops the loop if no run ever succeeds.
    for (int failing = 1; failing < 300; ++failing) {
        int step = 0;
        platform::set_write_fault([&](platform::WriteStep) { return ++step == failing ? ENOSPC : 0; });
        const ArchiveResult result = write_multi_archive(document, engine, path("Song.spf"), prompts);
        // Cleared right after the call so the hook reaches no later write in this test.
        platform::set_write_fault({});
        if (result.Written) {
            steps = failing - 1;
            break;
        }
        EXPECT_TRUE(result.Problem.starts_with("cannot write " + path("Song/"))) << result.Problem;
        EXPECT_TRUE(result.Problem.ends_with(": No space left on device")) << result.Problem;
        EXPECT_EQ(folder_names(dir.path()), before) << failing;
    }
    // More than 10 steps must have been faulted, showing the sweep reached many writes. The
    // completed archive is then removed before the kill rounds.
    ASSERT_GT(steps, 10);
    fs::remove_all(dir / "Song");

    // Each round forks a child that writes the archive and exits with status 9 at its killed-th
    // write step other than a rename, so no kill lands at a rename. _exit skips destructors and
    // cleanup, as a real kill would. Stepping by 3 (1, 4, 7, ...) keeps the number of forks down.
    // Once killed passes the last such step, the child completes and exits 0, which ends the loop.
    for (int killed = 1;; killed += 3) {
        const pid_t child = ::fork();
        if (child == 0) {
            int step = 0;
            platform::set_write_fault([&](platform::WriteStep kind) {
                if (kind != platform::WriteStep::Rename && ++step == killed) ::_exit(9);
                return 0;
            });
            write_multi_archive(document, engine, path("Song.spf"), prompts);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Status 0 means the child finished the archive; any other exit must be the injected 9.
        if (WEXITSTATUS(status) == 0) break;
        ASSERT_EQ(WEXITSTATUS(status), 9) << killed;
        // A killed write may leave hidden folders but never the visible Song folder.
        EXPECT_FALSE(fs::exists(dir / "Song")) << killed;
    }
    // The folder from the completing child is removed. A normal archive must then leave exactly
    // the old listing plus Song, so it cleared the hidden folders the killed children left.
    fs::remove_all(dir / "Song");
    ASSERT_TRUE(write_multi_archive(document, engine, path("Song.spf"), prompts).Written);
    std::vector<std::string> after = before;
    after.push_back("Song");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(folder_names(dir.path()), after);
}

// An instrument that loaded nothing gets no bank; its part keeps naming its file.
TEST_F(MultiArchive, PartsThatLoadedNothingGetNoBank)
{
    // A zero-byte .sf2, which loads no instrument.
    std::ofstream(dir / "empty.sf2").flush();
    load(engine, document,
         "*PART1 {\r\n*FilePath " + path("tone.wav") + "\r\n}\r\n*PART2 {\r\n*FilePath " + path("empty.sf2") +
             "\r\n}\r\n");
    // parts_not_loaded gives 0-based indices, so {1} is PART2, while both parts still count as
    // naming files.
    EXPECT_EQ(parts_not_loaded(document, engine), std::vector<int>{1});
    EXPECT_EQ(parts_naming_files(document), 2);
    const ArchiveResult result = write_multi_archive(document, engine, path("Song.spf"), prompts);
    ASSERT_TRUE(result.Written) << result.Problem;
    // Only the WAV's instrument is archived, yet the rewritten multi keeps the empty font's path
    // for PART2.
    EXPECT_EQ(result.Instruments, 1);
    EXPECT_EQ(folder_names(dir / "Song"), (std::vector<std::string>{"Song.spf", "tone.bank", "tone.smpl"}));
    EXPECT_NE(platform::read_file_start(result.MultiPath, 1 << 20).find(path("empty.sf2")), std::string::npos);
}

// Copied elsewhere, an archive opens from its new folder: its multi still names the old
// paths, and the banks are found beside it. Two presets of one font keep their names.
TEST_F(MultiArchive, MovedArchiveFindsItsBanksAndPartsKeepTheirPresetNames)
{
    // Two parts take different presets of one font without bank mode. Each is expected to be
    // archived under its preset name, Lead and Pad.
    load(engine, document,
         "*PART1 {\r\n*FilePath " + path("a/x.sf2") + "\r\n*PresetNr 0\r\n*PresetName Lead\r\n}\r\n" +
             "*PART2 {\r\n*FilePath " + path("a/x.sf2") + "\r\n*PresetNr 1\r\n*PresetName Pad\r\n}\r\n");
    const ArchiveResult result = write_multi_archive(document, engine, path("Song.spf"), prompts);
    ASSERT_TRUE(result.Written) << result.Problem;
    EXPECT_EQ(folder_names(dir / "Song"),
              (std::vector<std::string>{"Lead.bank", "Lead.smpl", "Pad.bank", "Pad.smpl", "Song.spf"}));
    fs::create_directories(dir / "elsewhere");
    // Moving the folder makes the paths inside its multi stale, so opening must find the banks
    // beside the multi.
    fs::rename(dir / "Song", dir / "elsewhere" / "Song");

    EngineState opened;
    MultiDocument openedDocument;
    MultiCommandContext context{openedDocument, opened, prompts, {}};
    // Opened through open_multi_file rather than the fixture's load.
    open_multi_file(context, path("elsewhere/Song/Song.spf"));
    EXPECT_TRUE(prompts.MissingFileCalls.empty());
    for (const auto& [p, name] : {std::pair{0, "Lead"}, std::pair{1, "Pad"}}) {
        ASSERT_NE(part(opened, p).Instrument, nullptr) << p;
        EXPECT_EQ(part(opened, p).Instrument->FilePath, path("elsewhere/Song/") + name + ".bank");
        ASSERT_EQ(part(opened, p).Instrument->Presets.size(), 1u);
        EXPECT_EQ(part(opened, p).Instrument->Presets[0].Name, name);
    }
    EXPECT_TRUE(openedDocument.MultiDir.empty());  // later loads do not search there
}

// A part whose file is gone says so, naming the preset as the multi writes it.
TEST_F(MultiArchive, MissingBankIsToldAsAMissingFileWithThePresetNameAsWritten)
{
    // The file does not exist, so one missing-file call is recorded.
    load(engine, document, "*PART1 {\r\n*FilePath /nowhere/Grand.bank\r\n*PresetName Yamaha Grand\r\n}\r\n");
    ASSERT_EQ(prompts.MissingFileCalls.size(), 1u);
    // Each call holds one row per part. Row 0 is PART1, and row 1, an empty part, is not marked
    // missing.
    const platform::MissingFileRow& row = prompts.MissingFileCalls[0][0];
    EXPECT_EQ(row.PresetName, "Yamaha Grand");
    EXPECT_TRUE(row.Unresolved);
    EXPECT_TRUE(row.FileMissing);
    EXPECT_FALSE(prompts.MissingFileCalls[0][1].FileMissing);
}

}  // namespace
}  // namespace tk
