// A real full disk (a small tmpfs of the test's own) under every writer of files the user
// keeps: what was there stays byte for byte, nothing half-written appears, and the user
// is told the system's reason.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <string>

#include "command_run.h"
#include "engine/engine_state.h"
#include "loading/audio/audio_fixture_writer.h"
#include "persistence/multi_commands.h"
#include "persistence/multi_document.h"
#include "platform/files/byte_source.h"
#include "render_test_song.h"
#include "support/recording_prompts.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

// The strerror text for ENOSPC; each writer must pass the system's wording through to the user.
constexpr const char* kNoSpace = "No space left on device";

// Every file under `folder` with its bytes, the filler left out.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // The filler is skipped because its size depends on how far fill() got before the disk ran
        // out.
        if (name == "filler") continue;
        // The 16 MiB limit is far above the 1 MiB disk, so each file is read whole; folders count
        // as "<folder>", so an extra empty folder also changes the snapshot.
        files[name] = entry.is_directory() ? "<folder>" : platform::read_file_start(entry.path().string(), 1 << 24);
    }
    return files;
}

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(disk);
        // A 1 MiB tmpfs of this test's own. Mounting needs root, and GTEST_SKIP in SetUp skips the
        // test instead of failing it.
        if (::mount("tonekeeper-full-disk", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") != 0)
            GTEST_SKIP() << "no tmpfs could be mounted here (" << std::strerror(errno)
                         << "); the full-disk test needs root, as in CI";
        // Lets TearDown unmount only what SetUp mounted.
        mounted = true;
        write_inputs();
        write_old_outputs();
        fill();
    }
    void TearDown() override
    {
        // MNT_DETACH unmounts lazily, so the unmount succeeds even while a file on it is still
        // open.
        if (mounted) ::umount2(disk.c_str(), MNT_DETACH);
    }

    // A second of looped tone for every key, a song for it and a multi of it, off the disk.
    void write_inputs()
    {
        using namespace test;
        // 44100 frames at 44100 Hz is one second; the inputs go under `dir`, off the small disk,
        // so they stay readable once it is full.
        const int frames = 44100;
        write_file(dir / "tone.wav",
                   AudioFileBytes::wav()
                       .chunk("fmt ", wav_fmt(1, 1, 44100, 16))
                       .chunk("smpl", wav_smpl(1, 100, frames - 1))
                       .chunk("data", pcm16_le(frames, 1,
                                               [](int f, int) {
                                                   // A 441 Hz sine at half amplitude: exactly 100
                                                   // samples per period at 44100 Hz.
                                                   return 0.5 * std::sin(f * 2.0 * std::numbers::pi * 441.0 / 44100.0);
                                               }))
                       .finish());
        write_bytes(dir / "song.mid", short_general_midi_song());
        // A multi whose one part names the tone by absolute path, with CRLF line ends.
        std::ofstream(dir / "song.spf", std::ios::binary) << "*PART1 {\r\n\t*FilePath " << (dir / "tone.wav").string()
                                                          << "\r\n}\r\n";
    }

    // What an earlier, successful run left on the disk.
    void write_old_outputs()
    {
        // The old outputs are written before the disk is filled so that they fit; each later
        // writer targets one of these paths.
        ASSERT_EQ(test::tonekeeper({"convert", (dir / "tone.wav").string(), (disk / "tone.bank").string()}).Status, 0);
        ASSERT_EQ(test::tonekeeper({"archive", (dir / "song.spf").string(), (disk / "song").string()}).Status, 0);
        // A different multi at the path SaveMulti writes to, so an overwrite would show in the
        // snapshot.
        std::ofstream(disk / "song.spf", std::ios::binary) << "*PART1 {\r\n\t*Tune +3\r\n}\r\n";
        // Not a real WAV: only its bytes matter, as a file the failing render must leave
        // untouched.
        std::ofstream(disk / "song.wav", std::ios::binary) << "RIFF an older render";
    }

    void fill()
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(1 << 16, 'x');
        // Writes 64 KiB blocks until a write or flush fails, which is when the tmpfs has no room
        // left.
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {}
    }

    test::AudioScratchDir dir{"full_disk"};
    fs::path disk = dir / "disk";
    bool mounted = false;
};

struct Writer {
    const char* Name;
    // Writes onto the full disk; what the user was told.
    std::function<std::string(const fs::path& dir, const fs::path& disk)> Write;
};

// The command must fail; its standard error is what the user was told.
std::string failed_command(const std::vector<std::string>& args)
{
    const test::CommandRun run = test::tonekeeper(args);
    EXPECT_NE(run.Status, 0) << args[0];
    return run.Err;
}

// One entry per writer; each writes over a file that write_old_outputs left on the disk.
const Writer kWriters[] = {
    {"RenderWav",
     [](const fs::path& dir, const fs::path& disk) {
         return failed_command({"render", "--instrument", (dir / "tone.wav").string(), (dir / "song.mid").string(), "-o",
                                (disk / "song.wav").string()});
     }},
    {"ConvertBank",
     [](const fs::path& dir, const fs::path& disk) {
         return failed_command({"convert", (dir / "tone.wav").string(), (disk / "tone.bank").string()});
     }},
    {"ArchiveFolder",
     [](const fs::path& dir, const fs::path& disk) {
         return failed_command({"archive", (dir / "song.spf").string(), (disk / "song").string()});
     }},
    {"SaveMulti",
     [](const fs::path&, const fs::path& disk) {
         // An empty engine and document saved over the existing song.spf must fail; the last
         // prompt message is returned, and if there is none the empty string makes the reason
         // check fail.
         EngineState engine;
         MultiDocument document;
         test::RecordingPrompts prompts;
         const MultiCommandContext context{document, engine, prompts, nullptr};
         EXPECT_FALSE(save_multi_file(context, (disk / "song.spf").string()));
         return prompts.Messages.empty() ? std::string() : prompts.Messages.back();
     }},
};

class FullDiskWriter : public FullDisk, public ::testing::WithParamInterface<Writer> {};

TEST_P(FullDiskWriter, KeepsWhatWasThereAndSaysWhy)
{
    const auto before = snapshot(disk);
    // A non-empty snapshot keeps the comparison below from passing trivially.
    ASSERT_FALSE(before.empty());
    const std::string told = GetParam().Write(dir.path(), disk);
    EXPECT_NE(told.find(kNoSpace), std::string::npos) << told;
    // Equal snapshots mean no file changed and none appeared, including any temporary file left
    // half-written.
    EXPECT_EQ(snapshot(disk), before);
}

// The writer's name becomes the test's suffix, for example
// Writers/FullDiskWriter.KeepsWhatWasThereAndSaysWhy/RenderWav.
std::string writer_name(const ::testing::TestParamInfo<Writer>& w) { return w.param.Name; }

INSTANTIATE_TEST_SUITE_P(Writers, FullDiskWriter, ::testing::ValuesIn(kWriters), writer_name);

}  // namespace
}  // namespace tk
