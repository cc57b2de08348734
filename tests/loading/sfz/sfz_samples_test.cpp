/*
 * Tests describe_sfz_samples, which reads the header of each staged sample's file and fills in its
 * data offset and length, byte order, format, bit depth, frame size, channels, loop and root key
 * and rate. Each test writes bytes built by the fixture helpers into the fixture's folder and
 * pushes a StagingSample with only Path set into set.Samples. It then runs describe_sfz_samples
 * once over the whole set and reads the results back by index through sample(i). Because of that,
 * the push order must match the order of the cases. A file that cannot be played must end with
 * DataLength 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loading/sfz/sfz_fixture.h"
#include "loading/sfz/sfz_importer.h"
#include "loading/sfz/sfz_samples.h"

namespace tk {
namespace {

using test::AudioFileBytes;
using test::Bytes;

// A zero-filled payload; only its length matters, because that length comes back as the expected
// DataLength.
Bytes silence(int bytes) { return Bytes(static_cast<std::size_t>(bytes), 0); }

class SfzSamples : public test::SfzFixture {};

TEST_F(SfzSamples, HeadersOfWavAndAiffFilesFillTheirSamples)
{
    // Fields follow the order of the brace initialisers below. An offset of -1 skips the offset
    // check, and loopStart and loopEnd are only checked when loopFlag is 1.
    struct Expect {
        int offset, length, byteOrder, format, bits, bytesPerFrame, channels, stereo;
        int loopFlag, loopStart, loopEnd, rootKey;
        float rate;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        Expect expect;
    };
    using test::aiff_comm;
    using test::aiff_inst;
    using test::aiff_mark;
    using test::aiff_ssnd;
    using test::wav_fmt;
    using test::wav_smpl;
    // Derived values: stereo24 has 2 channels of 24 bits, so 2 × 3 = 6 bytes per frame and Stereo
    // is 1, while extensible24 has 1 × 3 = 3. looped.wav passes LoopLast 89 and expects LoopEnd
    // 90, one past the last looped frame. Plain AIFF expects byte order 1, while WAV and the sowt
    // AIFC expect 0. Both cases with a smpl chunk expect the data at 112 rather than 44.
    const std::vector<Case> cases = {
        {"mono16.wav", test::sfz_wav_bytes(), {44, 200, 0, 1, 16, 2, 1, 0, 0, 0, 0, 60, 44100}},
        {"looped.wav",
         test::sfz_wav_bytes({.LoopStart = 10, .LoopLast = 89, .UnityNote = 67}),
         {112, 200, 0, 1, 16, 2, 1, 0, 1, 10, 90, 67, 44100}},
        {"stereo24.wav",
         AudioFileBytes::wav().chunk("fmt ", wav_fmt(1, 2, 48000, 24)).chunk("data", silence(60)).finish(),
         {44, 60, 0, 1, 24, 6, 2, 1, 0, 0, 0, 60, 48000}},
        {"float.wav",
         AudioFileBytes::wav().chunk("fmt ", wav_fmt(3, 1, 22050, 32)).chunk("data", silence(40)).finish(),
         {44, 40, 0, 3, 32, 4, 1, 0, 0, 0, 0, 60, 22050}},
        {"extensible24.wav",
         AudioFileBytes::wav()
             .chunk("fmt ", test::wav_fmt_extensible(1, 1, 44100, 24, 24))
             .chunk("data", silence(30))
             .finish(),
         {68, 30, 0, 1, 24, 3, 1, 0, 0, 0, 0, 60, 44100}},
        // A loop that starts beyond the data is no loop.
        {"loop_beyond.wav",
         AudioFileBytes::wav()
             .chunk("fmt ", wav_fmt(1, 1, 44100, 16))
             .chunk("smpl", wav_smpl(1, 500, 600))
             .chunk("data", silence(20))
             .finish(),
         {112, 20, 0, 1, 16, 2, 1, 0, 0, 0, 0, 60, 44100}},
        {"looped.aif",
         AudioFileBytes::aiff()
             .chunk("COMM", aiff_comm(1, 50, 16, 32000))
             .chunk("MARK", aiff_mark({{1, 5, "a"}, {2, 45, "b"}}))
             .chunk("INST", aiff_inst(65, 1, 1, 2))
             .chunk("SSND", aiff_ssnd(silence(100)))
             .finish(),
         {-1, 100, 1, 1, 16, 2, 1, 0, 1, 5, 45, 65, 32000}},
        {"little.aifc",
         AudioFileBytes::aifc()
             .chunk("COMM", aiff_comm(2, 10, 16, 44100, "sowt"))
             .chunk("SSND", aiff_ssnd(silence(40)))
             .finish(),
         {-1, 40, 0, 1, 16, 4, 2, 1, 0, 0, 0, 60, 44100}},
    };
    // Every file is written and staged before the single describe_sfz_samples call, so sample(i)
    // below lines up with cases[i].
    for (const Case& c : cases) {
        test::write_file(path(c.name), c.bytes);
        StagingSample s;
        s.Path = path(c.name).string();
        set.Samples.push_back(s);
    }
    describe_sfz_samples(set);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const StagingSample& s = sample(i);
        const Expect& e = cases[i].expect;
        // AIFF cases pass -1, so only their data length is pinned, not where the sound data
        // starts.
        if (e.offset >= 0) {
            EXPECT_EQ(s.DataOffset, e.offset);
        }
        EXPECT_EQ(s.DataLength, e.length);
        EXPECT_EQ(s.ByteOrder, e.byteOrder);
        EXPECT_EQ(s.Format, e.format);
        EXPECT_EQ(s.Bits, e.bits);
        EXPECT_EQ(s.BytesPerFrame, e.bytesPerFrame);
        EXPECT_EQ(s.Channels, e.channels);
        EXPECT_EQ(s.Stereo, e.stereo);
        EXPECT_EQ(s.LoopFlag, e.loopFlag);
        // Loop bounds are compared only when a loop was accepted; loop_beyond.wav has a smpl loop
        // starting at 500 in 10 frames of data, so its flag must be 0.
        if (e.loopFlag) {
            EXPECT_EQ(s.LoopStart, e.loopStart);
            EXPECT_EQ(s.LoopEnd, e.loopEnd);
        }
        EXPECT_EQ(s.RootKey, e.rootKey);
        EXPECT_EQ(s.Rate, e.rate);
    }
}

TEST_F(SfzSamples, FilesThatAreNoPlayableWavOrAiffLeaveTheirSampleWithoutData)
{
    std::string ogg = "OggS";
    ogg.append(60, '\0');
    // Each file fails differently: a foreign container tag, text with no RIFF tag, a RIFF tag with
    // nothing after it, a RIFF of form AVI, four channels, format tag 2 at 4 bits, and a fmt chunk
    // with no data chunk.
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"vorbis.ogg", Bytes(ogg.begin(), ogg.end())},
        {"text.wav", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'}},
        {"short.wav", Bytes{'R', 'I', 'F', 'F'}},
        {"movie.avi", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}},
        {"quad.wav",
         AudioFileBytes::wav().chunk("fmt ", test::wav_fmt(1, 4, 44100, 16)).chunk("data", silence(80)).finish()},
        {"adpcm.wav",
         AudioFileBytes::wav().chunk("fmt ", test::wav_fmt(2, 1, 44100, 4)).chunk("data", silence(80)).finish()},
        {"nodata.wav", AudioFileBytes::wav().chunk("fmt ", test::wav_fmt(1, 1, 44100, 16)).finish()},
    };
    for (const auto& [name, bytes] : files) test::write_file(path(name), bytes);
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : files) paths.push_back(path(name).string());
    paths.push_back(path("missing.wav").string());
    paths.push_back(path("").string());  // the folder itself
    for (const std::string& p : paths) {
        StagingSample s;
        s.Path = p;
        s.DataLength = 1234;  // whatever was there before
        set.Samples.push_back(s);
    }
    describe_sfz_samples(set);
    // A stale 1234 must be reset to 0 in every case, including the missing file and the folder,
    // not just left untouched.
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(sample(i).DataLength, 0) << paths[i];
}

TEST_F(SfzSamples, OnlySamplesFromTheFirstGivenAreDescribed)
{
    wav("a.wav");
    for (int i = 0; i < 2; ++i) {
        StagingSample s;
        s.Path = path("a.wav").string();
        set.Samples.push_back(s);
    }
    // The second argument is the index to start at: the sample at 0 keeps its default 0, and the
    // one at 1 gets kSfzTestFrames × 2 bytes, because the default fixture wav is 16-bit mono (2
    // bytes per frame, as the mono16.wav case shows).
    describe_sfz_samples(set, 1);
    EXPECT_EQ(sample(0).DataLength, 0);
    EXPECT_EQ(sample(1).DataLength, test::kSfzTestFrames * 2);
}

}  // namespace
}  // namespace tk
