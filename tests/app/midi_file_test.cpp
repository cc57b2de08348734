/*
 * Builds MIDI files byte by byte and checks what `read_midi_file` makes of them. `put_be` and
 * `quantity` write fixed-width and variable-length numbers, `Track` collects delta-timed events,
 * and `song` wraps tracks in an MThd header and MTrk chunks. `read_ok` parses from memory and
 * expects success. The tests cover running status, tempo maps, frame-based division, refusal of
 * malformed files, and foreign chunks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/midi_file.h"
#include "platform/files/byte_source.h"

namespace tk {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put_be(Bytes& b, std::uint32_t v, int n)
{
    // Writes the low n bytes of v, most significant first: put_be(b, 6, 4) appends 00 00 00 06.
    for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes quantity(std::uint32_t v)
{
    // Seven bits a byte, with the high bit set on all but the last: 480 = 0x1E0 gives 0x60, then 3
    // is put in front as 0x83, so 83 60; 0x0FFFFFFF gives FF FF FF 7F.
    Bytes out{static_cast<std::uint8_t>(v & 0x7F)};
    while (v >>= 7) out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
    return out;
}

// A track body from (delta, bytes) pairs; the end-of-track event is added unless told not to.
struct Track {
    Bytes body;
    Track& at(std::uint32_t delta, Bytes event)
    {
        Bytes d = quantity(delta);
        body.insert(body.end(), d.begin(), d.end());
        body.insert(body.end(), event.begin(), event.end());
        return *this;
    }
    Track& tempo(std::uint32_t delta, std::uint32_t micros)
    {
        // Tempo meta event: three bytes of microseconds per quarter note, high byte first.
        return at(delta, {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(micros >> 16),
                          static_cast<std::uint8_t>(micros >> 8), static_cast<std::uint8_t>(micros)});
    }
    Bytes ended() const
    {
        // Works on a copy, so `body` stays without an end-of-track event for tests that need a
        // track without one.
        Bytes b = body;
        b.insert(b.end(), {0x00, 0xFF, 0x2F, 0x00});
        return b;
    }
};

Bytes song(int format, int division, const std::vector<Bytes>& tracks, int announced = -1)
{
    Bytes b{'M', 'T', 'h', 'd'};
    put_be(b, 6, 4);
    put_be(b, static_cast<std::uint32_t>(format), 2);
    // A non-negative `announced` overrides the real track count, so a header can claim tracks that
    // are not there.
    put_be(b, static_cast<std::uint32_t>(announced >= 0 ? announced : static_cast<int>(tracks.size())), 2);
    // Masking to 16 bits turns a negative frame-based division into its two's-complement bytes.
    put_be(b, static_cast<std::uint32_t>(division) & 0xFFFF, 2);
    for (const Bytes& t : tracks) {
        b.insert(b.end(), {'M', 'T', 'r', 'k'});
        put_be(b, static_cast<std::uint32_t>(t.size()), 4);
        b.insert(b.end(), t.begin(), t.end());
    }
    return b;
}

MidiSong read_ok(const Bytes& bytes)
{
    MidiSong s;
    std::string error;
    // EXPECT rather than ASSERT, so a failed parse still returns; callers guard the event count
    // with ASSERT before indexing.
    EXPECT_TRUE(read_midi_file(platform::MemorySource(bytes), s, error)) << error;
    return s;
}

TEST(MidiFile, FormatZeroWithRunningStatusSkipsMetaAndSysex)
{
    Track t;
    t.at(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7})             // SysEx
        .at(0, {0xFF, 0x03, 0x04, 'N', 'a', 'm', 'e'})  // track name
        .at(0, {0x90, 60, 100})
        .at(480, {62, 90})               // running status
        .at(0, {0xFF, 0x01, 0x01, 'x'})  // text between keeps the running status
        .at(240, {64, 80})
        .at(0, {0xC1, 5})
        .at(0x0FFFFFFF, {0x80, 60, 0});  // the largest delta
    // SysEx and meta events produce no events, leaving 5: note-on 60, 62, 64, program change and
    // note-off.
    MidiSong s = read_ok(song(0, 480, {t.ended()}));
    ASSERT_EQ(s.Events.size(), 5u);
    EXPECT_EQ(s.Events[1].Status, 0x90);
    EXPECT_EQ(s.Events[1].Data1, 62);
    // 480 ticks at 480 ticks a beat is one beat, 0.5 s at 120 bpm; event 2 is at tick 720, 0.75 s.
    EXPECT_DOUBLE_EQ(s.Events[1].Seconds, 0.5);  // 120 beats per minute by default
    EXPECT_DOUBLE_EQ(s.Events[2].Seconds, 0.75);
    // A program change has one data byte, so the event is two bytes long.
    EXPECT_EQ(s.Events[3].Size, 2);
    EXPECT_EQ(s.Events[3].Data1, 5);
    EXPECT_EQ(s.Events[4].Tick, 720 + 0x0FFFFFFF);
    // 0.75 s × 44100 = 33075 frames.
    EXPECT_EQ(frame_at(s.Events[2].Seconds, 44100.0), 33075);
}

TEST(MidiFile, FormatOneMergesTracksUnderOneTempoMap)
{
    Track conductor;
    // Tempo 1,000,000 µs is 60 bpm; at tick 960, two beats at 480 a beat, 250,000 µs makes it 240
    // bpm.
    conductor.tempo(0, 1000000).tempo(960, 250000);  // 60 bpm, then 240 bpm after two beats
    Track a;
    a.at(480, {0x90, 60, 100}).at(480, {0x90, 61, 100}).at(960, {0x80, 60, 0});
    Track b;
    b.at(960, {0x91, 70, 100}).at(480, {0x81, 70, 0});
    MidiSong s = read_ok(song(1, 480, {conductor.ended(), a.ended(), b.ended()}));
    ASSERT_EQ(s.Events.size(), 5u);
    EXPECT_EQ(s.TrackCount, 3);
    std::vector<std::pair<int, double>> got;
    for (const auto& e : s.Events) got.push_back({e.Status << 8 | e.Data1, e.Seconds});
    // Note-on 60 at tick 480 is 1.0 s and 61 at tick 960 is 2.0 s; note-off 70 at tick 1440 is 2.0
    // + 0.25 = 2.25 s, and note-off 60 at tick 1920 is 2.0 + 2 × 0.25 = 2.5 s.
    std::vector<std::pair<int, double>> expected = {
        {0x903C, 1.0}, {0x903D, 2.0}, {0x9146, 2.0}, {0x8146, 2.25}, {0x803C, 2.5}};
    EXPECT_EQ(got, expected);  // equal times keep track order
    EXPECT_DOUBLE_EQ(s.LengthSeconds, 2.5);
}

TEST(MidiFile, SmpteDivisionCountsFramesNotBeats)
{
    Track t;
    t.tempo(0, 1000000).at(250, {0x90, 60, 1});
    // -(25 << 8) + 40 = -6360, which is 0xE728 in 16 bits: a high byte of -25 and 40 ticks a
    // frame; 250 ticks are 0.25 s whatever the tempo says.
    MidiSong s = read_ok(song(0, -(25 << 8) + 40, {t.ended()}));  // 25 frames of 40 ticks: 1000 ticks a second
    ASSERT_EQ(s.Events.size(), 1u);
    EXPECT_DOUBLE_EQ(s.Events[0].Seconds, 0.25);
}

TEST(MidiFile, MalformedFilesAreRefusedWithAReason)
{
    Track good;
    good.at(0, {0x90, 60, 100});
    const Bytes ok = song(0, 96, {good.ended()});
    Bytes lyingLength = ok;
    // The header fills bytes 0–13 and the track length bytes 18–21, so this sets the low byte of
    // the track length far above what follows.
    lyingLength[21] = 0x40;  // the track claims more than the file holds
    Bytes truncatedEvent = song(0, 96, {Bytes{0x00, 0x90, 60}});
    Bytes noStatus = song(0, 96, {Bytes{0x00, 60, 100}});
    // Five delta bytes, one more than a variable-length number may have.
    Bytes longDelta = song(0, 96, {Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 1, 1}});
    // The meta length decodes to far more bytes than the track holds.
    Bytes hugeMeta = song(0, 96, {Bytes{0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F}});
    Bytes manyTracks = song(1, 96, {good.ended()}, 65535);
    Bytes badData = song(0, 96, {Bytes{0x00, 0x90, 0xC0, 1}});
    Bytes format2 = song(2, 96, {good.ended()});
    Bytes zeroDivision = song(0, 0, {good.ended()});
    Bytes zeroTempo = song(0, 96, {Track{}.tempo(0, 0).ended()});
    Bytes realtime = song(0, 96, {Bytes{0x00, 0xF8}});
    struct Case {
        const char* name;
        const Bytes& bytes;
        const char* says;
    } cases[] = {
        {"empty", Bytes{}, "no MThd"},
        {"lying length", lyingLength, "runs past the end of the file"},
        {"truncated event", truncatedEvent, "cut short"},
        {"no status", noStatus, "without a status"},
        {"long delta", longDelta, "longer than four bytes"},
        {"huge meta", hugeMeta, "runs past the track"},
        {"many tracks", manyTracks, "announces 65535 tracks"},
        {"bad data", badData, "above 127"},
        {"format 2", format2, "format 2"},
        {"zero division", zeroDivision, "division"},
        {"zero tempo", zeroTempo, "tempo of zero"},
        {"realtime", realtime, "cannot appear"},
    };
    for (const Case& c : cases) {
        MidiSong s;
        // Preset to a nonzero value so the test can check that a refused file leaves the song
        // reset, with no events and format 0.
        s.Format = 7;
        std::string error;
        EXPECT_FALSE(read_midi_file(platform::MemorySource(c.bytes), s, error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        EXPECT_TRUE(s.Events.empty());
        EXPECT_EQ(s.Format, 0) << c.name;
    }
}

TEST(MidiFile, ForeignChunksAreSkippedAndATrackWithoutItsEndIsKept)
{
    // The header announces one track but holds no chunk yet; an unknown chunk of two bytes comes
    // before the real track.
    Bytes b = song(1, 96, {}, 1);
    b.insert(b.end(), {'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2});
    Bytes withoutEnd = song(0, 96, {Track{}.at(96, {0xB0, 7, 100}).body});
    // Skips the 14-byte header of the second song and appends only its MTrk chunk, whose body has
    // no end-of-track event.
    b.insert(b.end(), withoutEnd.begin() + 14, withoutEnd.end());
    MidiSong s = read_ok(b);
    ASSERT_EQ(s.Events.size(), 1u);
    // 96 ticks at 96 ticks a beat is one beat, 0.5 s at the default 120 bpm.
    EXPECT_DOUBLE_EQ(s.Events[0].Seconds, 0.5);
}

}  // namespace
}  // namespace tk
