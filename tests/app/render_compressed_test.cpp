// Rendering instruments with compressed samples, and the failure of an
// instrument that plays nothing on the song's notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/render_command.h"
#include "command_run.h"
#include "loading/audio/audio_fixture_writer.h"
#include "loading/decoding/encoded_fixtures.h"
#include "loading/sf2/sf2_fixture_writer.h"
#include "render_test_song.h"
#include "support/scoped_environment.h"
#include "wav_test_reader.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

const char* const kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

test::CommandRun render(const std::vector<std::string>& args) { return test::run_capturing(&run_render, args); }

// One preset playing one sample: a tone, or bytes that are no stream at all.
test::sf2w::Bytes one_sample_sf3(const test::Stream& stream)
{
    using namespace test::sf2w;
    // Keys 0 to 127 all map to the one sample, so whatever note the song plays reaches it.
    Font f;
    f.Samples.push_back({.Name = "Tone", .LoopStart = 100, .LoopEnd = 4000, .Stream = stream});
    f.Instruments.push_back({"Inst", {{keys(0, 127), gen(54, 1), sample(0)}}});
    f.Presets.push_back({"Lead", 0, 0, {{instrument(0)}}});
    return f.bytes();
}

class RenderCompressed : public ::testing::Test {
protected:
    void SetUp() override { test::write_bytes(song, test::short_general_midi_song()); }

    test::AudioScratchDir dir{"render_compressed"};
    test::ScopedEnvironment cacheHome{"XDG_CACHE_HOME", (dir / "cache").string()};  // not the user's
    fs::path song = dir / "song.mid";
    std::string out = (dir / "out.wav").string();
};

TEST_F(RenderCompressed, AnInstrumentSilentOnTheSongsNotesFailsInOneLine)
{
    const std::string broken = (dir / "broken.sf3").string();
    // The sample's 4000 bytes form no stream that can be decoded, so the preset loads but has
    // nothing to play.
    test::write_file(broken, one_sample_sf3(test::Stream(4000, 0x33)));
    test::CommandRun run = render({"--instrument", broken, "--preset", "0", "-o", out, song.string()});
    EXPECT_EQ(run.Status, 1);
    // The single error line names the font, the preset's position and name, and then gives the
    // reason in parentheses.
    EXPECT_EQ(
        run.Err.rfind("tonekeeper render: " + broken + ": preset 0 \"Lead\" plays nothing on the song's notes (", 0),
        0u)
        << run.Err;
    EXPECT_NE(run.Err.find("it is no stream that can be decoded"), std::string::npos) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_FALSE(fs::exists(out));

    // A song with no notes for the instrument's channel renders its silence.
    const fs::path otherChannel = dir / "other.mid";
    // One note of 480 ticks on a channel the instrument doesn't play, so the broken sample is
    // never needed and the render succeeds.
    test::write_bytes(otherChannel, test::song_bytes({{0, {0x93, 60, 100}}, {480, {0x83, 60, 0}}}));
    run = render({"--instrument", broken, "--preset", "0", "-o", out, otherChannel.string()});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(fs::exists(out));
}

TEST_F(RenderCompressed, AToneInASoundFont3Sounds)
{
    const std::string font = (dir / "tone.sf3").string();
    // A tone encoded with Vorbis as one channel at 44100 Hz, which gives the preset something real
    // to decode.
    test::write_file(font, one_sample_sf3(test::encode(test::Codec::Vorbis, test::tone(20000, 1), 1, 44100)));
    test::CommandRun run = render({"--instrument", font, "--preset", "0", "-o", out, song.string()});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::vector<float> samples = test::read_wav_file(out).floats();
    // Any sample above 0.01 in magnitude shows that the decoded tone reached the output.
    EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](float v) { return std::abs(v) > 0.01f; }));
}

// The residue of `a` after taking away the best-matching multiple of `b`, in
// dB below `a`'s level.
double aligned_difference_db(const std::vector<float>& a, const std::vector<float>& b)
{
    // Sums over the shorter length: gain = ab / bb is the least-squares scale of b onto a, and
    // rest is the energy left after subtracting it, taken relative to a's energy. For a = {1, 0}
    // and b = {0.5, 0.5}: ab = 0.5, bb = 0.5, gain = 1, rest = 0.25 + 0.25 = 0.5, aa = 1, which
    // gives about -3.0 dB.
    double ab = 0, bb = 0, aa = 0;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double x = a[i], y = b[i];
        ab += x * y;
        bb += y * y;
        aa += x * x;
    }
    // A silent b gives gain 0, so all of a counts as residue and the result is 0 dB.
    const double gain = bb > 0 ? ab / bb : 0;
    double rest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = a[i], y = b[i];
        rest += (x - gain * y) * (x - gain * y);
    }
    return 10.0 * std::log10(rest / aa);
}

// TimGM6mb with Vorbis samples against the font it was made from.
TEST_F(RenderCompressed, TimGM6mbAsSoundFont3RendersLikeItsSoundFont2)
{
    if (!fs::exists(kTimGM)) GTEST_SKIP() << "needs the timgm6mb-soundfont package";
    // Skips unless the converter tool is found on the shell's search path.
    if (std::system("command -v sf3convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs sf3convert";
    const std::string sf3 = (dir / "TimGM6mb.sf3").string();
    // Both paths are single-quoted for the shell, and the conversion must exit 0 before anything
    // is rendered.
    ASSERT_EQ(std::system(("sf3convert -z '" + std::string(kTimGM) + "' '" + sf3 + "' >/dev/null 2>&1").c_str()), 0);
    const std::string ours2 = (dir / "sf2.wav").string(), ours3 = (dir / "sf3.wav").string();
    // Both fonts render with the same arguments into separate files, so any difference comes from
    // the fonts alone.
    for (const auto& [font, wav] : {std::pair{std::string(kTimGM), ours2}, std::pair{sf3, ours3}}) {
        test::CommandRun run = render({"--instrument", font, "--tail", "0.5", "-o", wav, song.string()});
        ASSERT_EQ(run.Status, 0) << run.Err;
    }
    // Fitting a gain first means a plain level difference between the renders doesn't count, only
    // differences in shape.
    const double db = aligned_difference_db(test::read_wav_file(ours2).floats(), test::read_wav_file(ours3).floats());
    std::printf("TimGM6mb SoundFont 3 against SoundFont 2: %.1f dB\n", db);
    EXPECT_LT(db, -15.0);  // the font's own Vorbis streams lie about 18 dB from their sources
}

}  // namespace
}  // namespace tk
