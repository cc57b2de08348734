/*
 * Builds Emulator X banks and ".ebl" sample files byte by byte from plain structs, so tests
 * describe a bank instead of storing binary fixtures. Bank::bytes passes each Preset through
 * preset_body, which nests Phdr, an optional E5IC and a voice list built by voice_chunk,
 * oscillator and zone_chunks. It lays these out after a table of contents whose entries carry
 * absolute offsets. chunk and list give every piece an id and a 4-byte big-endian length, so any
 * field can be reached by a fixed offset from a chunk id, and the damage tests rely on that.
 * Ebl::bytes writes a 292-byte header holding a little-endian parameter block, then the sample
 * data.
 */
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small Emulator X banks and ".ebl" sample files written at test time from
// plain descriptions. Bank integers are big-endian; the ".ebl" parameter
// block is little-endian.
namespace tk::test::exbw {

using Bytes = std::vector<std::uint8_t>;

inline void put_be(Bytes& b, std::uint64_t v, int n)
{
    // Appends the low n bytes of v, most significant first: 0x0102 with n 2 gives 01 02.
    for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void put_le_at(Bytes& b, std::size_t at, std::uint64_t v, int n)
{
    // Overwrites in place, least significant first. at() throws rather than grows, so the bytes
    // must already exist.
    for (int i = 0; i < n; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put_be_at(Bytes& b, std::size_t at, std::uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
}
inline std::uint32_t get_be(const Bytes& b, std::size_t at, int n)
{
    std::uint32_t v = 0;
    // Reads n big-endian bytes into 32 bits, the inverse of put_be_at for n up to 4.
    for (int i = 0; i < n; ++i) v = v << 8 | b.at(at + static_cast<std::size_t>(i));
    return v;
}
inline void put_float(Bytes& b, float f)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    // The float's bit pattern goes out big-endian, like the integers.
    put_be(b, bits, 4);
}
// `from` after `to` (copied by hand: GCC's -O3 sees a null source in vector::insert here).
inline void append(Bytes& to, const Bytes& from)
{
    const std::size_t at = to.size();
    to.resize(at + from.size());
    // memcpy is skipped for an empty source, whose data() may be null.
    if (!from.empty()) std::memcpy(to.data() + at, from.data(), from.size());
}
// Takes exactly four characters, so ids shorter than four are written padded with spaces, as "TWL
// " is.
inline void put_id(Bytes& b, std::string_view id) { b.insert(b.end(), id.begin(), id.begin() + 4); }
// `chars` UTF-16 little-endian units of an ASCII text, zero-filled.
inline void put_utf16(Bytes& b, std::size_t at, std::string_view s, std::size_t chars)
{
    // Only the low byte of each unit is written. The high bytes, and any units beyond the text,
    // keep whatever b already holds, and text longer than chars is cut.
    for (std::size_t i = 0; i < chars && i < s.size(); ++i) b.at(at + 2 * i) = static_cast<std::uint8_t>(s[i]);
}
inline Bytes chunk(std::string_view id, const Bytes& body)
{
    Bytes b;
    put_id(b, id);
    // The length counts only the body, not the 8-byte header, and no pad byte follows an odd-sized
    // body.
    put_be(b, body.size(), 4);
    append(b, body);
    return b;
}
inline Bytes list(std::string_view type, const std::vector<Bytes>& items)
{
    Bytes body;
    put_id(body, type);
    for (const Bytes& item : items) append(body, item);
    // A LIST body starts with its four-character type, followed by the items back to back.
    return chunk("LIST", body);
}

struct Window {
    int Low = 0, LowFade = 0, HighFade = 0, High = 127;
};
inline Bytes window_chunk(std::string_view id, const Window& w, int code = 0)
{
    // ECCw bodies carry two more bytes, the controller code in the last of them; both kinds hold
    // the four window bytes at offsets 4 to 7.
    Bytes body(id == "ECCw" ? 10 : 8, 0);
    body[4] = static_cast<std::uint8_t>(w.Low);
    body[5] = static_cast<std::uint8_t>(w.LowFade);
    body[6] = static_cast<std::uint8_t>(w.HighFade);
    body[7] = static_cast<std::uint8_t>(w.High);
    if (id == "ECCw") body[9] = static_cast<std::uint8_t>(code);
    return chunk(id, body);
}

struct Zone {
    std::uint16_t SampleId = 1;
    float FineTune = 0;
    int RootKey = 60;
    float Volume = 0;
    int Pan = 0;
    std::vector<Window> Windows{{}, {}};  // key, velocity
};

struct Envelope {
    std::array<float, 6> Times{};
    std::array<float, 6> Levels{};
};

struct Cord {
    int Source = 0, Destination = 0;
    float Amount = 0;
};

struct ControllerWindow {
    int Code = 0;
    Window Range;
};

struct Voice {
    std::vector<Zone> Zones{};
    std::vector<Window> Windows{{}, {}};  // inside its "TWL " list
    std::vector<ControllerWindow> ControllerWindows{};
    float StartPercent = 0;
    int CoarseTune = 0, Transpose = 0;
    float FineTune = 0;
    int KeyTrackingOff = 0, Mode = 0;
    bool Linked = false;
    int LinkedPreset = 0;
    float Volume = 0;
    int Pan = 0;
    std::optional<std::array<float, 3>> Filter{};  // type, normalised cutoff, normalised resonance
    std::vector<Envelope> Envelopes{};
    std::vector<Cord> Cords{};
    std::vector<std::array<float, 2>> Lfos{};  // delay, rate
};

struct Preset {
    std::string Name{};
    int Bank = 0, Program = 0;
    int Transpose = 0;
    float Volume = 0;
    std::optional<std::array<std::uint8_t, 16>> Controllers{};
    std::vector<Voice> Voices{};
};

struct SampleEntry {
    std::uint16_t Id = 1;
    std::int32_t Number = 1;
};

inline Bytes oscillator(const Voice& v)
{
    // The oscillator body holds the link flag at 4, the linked preset (2 bytes) at 8 and the start
    // percent at 10. Coarse tune is at 14, transpose at 15, fine tune at 16, the key tracking flag
    // at 24 and the mode at 25; the other bytes stay 0.
    Bytes body(26, 0);
    body[4] = v.Linked ? 1 : 0;
    put_be_at(body, 8, static_cast<std::uint32_t>(v.LinkedPreset), 2);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v.StartPercent, 4);
    put_be_at(body, 10, bits, 4);
    body[14] = static_cast<std::uint8_t>(v.CoarseTune);
    body[15] = static_cast<std::uint8_t>(v.Transpose);
    std::memcpy(&bits, &v.FineTune, 4);
    put_be_at(body, 16, bits, 4);
    body[24] = static_cast<std::uint8_t>(v.KeyTrackingOff);
    body[25] = static_cast<std::uint8_t>(v.Mode);
    return chunk("E5Oc", body);
}

inline Bytes zone_chunks(const Zone& z)
{
    // The Zhdr body is 4 zero bytes, then the sample id (2 bytes), fine tune, root key, volume and
    // pan: 16 bytes in all.
    Bytes h(4, 0);
    put_be(h, z.SampleId, 2);
    put_float(h, z.FineTune);
    h.push_back(static_cast<std::uint8_t>(z.RootKey));
    put_float(h, z.Volume);
    h.push_back(static_cast<std::uint8_t>(z.Pan));
    Bytes b = chunk("Zhdr", h);
    std::vector<Bytes> windows;
    for (const Window& w : z.Windows) windows.push_back(window_chunk("ETW ", w));
    // The zone's windows follow Zhdr as a sibling TWL list, not inside it.
    const Bytes l = list("TWL ", windows);
    append(b, l);
    return b;
}

inline Bytes voice_chunk(const Voice& v)
{
    // Sub-chunks go in a fixed order: Vhdr, E5Oc and E5Am, then E5Fl only when a filter is set.
    // After those come the window, controller window, envelope, cord and LFO lists, and last the
    // zone list.
    std::vector<Bytes> items{chunk("Vhdr", Bytes(8, 0)), oscillator(v)};
    Bytes amp(4, 0);
    put_float(amp, v.Volume);
    amp.push_back(static_cast<std::uint8_t>(v.Pan));
    items.push_back(chunk("E5Am", amp));
    if (v.Filter) {
        Bytes f(4, 0);
        f.push_back(static_cast<std::uint8_t>((*v.Filter)[0]));
        put_float(f, (*v.Filter)[1]);
        put_float(f, (*v.Filter)[2]);
        items.push_back(chunk("E5Fl", f));
    }
    std::vector<Bytes> windows, controllers, envelopes, cords, lfos;
    for (const Window& w : v.Windows) windows.push_back(window_chunk("ETW ", w));
    for (const ControllerWindow& c : v.ControllerWindows) controllers.push_back(window_chunk("ECCw", c.Range, c.Code));
    for (const Envelope& e : v.Envelopes) {
        // The envelope body is 10 zero bytes, then six stages of time, level and a zero byte: 64
        // bytes in all.
        Bytes body(10, 0);
        for (int k = 0; k < 6; ++k) {
            put_float(body, e.Times[static_cast<std::size_t>(k)]);
            put_float(body, e.Levels[static_cast<std::size_t>(k)]);
            body.push_back(0);
        }
        envelopes.push_back(chunk("E5Ev", body));
    }
    for (const Cord& c : v.Cords) {
        Bytes body(4, 0);
        body.push_back(static_cast<std::uint8_t>(c.Source));
        body.push_back(static_cast<std::uint8_t>(c.Destination));
        put_float(body, c.Amount);
        cords.push_back(chunk("E5Cd", body));
    }
    for (const auto& l : v.Lfos) {
        Bytes body(4, 0);
        put_float(body, l[0]);
        put_float(body, l[1]);
        lfos.push_back(chunk("E5LF", body));
    }
    // Empty lists are still written, holding just their type id.
    items.push_back(list("TWL ", windows));
    items.push_back(list("CCWL", controllers));
    items.push_back(list("EvL ", envelopes));
    items.push_back(list("CrdL", cords));
    items.push_back(list("LFOL", lfos));
    std::vector<Bytes> zones;
    for (const Zone& z : v.Zones) zones.push_back(zone_chunks(z));
    items.push_back(list("E5ZL", zones));
    Bytes body;
    for (const Bytes& item : items) append(body, item);
    return chunk("E5V1", body);
}

// The body of a preset chunk: its number, then its sub-chunks.
inline Bytes preset_body(const Preset& p)
{
    Bytes body;
    // Bank and program share one 16-bit number, with the program in the low 7 bits: bank 3,
    // program 17 gives 3 << 7 | 17 = 401.
    put_be(body, static_cast<std::uint32_t>(p.Bank << 7 | p.Program), 2);
    // The Phdr body holds the UTF-16 name at 4 (up to 31 units), the voice count at 132, the
    // transpose at 137 and the volume at 138.
    Bytes hdr(142, 0);
    put_utf16(hdr, 4, p.Name, 31);
    put_be_at(hdr, 132, p.Voices.size(), 4);
    hdr[137] = static_cast<std::uint8_t>(p.Transpose);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &p.Volume, 4);
    put_be_at(hdr, 138, bits, 4);
    const Bytes h = chunk("Phdr", hdr);
    append(body, h);
    if (p.Controllers) {
        // Filled by index: GCC's -O3 sees a null pointer in the insert's reallocation.
        Bytes ic(4 + p.Controllers->size(), 0);
        for (std::size_t i = 0; i < p.Controllers->size(); ++i) ic[4 + i] = (*p.Controllers)[i];
        const Bytes c = chunk("E5IC", ic);
        append(body, c);
    }
    std::vector<Bytes> voices;
    for (const Voice& v : p.Voices) voices.push_back(voice_chunk(v));
    const Bytes l = list("E5VL", voices);
    append(body, l);
    return body;
}

struct Bank {
    std::vector<Preset> Presets{};
    std::vector<SampleEntry> Samples{};

    // The table of contents first, then the preset chunks, then the sample lists.
    Bytes bytes() const
    {
        std::vector<Bytes> bodies;
        for (const Preset& p : Presets) bodies.push_back(preset_body(p));
        const std::size_t entries = Presets.size() + Samples.size();
        // 12 bytes of FORM header and type, 8 of TOC2 chunk header, then 78 bytes per entry; the
        // first preset chunk starts right after these.
        const std::size_t tocEnd = 12 + 8 + 78 * entries;
        Bytes toc;
        std::size_t at = tocEnd;
        for (const Bytes& body : bodies) {
            put_id(toc, "E5P1");
            put_be(toc, body.size(), 4);
            Bytes entry(70, 0);
            // Each entry's first 4 bytes give the absolute offset of its chunk's id. at then moves
            // past the 8-byte header and the body of the chunk just placed.
            put_be_at(entry, 0, at, 4);
            append(toc, entry);
            at += 8 + body.size();
        }
        Bytes lists;
        for (const SampleEntry& s : Samples) {
            put_id(toc, "E5SL");
            put_be(toc, 16, 4);
            Bytes entry(70, 0);
            // Sample lists come after all the preset chunks, so their offsets continue from at;
            // entry bytes 4 and 5 hold the sample id.
            put_be_at(entry, 0, at + lists.size(), 4);
            put_be_at(entry, 4, s.Id, 2);
            append(toc, entry);
            // The E5S1 body is 2 zero bytes and the sample number as 4 bytes, padded to the 16
            // bytes that the table entry states.
            Bytes body(2, 0);
            put_be(body, static_cast<std::uint32_t>(s.Number), 4);
            body.resize(16, 0);
            const Bytes c = chunk("E5S1", body);
            append(lists, c);
        }
        Bytes file;
        put_id(file, "FORM");
        // The FORM length is unknown until the file is built, so it is filled in last, as
        // everything after the file's first 8 bytes.
        put_be(file, 0, 4);
        put_id(file, "E5B0");
        const Bytes t = chunk("TOC2", toc);
        append(file, t);
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            const Bytes c = chunk("E5P1", bodies[i]);
            append(file, c);
        }
        append(file, lists);
        put_be_at(file, 4, file.size() - 8, 4);
        return file;
    }
};

// An ".ebl" file: one channel's frames after the other's.
struct Ebl {
    std::string Name = "Sample";
    int Rate = 44100;
    int Width = 2;  // bytes per sample
    bool Stereo = false;
    bool Loops = false;
    std::uint32_t Frames = 100, LoopStart = 10, LoopEnd = 90;
    std::uint32_t HeaderGap = 0;  // X: the parameter block starts at X + 102

    Bytes bytes(const Bytes& left = {}, const Bytes& right = {}) const
    {
        // length is the bytes of one channel: 100 frames of width 2 give 200.
        const std::uint32_t length = Frames * static_cast<std::uint32_t>(Width);
        Bytes b(292, 0);
        put_be_at(b, 16, HeaderGap, 4);
        put_utf16(b, 34, Name, 31);
        const std::size_t block = HeaderGap + 102;
        const std::uint32_t start1 = 0x1000;
        // With the defaults (200 bytes, no gap) the second start is 292 + 200 - 30 = 462.
        const std::uint32_t start2 = 292 + length - 30 - HeaderGap;
        const std::uint32_t starts[2] = {start1, start2};
        for (int c = 0; c < 2; ++c) {
            const std::uint32_t s = starts[c];
            const auto w = static_cast<std::uint32_t>(Width);
            // For channel c, the block holds four 32-bit positions at 4c, 8 + 4c, 16 + 4c and 24 +
            // 4c. They are the start, the last sample (start + length - width), the loop start and
            // the sample before the loop end. With start 0x1000, width 2 and LoopEnd 90, the loop
            // end is 0x1000 + 178.
            put_le_at(b, block + 4 * static_cast<std::size_t>(c), s, 4);
            put_le_at(b, block + 8 + 4 * static_cast<std::size_t>(c), s + length - w, 4);
            put_le_at(b, block + 16 + 4 * static_cast<std::size_t>(c), s + LoopStart * w, 4);
            put_le_at(b, block + 24 + 4 * static_cast<std::size_t>(c), s + LoopEnd * w - w, 4);
        }
        put_le_at(b, block + 32, static_cast<std::uint32_t>(Rate), 2);
        b.at(block + 38) = Loops ? 1 : 0;
        // 3 marks stereo and 1 marks mono.
        b.at(block + 42) = Stereo ? 3 : 1;
        b.at(block + 43) = static_cast<std::uint8_t>(Width);
        Bytes l = left, r = right;
        // Given data is cut or padded to length. Padding uses 0x11 on the left and 0x22 on the
        // right, so the channels can be told apart.
        l.resize(length, 0x11);
        r.resize(length, 0x22);
        append(b, l);
        // The right channel follows the left only for stereo; a mono file holds one channel's
        // bytes.
        if (Stereo) append(b, r);
        return b;
    }
};

}  // namespace tk::test::exbw
