/*
 * Builds Halion preset files byte by byte for the importer tests. Sample and Program each describe
 * one record and serialise through chunk(), which frames a body as a four-byte id, a four-byte
 * size and the body; Program::add appends finished chunks to its content, so trees are built from
 * the inside out, while nested builds deep trees in a single pass. fxp and fxb wrap a finished
 * tree in the preset file header. Every field writer goes through set_at, which zero-extends the
 * buffer, so fields may be written in any order and gaps stay zero.
 */
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "loading/audio/audio_fixture_writer.h"

// Halion program (".fxp") and bank (".fxb") files built field by field: the
// VST preset header around a tree of "HaPa" programs, "HaSm" samples, a
// "Harp" saved path and the alternation trailer, every value big-endian at
// the offset its record version puts it.
namespace tk::test::halw {

using tk::test::Bytes;

// Writes value over b starting at at, zero-extending b first when it ends short; writing 1 byte at
// 10 into an empty buffer gives 11 bytes, the first 10 zero.
inline void set_at(Bytes& b, std::size_t at, const Bytes& value)
{
    if (b.size() < at + value.size()) b.resize(at + value.size(), 0);
    std::copy(value.begin(), value.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}
inline void set8(Bytes& b, std::size_t at, int v) { set_at(b, at, {static_cast<std::uint8_t>(v)}); }
inline void set16(Bytes& b, std::size_t at, std::uint32_t v)
{
    set_at(b, at, {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}
inline void set32(Bytes& b, std::size_t at, std::uint32_t v)
{
    Bytes x;
    put_be(x, v, 4);
    set_at(b, at, x);
}
inline void set_float(Bytes& b, std::size_t at, float v)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    set32(b, at, bits);
}
inline void set_double(Bytes& b, std::size_t at, double v)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    Bytes x;
    put_be(x, bits, 8);
    set_at(b, at, x);
}
// Writes s followed by a terminating zero, so it takes s.size() + 1 bytes.
inline void set_text(Bytes& b, std::size_t at, const std::string& s)
{
    Bytes x(s.begin(), s.end());
    x.push_back(0);
    set_at(b, at, x);
}

// Vectors start from their first bytes: GCC 12 misjudges an insert into an empty one.
inline Bytes chunk(const char* id, const Bytes& body)
{
    // The size field holds the body length only, not these eight header bytes.
    Bytes c(id, id + 4);
    put_be(c, body.size(), 4);
    c.insert(c.end(), body.begin(), body.end());
    return c;
}

struct Point {
    double Seconds = 0;  // to the next point
    double Level = 0;
};

struct Controller {
    float Low = 0, High = 1;
    int Number = 0;
};

struct Sample {
    // 4111 and later use counted_block, earlier versions fixed_block; 4105 also gives path and
    // name fixed 1024-byte fields.
    std::uint32_t Version = 4112;
    std::string Path, Name;
    bool MarkedHeader = false;  // the marker byte 255: texts start 70 bytes later

    double MainLevel = 1, Pan = 0.5;
    float LevelFactor = 1;
    int RootKey = 60, Octave = 5, Semitones = 0;
    // 0.5 reads back as no fine tuning in the importer test, and 0.75 as 50.
    float FineTune = 0.5f;
    bool KeyTrackingOff = false, PanLevelIgnored = false;  // the latter only before 4111
    // Default amplitude envelope: full level after 0.01 s, held 0.5 s, then a final silent point,
    // with point 1 as sustain; the filter envelope is empty.
    std::vector<Point> Amplitude{{0.01, 1}, {0.5, 1}, {0, 0}}, Filter;
    int AmplitudeSustain = 1, FilterSustain = 0;
    bool AmplitudeOff = false, FilterEnvelopeOff = false, FilterOff = false;
    float Cutoff = 1, Resonance = 0;
    double LoopStart = 0, LoopEnd = 0, Start = 0, End = 0;
    int LoopMode = 0, ExclusiveGroup = 0;
    int KeyLow = 0, KeyHigh = 127, VelocityLow = 0, VelocityHigh = 127;
    std::array<int, 2> KeyFade{}, VelocityFade{};
    std::array<Controller, 3> Controllers{};
    int TriggerMode = 1;
    std::array<int, 3> ConditionModes{}, Combinations{};
    int Lists8 = 0, Lists12 = 0, Lists12More = 0;  // counted lists before the parameter section

    // The counted layout (4111 and later): envelope lists, then the parameter and trigger sections.
    Bytes counted_block() const
    {
        // Offsets after the filter points shift by 24 bytes per filter point, those after the
        // amplitude points by 24 more per amplitude point, and the parameter section further by
        // the three list counts, so each later field is computed from the counts before it.
        Bytes p;
        set_double(p, 0, MainLevel);
        set_double(p, 8, Pan);
        set8(p, 39, RootKey);
        set8(p, 43, Octave);
        set8(p, 47, Semitones);
        set_float(p, 48, FineTune);
        set8(p, 55, KeyTrackingOff ? 1 : 0);
        const std::size_t nf = Filter.size(), na = Amplitude.size();
        set8(p, 71, static_cast<int>(nf));
        put_points(p, 72, Filter, 24);
        set8(p, 72 + 24 * nf + 3, FilterSustain);
        const std::size_t e = 88 + 24 * nf;
        set8(p, e + 7, FilterEnvelopeOff);
        set8(p, e + 11, FilterOff);
        set8(p, e + 27, static_cast<int>(na));
        put_points(p, e + 28, Amplitude, 24);
        set8(p, e + 28 + 24 * na + 3, AmplitudeSustain);
        const std::size_t f = 132 + 24 * nf + 24 * na;
        set_float(p, f, LevelFactor);
        set8(p, f + 6, AmplitudeOff);
        const std::size_t g = 24 * nf + 24 * na;
        set8(p, g + 171, Lists8);
        const std::size_t m = 8 * static_cast<std::size_t>(Lists8);
        set8(p, g + m + 177, Lists12);
        const std::size_t k = 12 * static_cast<std::size_t>(Lists12);
        set8(p, g + m + k + 179, Lists12More);
        // Parameter section start, 48 bytes earlier for 4111 than for later versions. With no
        // filter points, the three default amplitude points and no lists, g is 72 and r is 364 for
        // 4111, 412 otherwise.
        const std::size_t r = g + m + k + 12 * static_cast<std::size_t>(Lists12More) + (Version == 4111 ? 292 : 340);
        set_float(p, r, Cutoff);
        set_float(p, r + 4, Resonance);
        put_parameters(p, r + 26, r + 73, r + 218, r + 241, r + 257);
        set8(p, r + 305, KeyFade[0]);
        set8(p, r + 309, KeyFade[1]);
        set8(p, r + 313, VelocityFade[0]);
        set8(p, r + 317, VelocityFade[1]);
        const std::size_t t = r + 318;
        // Three controller slots of 12 bytes each: low and high as floats, the controller number
        // in the last byte.
        for (std::size_t c = 0; c < 3; ++c) {
            set_float(p, t + 12 * c, Controllers[c].Low);
            set_float(p, t + 12 * c + 4, Controllers[c].High);
            set8(p, t + 12 * c + 11, Controllers[c].Number);
        }
        set8(p, t + 39, TriggerMode);
        for (std::size_t c = 0; c < 3; ++c) {
            set8(p, t + 43 + 4 * c, ConditionModes[c]);
            set8(p, t + 55 + 4 * c, Combinations[c]);
        }
        p.resize(t + 64, 0);
        return p;
    }

    // The fixed layout of versions before 4111 (up to 8 points per envelope fit).
    Bytes fixed_block() const
    {
        // Fields sit at fixed offsets in an 812-byte block, so the order of writes does not
        // matter; each point takes 16 bytes, seconds then level.
        Bytes p(812, 0);
        set8(p, 199, static_cast<int>(Filter.size()));
        put_points(p, 208, Filter, 16);
        set8(p, 339, FilterSustain);
        set8(p, 359, static_cast<int>(Amplitude.size()));
        put_points(p, 368, Amplitude, 16);
        set8(p, 499, AmplitudeSustain);
        set8(p, 799, FilterEnvelopeOff);
        set8(p, 807, FilterOff);
        set_float(p, 636, LevelFactor);
        set8(p, 803, AmplitudeOff);
        set_double(p, 584, MainLevel);
        set_double(p, 592, Pan);
        set8(p, 715, RootKey);
        set8(p, 703, Octave);
        set8(p, 775, Semitones);
        set_float(p, 616, FineTune);
        set8(p, 767, KeyTrackingOff ? 1 : 0);
        set8(p, 811, PanLevelIgnored);
        set_float(p, 624, Cutoff);
        set_float(p, 628, Resonance);
        put_parameters(p, 0, 47, 648, 667, 687);
        return p;
    }

    Bytes chunk() const
    {
        Bytes body;
        set32(body, 0, Version);
        const std::size_t base = MarkedHeader ? 78 : 8;  // chunk start + 86 or + 16
        if (MarkedHeader) set8(body, 8, 255);
        std::size_t at = base;
        // Version 4105 gives path and name 1024 bytes each, zero-padded; other versions pack them
        // back to back, each with its terminating zero.
        if (Version == 4105) {
            set_text(body, at, Path);
            set_text(body, at + 1024, Name);
            at += 2048;
        } else {
            set_text(body, at, Path);
            at += Path.size() + 1;
            set_text(body, at, Name);
            at += Name.size() + 1;
        }
        // The parameter block starts right after the last text byte.
        set_at(body, at, Version >= 4111 ? counted_block() : fixed_block());
        return halw::chunk("HaSm", body);
    }

private:
    static void put_points(Bytes& p, std::size_t at, const std::vector<Point>& points, std::size_t stride)
    {
        for (std::size_t i = 0; i < points.size(); ++i) {
            set_double(p, at + stride * i, points[i].Seconds / 10.0);
            set_double(p, at + stride * i + 8, points[i].Level);
        }
    }

    // Loops, sample start and end, exclusive group, key and velocity ranges.
    void put_parameters(Bytes& p, std::size_t loops, std::size_t loopMode, std::size_t startEnd, std::size_t group,
                        std::size_t ranges) const
    {
        set_double(p, loops, LoopStart);
        set_double(p, loops + 8, LoopEnd);
        set8(p, loopMode, LoopMode);
        set_double(p, startEnd, Start);
        set_double(p, startEnd + 8, End);
        set8(p, group, ExclusiveGroup);
        set8(p, ranges, KeyLow);
        set8(p, ranges + 4, KeyHigh);
        set8(p, ranges + 8, VelocityLow);
        set8(p, ranges + 12, VelocityHigh);
    }
};

struct Program {
    explicit Program(std::string name, std::uint32_t version = 4112) : Name(std::move(name)), Version(version) {}

    std::string Name;
    std::uint32_t Version = 4112;
    std::array<std::uint8_t, 16> VoiceGroups{};
    Bytes Content;  // nested chunks

    // Appends the bytes as given, so a raw trailer or a hand-edited chunk can be added; returns
    // this program so calls can be chained.
    Program& add(const Bytes& nested)
    {
        Content.insert(Content.end(), nested.begin(), nested.end());
        return *this;
    }
    Program& add(const Sample& s) { return add(s.chunk()); }
    Program& add(const Program& p) { return add(p.chunk()); }

    // Nested content starts 2048 bytes into the chunk; the size counts it.
    Bytes chunk() const
    {
        // A 2040-byte head follows the 8-byte chunk header: version at body offset 0, one byte per
        // voice group at 299 + 4k, the name from 360.
        Bytes body(2040, 0);
        set32(body, 0, Version);
        for (std::size_t k = 0; k < 16; ++k) set8(body, 299 + 4 * k, VoiceGroups[k]);
        set_text(body, 360, Name);
        // Cuts the head back to 2040 bytes should the name run past it, keeping the content at
        // chunk offset 2048.
        body.resize(2040, 0);
        body.insert(body.end(), Content.begin(), Content.end());
        // Eight zero bytes follow the content and count in the size: with 100 bytes of content the
        // size field holds 2148 and the chunk is 2156 bytes long.
        body.resize(body.size() + 8, 0);
        Bytes c = halw::chunk("HaPa", body);
        set32(c, 4, static_cast<std::uint32_t>(2048 + Content.size()));
        return c;
    }
};

inline Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Programs each nested in the one before, `inner` in the last, built in one
// pass: thousands of levels would take minutes through Program::add.
inline Bytes nested(const std::vector<Program>& levels, const Bytes& inner)
{
    // Walks the levels from innermost out. Each head is cut to its first 2048 bytes, dropping any
    // content the level already holds, and records 2048 plus every byte nested inside it; each
    // level then adds 2056 for its head and its eight padding bytes.
    std::vector<Bytes> heads;
    std::size_t content = inner.size();
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        Bytes head = level->chunk();
        head.resize(2048);
        set32(head, 4, static_cast<std::uint32_t>(2048 + content));
        heads.push_back(std::move(head));
        content += 2056;
    }
    Bytes all;
    all.reserve(content);
    for (auto head = heads.rbegin(); head != heads.rend(); ++head) all.insert(all.end(), head->begin(), head->end());
    all.insert(all.end(), inner.begin(), inner.end());
    // Appends every level's eight zero padding bytes together at the end, which matches true
    // nesting since they are all zero. Two levels around 100 inner bytes: inner size 2148, outer
    // size 4204, total length 4212.
    all.resize(content, 0);
    return all;
}

// Where the program was saved, as "Harp" keeps it.
inline Bytes saved_path(const std::string& path) { return chunk("Harp", Bytes(path.begin(), path.end())); }

// The alternation settings that end a program's content in versions after 4113.
inline Bytes trailer(int mode, const std::vector<std::pair<std::string, int>>& entries, bool present = true)
{
    // A 96-byte fixed part holding 1 at 67 and, high byte first in two bytes each, the presence
    // flag at 76, the mode at 82 and the entry count at 94; then per entry the text Alt, a
    // name-length byte, the name and the key in two bytes. No chunk header is added, so
    // Program::add places it raw.
    Bytes t(96, 0);
    set8(t, 67, 1);
    set16(t, 76, present ? 1 : 0);
    set16(t, 82, static_cast<std::uint32_t>(mode));
    set16(t, 94, static_cast<std::uint32_t>(entries.size()));
    for (const auto& [name, key] : entries) {
        t.insert(t.end(), {'A', 'l', 't'});
        t.push_back(static_cast<std::uint8_t>(name.size()));
        put_text(t, name);
        put_be(t, static_cast<std::uint64_t>(key), 2);
    }
    return t;
}

// The preset file around `tree`: a program file, or a bank whose tree starts
// 0x8400 bytes after the plug-in identifier "Hali".
inline Bytes fxp(const Bytes& tree)
{
    // Layout: CcnK, the file size at 4, FPCh at 8, 1 at 12, Hali at 16, 1 at 20 and at 24, the
    // program name field up to 56, the tree size at 56, then the tree from 60.
    Bytes f{'C', 'c', 'n', 'K'};
    put_be(f, 0, 4);
    put_text(f, "FPCh");
    put_be(f, 1, 4);
    put_text(f, "Hali");
    put_be(f, 1, 4);
    put_be(f, 1, 4);
    f.resize(56, 0);  // the program name field
    put_be(f, tree.size(), 4);
    f.insert(f.end(), tree.begin(), tree.end());
    set32(f, 4, static_cast<std::uint32_t>(f.size() - 8));
    return f;
}

inline Bytes fxb(const Bytes& tree)
{
    // FBCh at 8 and 2 at 12; the four bytes at 156 hold the file length minus 160, so with an
    // empty tree they read 0x8370.
    Bytes f{'C', 'c', 'n', 'K'};
    put_be(f, 0, 4);
    put_text(f, "FBCh");
    put_be(f, 2, 4);
    put_text(f, "Hali");
    put_be(f, 1, 4);
    put_be(f, 1, 4);
    f.resize(156, 0);
    put_be(f, 16 + 0x8400 - 160 + tree.size(), 4);
    f.resize(16 + 0x8400, 0);
    f.insert(f.end(), tree.begin(), tree.end());
    set32(f, 4, static_cast<std::uint32_t>(f.size() - 8));
    return f;
}

}  // namespace tk::test::halw
