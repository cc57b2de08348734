/*
 * Tests how read_header turns WAV, AIFF and AIFC bytes into an AudioFileInfo, a frame count and an
 * ImportReport, and how root_key_from_name finds a MIDI key in a file name. Most files are built
 * by hand with the AudioFileBytes chunk writer, so every offset and size the reader should report
 * can be worked out from the bytes. A table of HeaderCase entries holds the expected fields, the
 * refusal text or the repair text, and one test walks that table. Other tests damage good files to
 * check that accepted results stay inside the data, and compare against files written by external
 * tools when those tools are installed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loading/audio/audio_file_reader.h"
#include "loading/audio/audio_fixture_writer.h"
#include "loading/audio/audio_tool_files.h"
#include "loading/audio/root_key_from_name.h"
#include "platform/files/byte_source.h"

namespace tk {
namespace {

// What read_header says, as text: the refusal ("" when none) and the repairs.
std::string refusal_text(const ImportReport& report) { return report.refused() ? report.refusal().Text : ""; }

// Keeps the text of every note in report order, so a caller can join them and search for one
// repair.
std::vector<std::string> repair_texts(const ImportReport& report)
{
    std::vector<std::string> texts;
    for (const ImportMessage& note : report.notes()) texts.push_back(note.Text);
    return texts;
}

using test::AudioFileBytes;
using test::Bytes;

// The expected keys follow key = 12 * (octave + 2) + semitone, where C3 gives 60. For example F#2
// gives 12 * 4 + 6 = 54, A-1 gives 12 * 1 + 9 = 21, and G#8 gives 128, which is held to 127.
TEST(RootKeyFromName, FindsTheFirstNoteSetApartBySpacesOrUnderscores)
{
    // Each entry pairs a name with the key root_key_from_name should return, where -1 means no
    // note was found.
    struct Case {
        const char* Name;
        int Key;
    } cases[] = {
        {"C3 Piano.wav", 60},
        {"Piano_F#2_soft.wav", 54},
        {"Piano C3.wav", -1},  // "." after the octave
        {"Bass_A-1_.wav", 21},
        {"Bass A-2.aif", -1},
        {"C-2_low.wav", 0},
        {"Organ G#8", 127},    // 128, limited
        {"Organ H2", 59},      // H is B natural
        {"Organ B2", 58},      // B is B flat
        {"c3 piano.wav", -1},  // lowercase never starts a note
        {"Piano_C", -1},       // the letter ends the name
        {"Piano_C#", -1},      // so does the sharp
        {"x_E1_y", 40},
        {"x E1_y", -1},  // a space before needs a space after
        {"x_E1 y", -1},
        {"take.E1", 40},  // "." before, nothing after
        {"take.E1_", -1},
        {"E1", -1},          // nothing on either side is not a pair
        {"Cx_D2_.wav", 50},  // C has no octave; the scan goes on
        {"xC3 D4 y", 74},    // C3 is not set apart; D4 is
        {"Dark_C9_G3", 67},  // 9 is no octave
        {"A#-1_x", 22},
        {"_H-2_", 11},
        {"B_", -1},
    };
    // Streaming the name into the failure message shows which entry failed, since every entry runs
    // in the same test.
    for (const auto& c : cases) EXPECT_EQ(root_key_from_name(c.Name), c.Key) << c.Name;
}

// Gives a repeatable, non-silent sample in -0.5 to 0.49 that differs per channel. For example
// frame 3, channel 1 gives (21 + 31) % 100 = 52, then 0.52 - 0.5 = 0.02.
double ramp(int frame, int channel) { return ((frame * 7 + channel * 31) % 100) / 100.0 - 0.5; }

// WAV data is little-endian and AIFF data is big-endian, so each container gets its own byte order
// of the same ramp; the AIFC 'sowt' case uses wav16 because its data is little-endian too.
Bytes wav16(int frames, int channels = 1) { return test::pcm16_le(frames, channels, ramp); }
Bytes aiff16(int frames, int channels = 1) { return test::pcm16_be(frames, channels, ramp); }

// Gives the smallest RIFF layout: a 12-byte header, then fmt and data in that order. With a
// 16-byte fmt body the data starts at 12 + 8 + 16 + 8 = 44.
Bytes plain_wav(const Bytes& fmt, const Bytes& data)
{
    return AudioFileBytes::wav().chunk("fmt ", fmt).chunk("data", data).finish();
}

// Puts smpl between fmt and data, so the data offset grows with the smpl size. One loop gives 112
// and no loops give 88, which means each loop record adds 24 bytes.
Bytes wav_with_smpl(const Bytes& smpl)
{
    return AudioFileBytes::wav()
        .chunk("fmt ", test::wav_fmt(1, 1, 44100, 16))
        .chunk("smpl", smpl)
        .chunk("data", wav16(100))
        .finish();
}

// Builds an AIFC file at 44100 Hz with the given compression id in COMM. The caller supplies
// frames already in the byte order that id implies.
Bytes aifc_of(std::string_view compression, int sampleSize, const Bytes& frames, int frameCount, int channels = 1)
{
    return AudioFileBytes::aifc()
        .chunk("COMM",
               test::aiff_comm(channels, static_cast<std::uint32_t>(frameCount), sampleSize, 44100, compression))
        .chunk("SSND", test::aiff_ssnd(frames))
        .finish();
}

// An AIFF COMM whose rate field is the given 10 raw bytes.
Bytes aiff_with_rate_bytes(const Bytes& rate)
{
    // The COMM body is laid out by hand: channels (2 bytes), frame count (4), sample size (2),
    // then the 10-byte rate field, so only the rate bytes vary between cases.
    Bytes comm;
    test::put_be(comm, 1, 2);
    test::put_be(comm, 100, 4);
    test::put_be(comm, 16, 2);
    comm.insert(comm.end(), rate.begin(), rate.end());
    return AudioFileBytes::aiff().chunk("COMM", comm).chunk("SSND", test::aiff_ssnd(aiff16(100))).finish();
}

// Converts a double into the 10-byte extended float that AIFF uses for its rate field, so
// aiff_with_rate_bytes can be given out-of-range rates.
Bytes extended(double v)
{
    Bytes b;
    test::put_extended(b, v);
    return b;
}

// Builds a stereo 48 kHz AIFF whose INST sustain loop names a play mode and two marker ids. The
// MARK list may or may not contain those ids, which lets the tests cover missing markers and the
// marker limit.
Bytes aiff_looped(int playMode, int beginId, int endId, const std::vector<test::AiffMarker>& markers, int frames = 50)
{
    return AudioFileBytes::aiff()
        .chunk("COMM", test::aiff_comm(2, static_cast<std::uint32_t>(frames), 16, 48000))
        .chunk("MARK", test::aiff_mark(markers))
        .chunk("INST", test::aiff_inst(60, playMode, beginId, endId))
        .chunk("SSND", test::aiff_ssnd(aiff16(frames, 2), 4))
        .finish();
}

// Marker i sits at frame i with no name, so a loop between marker ids a and b runs from frame a to
// frame b.
std::vector<test::AiffMarker> many_markers(int count)
{
    std::vector<test::AiffMarker> markers;
    for (int i = 1; i <= count; ++i) markers.push_back({i, static_cast<std::uint32_t>(i), ""});
    return markers;
}

// Fields left at their defaults mean 16-bit mono integer PCM, little-endian, at 44100 Hz with no
// loop, so each case sets only what differs. When Refusal is set, only the refusal and a zero
// frame count are checked.
struct HeaderCase {
    std::string Name{};
    Bytes File{};
    int Frames = 0;
    int Channels = 1, Bits = 16, Format = 1, BigEndian = 0;
    double Rate = 44100;
    int DataOffset = 0, DataBytes = 0;
    int LoopOn = 0, LoopStart = 0, LoopEnd = 0;
    std::string Refusal{};  // part of the reason; empty when the file plays
    std::string Repair{};   // part of the repair notes; empty when there are none
};

// Builds the whole table, including the damaged chunk bodies that several entries need.
std::vector<HeaderCase> header_cases()
{
    // Cutting the one-loop smpl body to 40 bytes keeps the 36-byte fixed part but only 4 bytes of
    // the loop record. The data offset then becomes 12 + 24 + 48 + 8 = 92.
    Bytes smplTruncated = test::wav_smpl(1, 10, 99);
    smplTruncated.resize(40);
    // The extensible fmt body is 40 bytes, so index 39 is the last byte of its sub-format GUID.
    // Flipping it makes a GUID that the reader should refuse.
    Bytes unknownGuid = test::wav_fmt_extensible(1, 1, 44100, 16, 16);
    unknownGuid[39] ^= 0xFF;
    // Pads a valid 16-byte fmt out to 5000 bytes, so the data offset is 12 + 8 + 5000 + 8 = 5028.
    Bytes hugeFmt = test::wav_fmt(1, 1, 44100, 16);
    hugeFmt.resize(5000, 0xAB);
    // Each appended entry is an 8-byte JUNK chunk header with size 0, so 70000 empty chunks follow
    // fmt.
    Bytes manyChunks = AudioFileBytes::wav().chunk("fmt ", test::wav_fmt(1, 1, 44100, 16)).finish();
    for (int i = 0; i < 70000; ++i) test::put_text(manyChunks, std::string("JUNK\0\0\0\0", 8));
    // Drops the first file's 12-byte RIFF header and re-wraps the chunks raw, so data comes after
    // 70001 chunks. That is past the reader's chunk limit, which is why the case expects both "no
    // 'data' chunk" and the limit note.
    manyChunks =
        AudioFileBytes::wav().raw(Bytes(manyChunks.begin() + 12, manyChunks.end())).chunk("data", wav16(10)).finish();
    // The LIST body is the list type followed by fmt and data chunks without a RIFF header. The
    // expected offset is 12 + 8 + 4 + 24 + 8 = 56, which shows the reader walks into the list's
    // sub-chunks.
    Bytes list;
    test::put_text(list, "wavl");
    AudioFileBytes inner =
        AudioFileBytes::wav().chunk("fmt ", test::wav_fmt(1, 1, 44100, 16)).chunk("data", wav16(100));
    Bytes innerBytes = inner.finish();
    list.insert(list.end(), innerBytes.begin() + 12, innerBytes.end());

    // Loop ends in smpl are inclusive, and the reader stores the end one past it. So 99 becomes
    // 100, 19 becomes 20, and 89 in the sndfile test becomes 90.
    return {
        // RIFF
        {.Name = "16-bit mono",
         .File = plain_wav(test::wav_fmt(1, 1, 44100, 16), wav16(100)),
         .Frames = 100,
         .DataOffset = 44,
         .DataBytes = 200},
        {.Name = "16-bit stereo at 96 kHz",
         .File = plain_wav(test::wav_fmt(1, 2, 96000, 16), wav16(100, 2)),
         .Frames = 100,
         .Channels = 2,
         .Rate = 96000,
         .DataOffset = 44,
         .DataBytes = 400},
        {.Name = "smpl loop ending on the last frame keeps it",
         .File = wav_with_smpl(test::wav_smpl(1, 10, 99)),
         .Frames = 100,
         .DataOffset = 112,
         .DataBytes = 200,
         .LoopOn = 1,
         .LoopStart = 10,
         .LoopEnd = 100},
        {.Name = "smpl loop end one past the data is a writer's off-by-one",
         .File = wav_with_smpl(test::wav_smpl(1, 10, 100)),
         .Frames = 100,
         .DataOffset = 112,
         .DataBytes = 200,
         .LoopOn = 1,
         .LoopStart = 10,
         .LoopEnd = 100},
        {.Name = "smpl loop end far past the data ends with it",
         .File = wav_with_smpl(test::wav_smpl(1, 10, 499)),
         .Frames = 100,
         .DataOffset = 112,
         .DataBytes = 200,
         .LoopOn = 1,
         .LoopStart = 10,
         .LoopEnd = 100,
         .Repair = "the loop ends at frame 500, beyond the 100 frames of data; it ends with the data instead"},
        {.Name = "smpl loop starting beyond the data is dropped",
         .File = wav_with_smpl(test::wav_smpl(1, 200, 250)),
         .Frames = 100,
         .DataOffset = 112,
         .DataBytes = 200,
         .LoopStart = 200,
         .LoopEnd = 100,
         .Repair = "the loop starts at frame 200, beyond the 100 frames of data; loaded without a loop"},
        {.Name = "smpl loop ending before it starts is dropped",
         .File = wav_with_smpl(test::wav_smpl(1, 50, 19)),
         .Frames = 100,
         .DataOffset = 112,
         .DataBytes = 200,
         .LoopStart = 50,
         .LoopEnd = 20,
         .Repair = "the loop ends (frame 20) before it starts (frame 50)"},
        {.Name = "smpl with no loops",
         .File = wav_with_smpl(test::wav_smpl(0)),
         .Frames = 100,
         .DataOffset = 88,
         .DataBytes = 200},
        {.Name = "smpl cut short of its loop record",
         .File = wav_with_smpl(smplTruncated),
         .Frames = 100,
         .DataOffset = 92,
         .DataBytes = 200,
         .Repair = "the 'smpl' chunk is too short for its loop"},
        {.Name = "8-bit mono with an odd frame count counts the pad byte",
         .File = plain_wav(test::wav_fmt(1, 1, 44100, 8), Bytes(101, 0x80)),
         .Frames = 102,
         .Bits = 8,
         .DataOffset = 44,
         .DataBytes = 102},
        {.Name = "12-bit samples in 16-bit containers",
         .File = plain_wav(test::wav_fmt(1, 1, 44100, 12), wav16(100)),
         .Frames = 100,
         .DataOffset = 44,
         .DataBytes = 200},
        {.Name = "LIST sub-chunks are met as top-level chunks",
         .File = AudioFileBytes::wav().chunk("LIST", list).finish(),
         .Frames = 100,
         .DataOffset = 56,
         .DataBytes = 200},
        {.Name = "a 5000-byte fmt chunk is read as far as its buffer",
         .File = plain_wav(hugeFmt, wav16(100)),
         .Frames = 100,
         .DataOffset = 5028,
         .DataBytes = 200},
        {.Name = "an odd chunk with its pad byte",
         .File = AudioFileBytes::wav()
                     .chunk("fmt ", test::wav_fmt(1, 1, 44100, 16))
                     .chunk("JUNK", {'a', 'b', 'c'})
                     .chunk("data", wav16(100))
                     .finish(),
         .Frames = 100,
         .DataOffset = 56,
         .DataBytes = 200},
        {.Name = "an odd chunk without its pad byte",
         .File = AudioFileBytes::wav()
                     .chunk("fmt ", test::wav_fmt(1, 1, 44100, 16))
                     .chunk("JUNK", {'a', 'b', 'c'}, false)
                     .chunk("data", wav16(100))
                     .finish(),
         .Frames = 100,
         .DataOffset = 55,
         .DataBytes = 200,
         .Repair = "chunk 'JUNK' has an odd size but no pad byte"},
        {.Name = "a chunk after the data running past the end",
         .File = AudioFileBytes::wav()
                     .chunk("fmt ", test::wav_fmt(1, 1, 44100, 16))
                     .chunk("data", wav16(100))
                     .chunk_claiming("JUNK", Bytes(4, 0), 1000)
                     .finish(),
         .Frames = 100,
         .DataOffset = 44,
         .DataBytes = 200,
         .Repair = "chunk 'JUNK' at byte 244 claims 1000 bytes but only 4 follow; the rest was not read"},
        {.Name = "extensible 24-bit PCM with 20 valid bits",
         .File = plain_wav(test::wav_fmt_extensible(1, 1, 44100, 24, 20), Bytes(300, 1)),
         .Frames = 100,
         .Bits = 24,
         .DataOffset = 68,
         .DataBytes = 300},
        {.Name = "extensible 32-bit float stereo",
         .File = plain_wav(test::wav_fmt_extensible(3, 2, 44100, 32, 32), Bytes(400, 0)),
         .Frames = 50,
         .Channels = 2,
         .Bits = 32,
         .Format = 3,
         .DataOffset = 68,
         .DataBytes = 400},
        {.Name = "extensible with a foreign GUID",
         .File = plain_wav(unknownGuid, wav16(100)),
         .Refusal = "WAVE_FORMAT_EXTENSIBLE sub-format is neither integer PCM nor IEEE float"},
        {.Name = "extensible ADPCM",
         .File = plain_wav(test::wav_fmt_extensible(2, 1, 44100, 4, 4), Bytes(100, 0)),
         .Refusal = "WAVE_FORMAT_EXTENSIBLE sub-format is neither"},
        {.Name = "extensible tag without its extension",
         .File = plain_wav(test::wav_fmt(0xFFFE, 1, 44100, 16), wav16(10)),
         .Refusal = "WAVE_FORMAT_EXTENSIBLE header is too short (16 bytes)"},
        {.Name = "ADPCM",
         .File = plain_wav(test::wav_fmt(2, 1, 44100, 4), Bytes(100, 0)),
         .Refusal = "WAV format tag 0x0002 is not supported (only integer PCM and IEEE float are)"},
        {.Name = "40-bit integers",
         .File = plain_wav(test::wav_fmt(1, 1, 44100, 40), Bytes(100, 0)),
         .Refusal = "40-bit integer samples are not supported"},
        {.Name = "16-bit floats",
         .File = plain_wav(test::wav_fmt(3, 1, 44100, 16), Bytes(100, 0)),
         .Refusal = "16-bit float samples are not supported"},
        {.Name = "0 bits",
         .File = plain_wav(test::wav_fmt(1, 1, 44100, 0), Bytes(100, 0)),
         .Refusal = "0-bit integer samples are not supported"},
        {.Name = "3 channels",
         .File = plain_wav(test::wav_fmt(1, 3, 44100, 16), wav16(30, 3)),
         .Refusal = "3 channels: multichannel files are not supported yet"},
        {.Name = "no fmt chunk",
         .File = AudioFileBytes::wav().chunk("data", wav16(10)).finish(),
         .Refusal = "no 'fmt ' chunk"},
        {.Name = "a short fmt chunk",
         .File = plain_wav(Bytes(12, 1), wav16(10)),
         .Refusal = "the 'fmt ' chunk is too short (12 bytes)"},
        {.Name = "no data chunk",
         .File = AudioFileBytes::wav().chunk("fmt ", test::wav_fmt(1, 1, 44100, 16)).finish(),
         .Refusal = "no sample data: no 'data' chunk"},
        {.Name = "less than a frame",
         .File = plain_wav(test::wav_fmt(1, 2, 44100, 16), Bytes(2, 0)),
         .Refusal = "less than one frame of sample data"},
        {.Name = "text",
         .File = Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n'},
         .Refusal = "not a WAV or AIFF file"},
        {.Name = "empty", .File = {}, .Refusal = "not a WAV or AIFF file"},
        {.Name = "70000 empty chunks",
         .File = manyChunks,
         .Refusal = "no sample data: no 'data' chunk; more than 65536 chunks; the rest were not read"},

        // AIFF
        {.Name = "AIFF with a sustain loop between markers",
         .File = aiff_looped(1, 1, 2, {{1, 10, "beg"}, {2, 40, "end"}}),
         .Frames = 50,
         .Channels = 2,
         .BigEndian = 1,
         .Rate = 48000,
         .DataOffset = 116,
         .DataBytes = 200,
         .LoopOn = 1,
         .LoopStart = 10,
         .LoopEnd = 40},
        {.Name = "AIFF without a sustain loop",
         .File = aiff_looped(0, 1, 2, {{1, 10, "beg"}, {2, 40, "end"}}),
         .Frames = 50,
         .Channels = 2,
         .BigEndian = 1,
         .Rate = 48000,
         .DataOffset = 116,
         .DataBytes = 200},
        {.Name = "AIFF loop marker missing",
         .File = aiff_looped(1, 1, 7, {{1, 10, "a marker"}}),
         .Frames = 50,
         .Channels = 2,
         .BigEndian = 1,
         .Rate = 48000,
         .DataOffset = 112,
         .DataBytes = 200,
         .LoopStart = 10,
         .Repair = "the sustain loop's marker 7 does not exist"},
        {.Name = "AIFF markers past the 250th are not read",
         .File = aiff_looped(1, 5, 260, many_markers(300), 300),
         .Frames = 300,
         .Channels = 2,
         .BigEndian = 1,
         .Rate = 48000,
         .DataOffset = 2496,
         .DataBytes = 1200,
         .LoopStart = 5,
         .Repair = "marker 260 does not exist"},
        {.Name = "AIFF marker 250 is read",
         .File = aiff_looped(1, 5, 250, many_markers(300), 300),
         .Frames = 300,
         .Channels = 2,
         .BigEndian = 1,
         .Rate = 48000,
         .DataOffset = 2496,
         .DataBytes = 1200,
         .LoopOn = 1,
         .LoopStart = 5,
         .LoopEnd = 250},
        {.Name = "AIFF SSND before COMM",
         .File = AudioFileBytes::aiff()
                     .chunk("SSND", test::aiff_ssnd(aiff16(100)))
                     .chunk("COMM", test::aiff_comm(1, 100, 16, 44100))
                     .finish(),
         .Frames = 100,
         .BigEndian = 1,
         .DataOffset = 28,
         .DataBytes = 200},
        {.Name = "AIFF ignores a compression field",
         .File = AudioFileBytes::aiff()
                     .chunk("COMM", test::aiff_comm(1, 100, 16, 44100, "ulaw"))
                     .chunk("SSND", test::aiff_ssnd(aiff16(100)))
                     .finish(),
         .Frames = 100,
         .BigEndian = 1,
         .DataOffset = 60,
         .DataBytes = 200},
        {.Name = "AIFF 8-bit",
         .File = AudioFileBytes::aiff()
                     .chunk("COMM", test::aiff_comm(1, 100, 8, 22050))
                     .chunk("SSND", test::aiff_ssnd(Bytes(100, 0)))
                     .finish(),
         .Frames = 100,
         .Bits = 8,
         .BigEndian = 1,
         .Rate = 22050,
         .DataOffset = 54,
         .DataBytes = 100},
        {.Name = "AIFF 20-bit in 3 bytes",
         .File = AudioFileBytes::aiff()
                     .chunk("COMM", test::aiff_comm(1, 100, 20, 44100))
                     .chunk("SSND", test::aiff_ssnd(Bytes(300, 0)))
                     .finish(),
         .Frames = 100,
         .Bits = 24,
         .BigEndian = 1,
         .DataOffset = 54,
         .DataBytes = 300},
        {.Name = "AIFC NONE",
         .File = aifc_of("NONE", 16, aiff16(100), 100),
         .Frames = 100,
         .BigEndian = 1,
         .DataOffset = 60,
         .DataBytes = 200},
        {.Name = "AIFC twos",
         .File = aifc_of("twos", 16, aiff16(100), 100),
         .Frames = 100,
         .BigEndian = 1,
         .DataOffset = 60,
         .DataBytes = 200},
        {.Name = "AIFC sowt",
         .File = aifc_of("sowt", 16, wav16(100), 100),
         .Frames = 100,
         .DataOffset = 60,
         .DataBytes = 200},
        {.Name = "AIFC 42n1",
         .File = aifc_of("42n1", 24, Bytes(300, 0), 100),
         .Frames = 100,
         .Bits = 24,
         .DataOffset = 60,
         .DataBytes = 300},
        {.Name = "AIFC 23ni",
         .File = aifc_of("23ni", 32, Bytes(400, 0), 100),
         .Frames = 100,
         .Bits = 32,
         .DataOffset = 60,
         .DataBytes = 400},
        {.Name = "AIFC in24",
         .File = aifc_of("in24", 24, Bytes(300, 0), 100),
         .Frames = 100,
         .Bits = 24,
         .BigEndian = 1,
         .DataOffset = 60,
         .DataBytes = 300},
        {.Name = "AIFC in32",
         .File = aifc_of("in32", 32, Bytes(400, 0), 100),
         .Frames = 100,
         .Bits = 32,
         .BigEndian = 1,
         .DataOffset = 60,
         .DataBytes = 400},
        {.Name = "AIFC fl32",
         .File = aifc_of("fl32", 32, Bytes(400, 0), 100),
         .Frames = 100,
         .Bits = 32,
         .Format = 3,
         .BigEndian = 1,
         .DataOffset = 60,
         .DataBytes = 400},
        {.Name = "AIFC FL32",
         .File = aifc_of("FL32", 32, Bytes(400, 0), 100),
         .Frames = 100,
         .Bits = 32,
         .Format = 3,
         .BigEndian = 1,
         .DataOffset = 60,
         .DataBytes = 400},
        {.Name = "AIFC fl64",
         .File = aifc_of("fl64", 64, Bytes(800, 0), 100),
         .Frames = 100,
         .Bits = 64,
         .Format = 3,
         .BigEndian = 1,
         .DataOffset = 60,
         .DataBytes = 800},
        {.Name = "AIFC sowt 8-bit stays signed",
         .File = aifc_of("sowt", 8, Bytes(100, 0), 100),
         .Frames = 100,
         .Bits = 8,
         .BigEndian = 1,
         .DataOffset = 60,
         .DataBytes = 100},
        {.Name = "AIFC ulaw",
         .File = aifc_of("ulaw", 16, Bytes(100, 0), 100),
         .Refusal = "AIFC compression 'ulaw' is not supported (only uncompressed integer and float data are)"},
        {.Name = "AIFC alaw", .File = aifc_of("alaw", 16, Bytes(100, 0), 100), .Refusal = "AIFC compression 'alaw'"},
        {.Name = "AIFC ima4", .File = aifc_of("ima4", 16, Bytes(100, 0), 100), .Refusal = "AIFC compression 'ima4'"},
        {.Name = "AIFC raw", .File = aifc_of("raw ", 8, Bytes(100, 0), 100), .Refusal = "AIFC compression 'raw '"},
        {.Name = "AIFF without COMM",
         .File = AudioFileBytes::aiff().chunk("SSND", test::aiff_ssnd(aiff16(10))).finish(),
         .Refusal = "no 'COMM' chunk"},
        {.Name = "AIFF with a short COMM",
         .File = AudioFileBytes::aiff().chunk("COMM", Bytes(10, 0)).chunk("SSND", test::aiff_ssnd(aiff16(10))).finish(),
         .Refusal = "the 'COMM' chunk is too short (10 bytes)"},
        {.Name = "AIFF without SSND",
         .File = AudioFileBytes::aiff().chunk("COMM", test::aiff_comm(1, 100, 16, 44100)).finish(),
         .Refusal = "no sample data: no 'SSND' chunk"},
        {.Name = "AIFF SSND offset past the end",
         .File = AudioFileBytes::aiff()
                     .chunk("COMM", test::aiff_comm(1, 100, 16, 44100))
                     .chunk("SSND",
                            [] {
                                // An SSND offset of 0xFFFFFF00 points far past any data that
                                // follows, which the case expects to be refused.
                                Bytes b;
                                test::put_be(b, 0xFFFFFF00u, 4);
                                test::put_be(b, 0, 4);
                                return b;
                            }())
                     .finish(),
         .Refusal = "the 'SSND' offset points past the end of the file"},
        {.Name = "AIFF rate not a number",
         .File = aiff_with_rate_bytes({0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0}),
         .Refusal = "the sample rate is not a number"},
        {.Name = "AIFF negative rate",
         .File = aiff_with_rate_bytes(extended(-44100)),
         .Refusal = "the sample rate of -44100 Hz is outside 1 to 1000000 Hz"},
        {.Name = "AIFF rate of 1e300",
         .File = aiff_with_rate_bytes(extended(1e300)),
         .Refusal = "Hz is outside 1 to 1000000 Hz"},
        {.Name = "AIFF 0 frames",
         .File = AudioFileBytes::aiff()
                     .chunk("COMM", test::aiff_comm(1, 0, 16, 44100))
                     .chunk("SSND", test::aiff_ssnd(aiff16(10)))
                     .finish(),
         .Refusal = "no sample data"},
    };
}

// Walks every HeaderCase against an in-memory source and compares each field read_header sets,
// along with the refusal or repair text.
TEST(AudioFileReader, HandBuiltHeaders)
{
    for (const HeaderCase& c : header_cases()) {
        SCOPED_TRACE(c.Name);
        platform::MemorySource source(c.File);
        AudioFileInfo info;
        // A name set before the call and checked after it shows that read_header leaves info.name
        // alone.
        info.name = "kept.wav";
        ImportReport report;
        int frames = read_header(source, info, &report);
        EXPECT_EQ(info.name, "kept.wav");
        // A refused file must return 0 frames, and its refusal text only has to contain the
        // expected part, so a case may give a shortened reason.
        if (!c.Refusal.empty()) {
            EXPECT_EQ(frames, 0);
            EXPECT_NE(refusal_text(report).find(c.Refusal), std::string::npos) << refusal_text(report);
            continue;
        }
        // ASSERT rather than EXPECT, because an unexpected refusal makes the field checks below
        // meaningless. It ends the whole test, not just this case.
        ASSERT_EQ(refusal_text(report), "");
        EXPECT_EQ(frames, c.Frames);
        EXPECT_EQ(info.channels, c.Channels);
        EXPECT_EQ(info.bits, c.Bits);
        EXPECT_EQ(info.format, c.Format);
        EXPECT_EQ(info.big_endian, c.BigEndian);
        EXPECT_EQ(static_cast<double>(info.rate), c.Rate);
        EXPECT_EQ(info.data_offset, c.DataOffset);
        EXPECT_EQ(info.data_bytes, c.DataBytes);
        EXPECT_EQ(info.loop_on, c.LoopOn);
        EXPECT_EQ(info.loop_start, c.LoopStart);
        EXPECT_EQ(info.loop_end, c.LoopEnd);
        std::string repairs;
        // Joining the notes with '|' lets one substring search match any single note. An empty
        // join means the reader made no repairs.
        for (const auto& r : repair_texts(report)) repairs += r + "|";
        if (c.Repair.empty())
            EXPECT_EQ(repairs, "");
        else
            EXPECT_NE(repairs.find(c.Repair), std::string::npos) << repairs;
    }
}

// Every prefix of a file, and the file with each size field set to the
// largest value: what the reader accepts always lies inside the data there.
TEST(AudioFileReader, DamagedCopiesNeverPointOutsideTheFile)
{
    // Four files that are accepted intact: WAV with a smpl loop, looped AIFF, AIFC 'sowt', and
    // extensible float stereo WAV.
    std::vector<Bytes> files = {
        wav_with_smpl(test::wav_smpl(1, 10, 99)),
        aiff_looped(1, 1, 2, {{1, 10, "beg"}, {2, 40, "end"}}),
        aifc_of("sowt", 16, wav16(100), 100),
        plain_wav(test::wav_fmt_extensible(3, 2, 44100, 32, 32), Bytes(400, 0)),
    };
    int accepted = 0;
    for (const Bytes& whole : files) {
        std::vector<Bytes> damaged;
        // Every proper prefix, from 0 bytes to one short of the whole file.
        for (std::size_t n = 0; n < whole.size(); ++n)
            damaged.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        // Overwrites 4 bytes with 0xFF at every even offset from 4, so any 32-bit size or count
        // field in these even-aligned layouts takes its largest value at least once.
        for (std::size_t at = 4; at + 4 <= whole.size(); at += 2) {
            Bytes copy = whole;
            std::fill(copy.begin() + static_cast<std::ptrdiff_t>(at),
                      copy.begin() + static_cast<std::ptrdiff_t>(at + 4), 0xFF);
            damaged.push_back(copy);
        }
        for (const Bytes& file : damaged) {
            platform::MemorySource source(file);
            AudioFileInfo info;
            ImportReport report;
            int frames = read_header(source, info, &report);
            // A zero frame count must always come with a refusal, so no file is turned away
            // silently.
            if (frames == 0) {
                EXPECT_NE(refusal_text(report), "");
                continue;
            }
            ++accepted;
            ASSERT_EQ(refusal_text(report), "");
            ASSERT_GT(info.data_bytes, 0);
            // Widened to 64 bits so that a huge offset plus a huge size cannot wrap and pass the
            // check.
            ASSERT_LE(std::int64_t{info.data_offset} + info.data_bytes, static_cast<std::int64_t>(file.size()));
            // The declared frames must fit in the data bytes. For example 100 stereo 16-bit frames
            // need 100 * 2 * 2 = 400 bytes.
            ASSERT_LE(std::int64_t{frames} * info.channels * (info.bits / 8), info.data_bytes);
            ASSERT_TRUE(info.channels == 1 || info.channels == 2);
            ASSERT_GE(static_cast<double>(info.rate), kMinSampleRate);
            // An accepted loop must satisfy 0 <= start < end <= frames, whatever the damaged loop
            // fields said.
            if (info.loop_on) {
                ASSERT_GE(info.loop_start, 0);
                ASSERT_LT(info.loop_start, info.loop_end);
                ASSERT_LE(info.loop_end, frames);
            }
            // Each repair note must stay on one line, even when it quotes damaged values.
            for (const auto& r : repair_texts(report)) ASSERT_EQ(r.find('\n'), std::string::npos) << r;
        }
    }
    // Makes sure enough damaged copies were still accepted for the checks above to have been
    // exercised.
    EXPECT_GT(accepted, 100);
}

// One test instance per entry of tool_encodings, each a file written by an external tool.
class ToolMadeHeader : public ::testing::TestWithParam<test::ToolEncoding> {};

// The data offset found by looking for the data chunk's id, independently of the chunk walk.
std::int64_t searched_data_offset(const Bytes& file, bool aiff)
{
    // Views the bytes as text only to search for a chunk id, apart from the reader's chunk walk.
    std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    // Starting the search at byte 12 skips the RIFF or FORM header.
    std::size_t at = text.find(aiff ? "SSND" : "data", 12);
    if (at == std::string_view::npos) return -1;
    // A WAV data chunk's samples start right after its 8-byte id and size.
    if (!aiff) return static_cast<std::int64_t>(at) + 8;
    // Reads the SSND offset field as big-endian. The samples then start after the 8-byte chunk
    // header, the 4-byte offset and the 4-byte block size, plus that offset.
    std::uint32_t offset = static_cast<std::uint32_t>(file[at + 8]) << 24 |
                           static_cast<std::uint32_t>(file[at + 9]) << 16 |
                           static_cast<std::uint32_t>(file[at + 10]) << 8 | file[at + 11];
    return static_cast<std::int64_t>(at) + 16 + offset;
}

TEST_P(ToolMadeHeader, ReportsWhatTheToolWrote)
{
    const test::ToolEncoding& e = GetParam();
    // Skips the test instead of failing it when the tool is not installed.
    if (!test::have_tool(e.Tool)) GTEST_SKIP() << e.Tool << " is not installed (scripts/install-deps.sh installs it)";
    test::AudioScratchDir dir("audio_reader_tools");
    auto path = test::make_tool_file(e, dir);
    ASSERT_FALSE(path.empty()) << e.Tool << " " << e.Options << " failed";
    auto source = platform::FileSource::open(path);
    ASSERT_TRUE(source);
    // Reads the whole file into memory for searched_data_offset, while read_header gets the file
    // source itself.
    Bytes file(static_cast<std::size_t>(source->size()));
    source->read_at(0, file.data(), file.size());

    AudioFileInfo info;
    ImportReport report;
    int frames = read_header(*source, info, &report);
    SCOPED_TRACE(e.Container);
    ASSERT_EQ(refusal_text(report), "");
    // A well-formed file from a tool should need no repairs.
    EXPECT_TRUE(repair_texts(report).empty());
    EXPECT_EQ(frames, test::tool_frames(e));
    EXPECT_EQ(info.channels, e.Channels);
    EXPECT_EQ(info.bits, e.Bits);
    EXPECT_EQ(info.format, e.Format);
    EXPECT_EQ(info.big_endian, e.BigEndian);
    // The rate is compared as a float, since that is how the test compares info.rate with
    // kToolRate.
    EXPECT_EQ(info.rate, static_cast<float>(test::kToolRate));
    // Any container whose extension is not "wav" is searched as AIFF, for its SSND chunk.
    EXPECT_EQ(info.data_offset, searched_data_offset(file, std::string(e.Extension) != "wav"));
    EXPECT_EQ(info.loop_on, 0);
}

// Names each instance after its encoding, so a failure shows which tool file it was.
INSTANTIATE_TEST_SUITE_P(Encodings, ToolMadeHeader, ::testing::ValuesIn(test::tool_encodings()),
                         [](const auto& param) { return param.param.name(); });

// sndfile-convert carries a WAV's sampler loop over, so the loop is read
// from a tool's writing too; its u-law and A-law AIFC files are refused.
TEST(AudioFileReader, SndfileLoopsAndCompressedAifc)
{
    // Needs sndfile-convert on the PATH; without it the test is skipped.
    if (!test::have_tool("sndfile-convert"))
        GTEST_SKIP() << "sndfile-convert is not installed (scripts/install-deps.sh installs it)";
    test::AudioScratchDir dir("audio_reader_sndfile");
    // The source WAV loops inclusive frames 10 to 89, so a kept loop reads as 10 to 90.
    test::write_file(dir / "loop.wav", wav_with_smpl(test::wav_smpl(1, 10, 89)));
    struct Case {
        const char* Options;
        const char* Out;
        const char* Refusal;
    } cases[] = {
        {"-pcm24", "loop24.wav", ""},
        {"-ulaw", "ulaw.aif", "AIFC compression 'ulaw' is not supported"},
        {"-alaw", "alaw.aif", "AIFC compression 'alaw' is not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Out);
        // Paths are put in single quotes for the shell, and the tool's output is thrown away so
        // only its exit status counts.
        std::string command = std::string("sndfile-convert ") + c.Options + " '" + (dir / "loop.wav").string() + "' '" +
                              (dir / c.Out).string() + "' >/dev/null 2>&1";
        // A nonzero exit status from the conversion stops the test here.
        ASSERT_EQ(std::system(command.c_str()), 0);
        auto source = platform::FileSource::open(dir / c.Out);
        ASSERT_TRUE(source);
        AudioFileInfo info;
        ImportReport report;
        int frames = read_header(*source, info, &report);
        // An empty Refusal string marks the one conversion that should be accepted.
        if (*c.Refusal) {
            EXPECT_EQ(frames, 0);
            EXPECT_NE(refusal_text(report).find(c.Refusal), std::string::npos) << refusal_text(report);
            continue;
        }
        // The 24-bit copy must keep all 100 frames and carry the sampler loop through the
        // conversion.
        EXPECT_EQ(frames, 100);
        EXPECT_EQ(info.bits, 24);
        EXPECT_EQ(info.loop_on, 1);
        EXPECT_EQ(info.loop_start, 10);
        EXPECT_EQ(info.loop_end, 90);
    }
}

}  // namespace
}  // namespace tk
