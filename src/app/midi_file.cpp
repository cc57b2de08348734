/*
 * Parses a Standard MIDI File held fully in memory. read_header checks the MThd chunk. Each MTrk
 * chunk is then walked by a TrackReader over a bounds-checked Cursor, which appends channel
 * messages and tempo changes to lists shared by all tracks. Afterwards the events are stably
 * sorted by tick, and TickClock converts ticks to seconds under the collected tempo map, which
 * requires ascending ticks. Each failure leaves a one-line reason, naming the track and byte
 * offset where there is one.
 */
#include "app/midi_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/files/byte_source.h"

namespace tk {

namespace {

// Songs are kilobytes; anything this large is not a song.
constexpr std::int64_t kMidiFileLimit = 64LL << 20;
// Each chunk starts with a four-byte type and a four-byte big-endian length.
constexpr std::size_t kChunkHeader = 8;

struct TempoChange {
    std::int64_t Tick = 0;
    // The tempo in effect before any tempo event, in microseconds per quarter note.
    std::uint32_t MicrosPerQuarter = 500000;
};

// Reading position inside one chunk; every read checks what is left.
class Cursor {
public:
    Cursor(const std::uint8_t* data, std::size_t begin, std::size_t end) : data_(data), pos_(begin), end_(end) {}
    bool done() const { return pos_ >= end_; }
    std::size_t offset() const { return pos_; }
    std::size_t left() const { return end_ - pos_; }
    bool byte(std::uint8_t& value)
    {
        if (done()) return false;
        value = data_[pos_++];
        return true;
    }
    // Unchecked; callers test done() first.
    std::uint8_t peek() const { return data_[pos_]; }
    bool skip(std::size_t count)
    {
        if (count > left()) return false;
        pos_ += count;
        return true;
    }
    // A variable-length quantity of at most four bytes.
    bool quantity(std::uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b;
            if (!byte(b)) return false;
            // Seven bits per byte, most significant first, with the high bit meaning more bytes
            // follow. For 0x81 0x00 the value is 1 after the first byte and 128 after the second.
            // Four bytes that all carry the high bit fail.
            value = value << 7 | (b & 0x7Fu);
            if (!(b & 0x80)) return true;
        }
        return false;
    }

private:
    const std::uint8_t* data_;
    std::size_t pos_, end_;
};

std::uint32_t big_endian(const std::uint8_t* p, int n)
{
    std::uint32_t value = 0;
    for (int i = 0; i < n; ++i) value = value << 8 | p[i];
    return value;
}

std::string at_offset(std::size_t offset) { return " at byte " + std::to_string(offset); }

// Parse state for one track. Events and Tempos refer to lists shared by every track; EndTick
// becomes the track's final tick and feeds the song length.
struct TrackReader {
    int Track = 0;
    std::vector<TimedMidiEvent>& Events;
    std::vector<TempoChange>& Tempos;
    std::int64_t EndTick = 0;
    std::string Error;

    bool fail(const std::string& what, std::size_t offset)
    {
        // Tracks are counted from 1 in messages.
        Error = "track " + std::to_string(Track + 1) + ": " + what + at_offset(offset);
        return false;
    }

    bool meta_or_sysex(Cursor& c, std::uint8_t status, std::int64_t tick, bool& ended)
    {
        std::size_t start = c.offset();
        std::uint8_t type = 0;
        // SysEx statuses (0xF0, 0xF7) have no type byte; the length follows the status directly.
        if (status == 0xFF && !c.byte(type)) return fail("meta event cut short", start);
        std::uint32_t length;
        if (!c.quantity(length)) return fail("event length cut short or longer than four bytes", start);
        if (length > c.left()) return fail("event of " + std::to_string(length) + " bytes runs past the track", start);
        // content keeps the start of the event's data while c moves past the whole event, so
        // reading resumes after it whatever its type.
        Cursor content = c;
        c.skip(length);
        if (status != 0xFF) return true;
        // 0x2F ends the track; read stops even if bytes remain in the chunk.
        if (type == 0x2F) ended = true;
        if (type == 0x51) {
            if (length < 3) return fail("tempo event shorter than three bytes", start);
            std::uint8_t bytes[3] = {};
            // The tempo is the first three data bytes, big-endian, and a longer event keeps only
            // those. These reads cannot run short because length >= 3 was checked.
            for (std::uint8_t& b : bytes) content.byte(b);
            std::uint32_t tempo = big_endian(bytes, 3);
            if (tempo == 0) return fail("tempo of zero", start);
            Tempos.push_back({tick, tempo});
        }
        return true;
    }

    bool channel_message(Cursor& c, std::uint8_t status, std::int64_t tick)
    {
        TimedMidiEvent event;
        event.Tick = tick;
        event.Status = status;
        // Statuses 0xC_ and 0xD_ carry one data byte, all others two. Data2 stays 0 for the
        // one-byte kind.
        int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
        event.Size = static_cast<std::uint8_t>(1 + dataBytes);
        std::uint8_t* data[2] = {&event.Data1, &event.Data2};
        for (int i = 0; i < dataBytes; ++i) {
            std::size_t at = c.offset();
            if (!c.byte(*data[i])) return fail("event cut short", at);
            if (*data[i] & 0x80) return fail("data byte above 127", at);
        }
        Events.push_back(event);
        return true;
    }

    bool read(Cursor c)
    {
        std::int64_t tick = 0;
        std::uint8_t running = 0;
        bool ended = false;
        while (!c.done() && !ended) {
            std::size_t start = c.offset();
            std::uint32_t delta;
            if (!c.quantity(delta)) return fail("delta time cut short or longer than four bytes", start);
            tick += delta;
            if (c.done()) return fail("track ends after a delta time", start);
            std::uint8_t status = c.peek();
            // A status byte is consumed. A data byte is left in place and read as the first data
            // byte under the last channel status. For example, after 0x90 0x3C 0x40, a delta
            // followed by 0x3E 0x40 yields a second event with status 0x90.
            if (status & 0x80) {
                c.skip(1);
            } else if (running) {
                status = running;
            } else {
                return fail("data byte without a status", c.offset());
            }
            if (status == 0xFF || status == 0xF0 || status == 0xF7) {
                // Meta and SysEx events keep the running status: files in the wild rely on it.
                if (!meta_or_sysex(c, status, tick, ended)) return false;
            } else if (status >= 0xF0) {
                return fail("status byte " + std::to_string(status) + " cannot appear in a file", start);
            } else {
                running = status;
                if (!channel_message(c, status, tick)) return false;
            }
        }
        // The tick includes the deltas of meta events, so a final end-of-track event can make a
        // track longer than its last note.
        EndTick = tick;
        return true;
    }
};

// Seconds from ticks under the tempo map (or the fixed SMPTE rate).
class TickClock {
public:
    // A negative division is SMPTE. Its high byte is the negated frame rate as a signed byte and
    // its low byte is ticks per frame. High byte 0xE7 with 40 ticks gives 25 fps and 1/(25*40) = 1
    // ms per tick. A rate of 29 is taken as 30000/1001. ticksPerQuarter_ still receives the raw
    // value, but it is only used when smpteSecondsPerTick_ is zero.
    TickClock(int division, std::vector<TempoChange> tempos) : tempos_(std::move(tempos))
    {
        if (division < 0) {
            int fps = -static_cast<std::int8_t>(static_cast<std::uint16_t>(division) >> 8);
            double rate = fps == 29 ? 30000.0 / 1001.0 : fps;
            smpteSecondsPerTick_ = 1.0 / (rate * (division & 0xFF));
        }
        ticksPerQuarter_ = division;
        // A stable sort keeps tempo changes at the same tick in the order they were read, so the
        // last one read is the one in effect from that tick.
        std::stable_sort(tempos_.begin(), tempos_.end(),
                         [](const TempoChange& a, const TempoChange& b) { return a.Tick < b.Tick; });
    }

    // Ticks must come in ascending order.
    double seconds(std::int64_t tick)
    {
        if (smpteSecondsPerTick_ > 0) return static_cast<double>(tick) * smpteSecondsPerTick_;
        // Example at 480 ticks per quarter, starting at 500000 with a change to 250000 at tick
        // 480: tick 960 gives 0.5 s for the first 480 ticks plus 480*250000/480e6 = 0.25 s, 0.75 s
        // in all. tick_ and seconds_ only move forward, hence the ascending order.
        while (next_ < tempos_.size() && tempos_[next_].Tick <= tick) {
            advance_to(tempos_[next_].Tick);
            tempo_ = tempos_[next_++].MicrosPerQuarter;
        }
        advance_to(tick);
        return seconds_;
    }

private:
    void advance_to(std::int64_t tick)
    {
        seconds_ += static_cast<double>(tick - tick_) * tempo_ / (ticksPerQuarter_ * 1.0e6);
        tick_ = tick;
    }

    std::vector<TempoChange> tempos_;
    std::size_t next_ = 0;
    int ticksPerQuarter_ = 480;
    double smpteSecondsPerTick_ = 0;
    double tempo_ = 500000.0;
    std::int64_t tick_ = 0;
    double seconds_ = 0;
};

bool header_error(std::string& error, const std::string& what)
{
    error = what;
    return false;
}

bool read_header(const std::vector<std::uint8_t>& bytes, int& format, int& tracks, int& division, std::size_t& next,
                 std::string& error)
{
    // 14 bytes is the chunk header plus the three two-byte fields: format, track count and
    // division.
    if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0)
        return header_error(error, "not a Standard MIDI File (no MThd header)");
    std::uint32_t length = big_endian(&bytes[4], 4);
    if (length < 6 || length > bytes.size() - kChunkHeader)
        return header_error(error, "header length " + std::to_string(length) + " does not fit the file");
    format = static_cast<int>(big_endian(&bytes[8], 2));
    tracks = static_cast<int>(big_endian(&bytes[10], 2));
    // Read as signed 16-bit, so a set top bit gives the negative SMPTE form.
    division = static_cast<std::int16_t>(big_endian(&bytes[12], 2));
    next = kChunkHeader + length;
    if (format > 1) return header_error(error, "format " + std::to_string(format) + " is not supported (only 0 and 1)");
    if (tracks == 0) return header_error(error, "the header announces no tracks");
    if (format == 0 && tracks != 1)
        return header_error(error, "format 0 with " + std::to_string(tracks) + " tracks (it must have one)");
    // room is how many chunk headers could still fit in the file. A header announcing more tracks
    // than that fails before any track is read.
    std::size_t room = (bytes.size() - next) / kChunkHeader;
    if (static_cast<std::size_t>(tracks) > room)
        return header_error(error, "the header announces " + std::to_string(tracks) +
                                       " tracks, the file has room for " + std::to_string(room));
    // Zero is refused outright; in the SMPTE form, zero ticks per frame and a high byte of 0x80
    // are refused.
    if (division == 0 ||
        (division < 0 && ((division & 0xFF) == 0 || (static_cast<std::uint16_t>(division) >> 8) == 0x80)))
        return header_error(error, "time division " + std::to_string(division) + " is not valid");
    return true;
}

}  // namespace

bool read_midi_file(const platform::ByteSource& file, MidiSong& song, std::string& error)
{
    // Cleared first, so every failure return leaves song empty.
    song = MidiSong{};
    std::int64_t size = file.size();
    if (size > kMidiFileLimit) return header_error(error, "file of " + std::to_string(size) + " bytes is too large");
    // A negative size gives an empty buffer, which then fails the header check.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    if (!file.read_exact(0, bytes.data(), bytes.size())) return header_error(error, "the file cannot be read");

    int format = 0, tracks = 0, division = 0;
    std::size_t at = 0;
    if (!read_header(bytes, format, tracks, division, at, error)) return false;

    MidiSong result;
    std::vector<TempoChange> tempos;
    std::int64_t endTick = 0;
    // track advances only on MTrk chunks; chunks of other types are skipped without counting as a
    // track.
    for (int track = 0; track < tracks;) {
        if (bytes.size() - at < kChunkHeader)
            return header_error(
                error, "the file ends before track " + std::to_string(track + 1) + " of " + std::to_string(tracks));
        std::uint32_t length = big_endian(&bytes[at + 4], 4);
        std::size_t body = at + kChunkHeader;
        if (length > bytes.size() - body)
            return header_error(error, "track " + std::to_string(track + 1) + ": chunk length " +
                                           std::to_string(length) + " runs past the end of the file" + at_offset(at));
        if (std::memcmp(&bytes[at], "MTrk", 4) == 0) {
            TrackReader reader{track, result.Events, tempos, 0, {}};
            if (!reader.read(Cursor(bytes.data(), body, body + length))) return header_error(error, reader.Error);
            endTick = std::max(endTick, reader.EndTick);
            ++track;
        }
        at = body + length;  // chunks of other kinds are skipped
    }

    // Events at the same tick keep the order they were appended in: track by track, each in file
    // order.
    std::stable_sort(result.Events.begin(), result.Events.end(),
                     [](const TimedMidiEvent& a, const TimedMidiEvent& b) { return a.Tick < b.Tick; });
    TickClock clock(division, std::move(tempos));
    // Seconds are requested in ascending tick order, as TickClock requires.
    for (TimedMidiEvent& event : result.Events) event.Seconds = clock.seconds(event.Tick);
    // The length is the later of the longest track's end and the last event's tick.
    result.LengthSeconds = clock.seconds(std::max(endTick, result.Events.empty() ? 0 : result.Events.back().Tick));
    result.Format = format;
    result.TrackCount = tracks;
    result.Division = division;
    song = std::move(result);
    error.clear();
    return true;
}

bool read_midi_file(const std::filesystem::path& path, MidiSong& song, std::string& error)
{
    auto file = platform::FileSource::open(path);
    if (!file) {
        song = MidiSong{};
        return header_error(error, "cannot open " + path.string());
    }
    return read_midi_file(*file, song, error);
}

std::int64_t frame_at(double seconds, double sampleRate)
{
    double frame = seconds * sampleRate;
    // This test also catches NaN. Large values are clamped before the cast, and the result rounds
    // half up; for example, 1.5 s at 44100 gives 66150.
    if (!(frame > 0)) return 0;
    if (frame > 9.0e18) return static_cast<std::int64_t>(9.0e18);
    return static_cast<std::int64_t>(std::floor(frame + 0.5));
}

}  // namespace tk
