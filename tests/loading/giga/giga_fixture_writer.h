/*
 * Serialises Giga libraries, RIFF files of type DLS, from plain structs so tests can place one
 * field or one defect exactly. library() assembles INFO, vers, the instrument list, an optional
 * xfil, the pool table and the wave pool. instrument(), region() and wsmp() nest below it, and
 * every piece is wrapped by chunk() and list(). Multi-byte values are written little-endian.
 * wave_offsets() serialises each wave again to learn its size, so the pool table's offsets match
 * the wave pool that is actually written.
 */
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Builds Giga libraries byte by byte, for tests that need one field or one
// defect exactly where they put it.
namespace tk::test::gigw {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first; any bits above 16 are lost.
inline void put16(Bytes& b, int v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(Bytes& b, std::int64_t v)
{
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
// Overwrites four bytes in place, so the buffer must already reach at + 4.
inline void set32(Bytes& b, std::size_t at, std::int64_t v)
{
    for (std::size_t k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Writes the id, a 32-bit body size that excludes the pad, and the body. A zero byte follows when
// the size is odd, as RIFF requires, so the next chunk starts on an even offset.
inline Bytes chunk(const char* id, const Bytes& body)
{
    Bytes b(id, id + 4);
    put32(b, static_cast<std::int64_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
    return b;
}

// The list type forms the first four bytes of the body. library() passes RIFF as the id for the
// outermost list.
inline Bytes list(const char* type, const std::vector<Bytes>& children, const char* id = "LIST")
{
    Bytes body(type, type + 4);
    for (const Bytes& c : children) body.insert(body.end(), c.begin(), c.end());
    return chunk(id, body);
}

// Strings are stored with a terminating zero byte.
inline Bytes text(const std::string& s)
{
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

struct Wave {
    std::string Name = "wave";
    int Channels = 1;
    int Bits = 16;
    int Rate = 44100;
    Bytes Data;          // the frames as stored (compressed when Compressed)
    int LoopStart = -1;  // "smpl" loop, end inclusive; -1 for none
    int LoopEnd = 0;
    bool Compressed = false;
    std::uint32_t Shift = 0;  // 24-bit compressed samples of version 3
};

inline Bytes wave(const Wave& w)
{
    Bytes fmt;
    // The fields are a PCM format tag, channels, rate, bytes per second and bytes per frame. For
    // 44100 Hz mono 16-bit, the last two are 88200 and 2.
    put16(fmt, 1);
    put16(fmt, w.Channels);
    put32(fmt, w.Rate);
    put32(fmt, static_cast<std::int64_t>(w.Rate) * w.Channels * w.Bits / 8);
    put16(fmt, w.Channels * w.Bits / 8);
    put16(fmt, w.Bits);
    Bytes smpl(36, 0);
    // In the standard smpl layout, byte 12 is the unity note, 60 here. A loop sets the loop count
    // at byte 28 and adds one loop record, with its start at byte 44 and its end at byte 48.
    set32(smpl, 12, 60);
    if (w.LoopStart >= 0) {
        set32(smpl, 28, 1);
        smpl.resize(60, 0);
        set32(smpl, 44, w.LoopStart);
        set32(smpl, 48, w.LoopEnd);
    }
    std::vector<Bytes> children = {chunk("fmt ", fmt), list("INFO", {chunk("INAM", text(w.Name))}),
                                   chunk("data", w.Data), chunk("smpl", smpl)};
    if (w.Compressed) {
        Bytes ewav;
        // The first word is 3 for 24-bit samples and 1 otherwise. The padding then places the
        // shift at byte 64 or byte 16.
        put32(ewav, w.Bits == 24 ? 3 : 1);
        ewav.resize(w.Bits == 24 ? 64 : 16, 0);
        put32(ewav, w.Shift);
        children.push_back(chunk("ewav", ewav));
    }
    return list("wave", children);
}

// A "3ewa" with every time and rate unset; tests change single fields.
struct Articulation {
    // time() gives 0 for one second and 1200 × 65536 = 78643200 for two seconds.
    Bytes Body = Bytes(148, 0);

    Articulation()
    {
        // INT_MIN marks each time and rate at these offsets. Bytes 38-39 and 62-63 each hold 1000
        // as a little-endian pair.
        for (std::size_t at : {4, 28, 32, 40, 48, 52, 56, 64, 72}) set32(Body, at, INT_MIN);
        Body[38] = 0xE8;  // sustain 1000
        Body[39] = 0x03;
        Body[62] = 0xE8;
        Body[63] = 0x03;
    }
    // Seconds as Giga stores them.
    static std::int64_t time(double seconds) { return std::llround(std::log2(seconds) * 65536.0 * 1200.0); }
};

struct Dimension {
    int Type = 0;
    int Bits = 0;
    int Zones = 0;  // 0: 2^Bits
};

struct DimensionRegion {
    std::uint32_t PoolIndex = 0;
    Articulation Art;
    int UnityNote = 60;
    int FineTune = 0;
    std::int32_t Gain = 0;
    std::uint8_t Crossfade[4] = {};
    int LoopStart = -1, LoopLength = 0;  // -1: no loop
};

struct Region {
    int KeyLow = 0, KeyHigh = 127;
    int KeyGroup = 0;
    std::vector<Dimension> Dimensions;
    std::vector<DimensionRegion> DimensionRegions;
    int LinkCount = -1;       // the count "3lnk" claims; -1: the number of dimension regions
    std::size_t LinkCut = 0;  // bytes cut from the end of "3lnk"
};

inline Bytes wsmp(const DimensionRegion& d)
{
    Bytes b;
    // The layout is size 20, unity note, fine tune, gain, the four crossfade bytes and the loop
    // count. A loop adds a 16-byte record of type 0 with its start and length.
    put32(b, 20);
    put16(b, d.UnityNote);
    put16(b, d.FineTune);
    put32(b, d.Gain);
    for (std::uint8_t x : d.Crossfade) b.push_back(x);
    put32(b, d.LoopStart >= 0 ? 1 : 0);
    if (d.LoopStart >= 0) {
        put32(b, 16);
        put32(b, 0);
        put32(b, d.LoopStart);
        put32(b, d.LoopLength);
    }
    return b;
}

inline Bytes region(const Region& r, bool v3)
{
    Bytes rgnh;
    put16(rgnh, r.KeyLow);
    put16(rgnh, r.KeyHigh);
    // The velocity range 0 to 127 and zero options follow the key range; the key group comes last.
    put16(rgnh, 0);
    put16(rgnh, 127);
    put16(rgnh, 0);
    put16(rgnh, r.KeyGroup);
    Bytes lnk;
    put32(lnk, r.LinkCount >= 0 ? r.LinkCount : static_cast<std::int64_t>(r.DimensionRegions.size()));
    int position = 0;
    // Version 3 files use 8 dimension slots and 256 pool indexes; earlier versions use 5 and 32.
    // Unused slots are zero, and unused indexes are 0xFFFFFFFF.
    const std::size_t slots = v3 ? 8 : 5;
    for (std::size_t k = 0; k < slots; ++k) {
        const Dimension d = k < r.Dimensions.size() ? r.Dimensions[k] : Dimension{};
        lnk.insert(lnk.end(), {static_cast<std::uint8_t>(d.Type), static_cast<std::uint8_t>(d.Bits),
                               static_cast<std::uint8_t>(position), 0, static_cast<std::uint8_t>(d.Zones), 0, 0, 0});
        // Each slot records the bit position where its dimension starts, which is the sum of the
        // earlier Bits. Dimensions of 1 and 2 bits start at 0 and 1, and an empty slot after them
        // starts at 3.
        position += d.Bits;
    }
    const std::size_t indexes = v3 ? 256 : 32;
    for (std::size_t i = 0; i < indexes; ++i)
        put32(lnk, i < r.DimensionRegions.size() ? r.DimensionRegions[i].PoolIndex : 0xFFFFFFFF);
    // LinkCut drops bytes from the end to produce a truncated table.
    lnk.resize(lnk.size() - r.LinkCut);
    std::vector<Bytes> lists;
    for (const DimensionRegion& d : r.DimensionRegions)
        lists.push_back(list("3ewl", {chunk("wsmp", wsmp(d)), chunk("3ewa", d.Art.Body)}));
    // The region's own wsmp is always the default one: unity note 60 and no loop.
    return list("rgn ",
                {chunk("rgnh", rgnh), chunk("wsmp", wsmp(DimensionRegion{})), chunk("3lnk", lnk), list("3prg", lists)});
}

struct GigInstrument {
    std::string Name = "instrument";
    std::uint32_t Bank = 0;  // as "insh" stores it
    int Program = 0;
    int KeyswitchLow = 0;
    std::vector<Region> Regions;
};

struct PoolEntry {
    std::uint32_t File = 0;
    std::int64_t Offset = -1;  // -1: where its wave lies in the wave pool
};

struct Library {
    int Version = 3;
    std::vector<Wave> Waves;
    std::vector<GigInstrument> Instruments;
    bool WithFileNumbers = false;                                       // 64-bit pool table entries (file, offset)
    std::vector<PoolEntry> Pool;                                        // empty: one entry per wave, in order
    std::vector<std::string> ExtensionNames;                            // "xfil" entries
    std::map<std::string, std::string> Info{{"INAM", "test library"}};  // the library's own "INFO" texts
};

inline Bytes instrument(const GigInstrument& ins, bool v3)
{
    Bytes insh;
    put32(insh, static_cast<std::int64_t>(ins.Regions.size()));
    put32(insh, ins.Bank);
    put32(insh, ins.Program);
    std::vector<Bytes> regions;
    for (const Region& r : ins.Regions) regions.push_back(region(r, v3));
    Bytes ewg(12, 0);
    // The only nonzero bytes of 3ewg come from KeyswitchLow: byte 10 holds it shifted left once,
    // and byte 11 holds it plus 8.
    ewg[10] = static_cast<std::uint8_t>(ins.KeyswitchLow << 1);
    ewg[11] = static_cast<std::uint8_t>(ins.KeyswitchLow + 8);
    return list("ins ", {list("INFO", {chunk("INAM", text(ins.Name))}), chunk("insh", insh), list("lrgn", regions),
                         list("lart", {chunk("3ewg", ewg)})});
}

// Offsets of each wave in a wave pool built from `waves`, as the pool table counts them.
inline std::vector<std::int64_t> wave_offsets(const std::vector<Wave>& waves)
{
    std::vector<std::int64_t> offsets;
    // Offsets count from the first wave's list, so waves that serialise to 100 and 80 bytes give 0
    // and 100.
    std::int64_t at = 0;
    for (const Wave& w : waves) {
        offsets.push_back(at);
        at += static_cast<std::int64_t>(wave(w).size());
    }
    return offsets;
}

inline Bytes pool_table(const Library& lib)
{
    std::vector<PoolEntry> pool = lib.Pool;
    const std::vector<std::int64_t> offsets = wave_offsets(lib.Waves);
    // An empty Pool means one default entry per wave. An entry whose Offset is -1 takes the
    // computed offset of the wave with the same index.
    if (pool.empty())
        for (std::size_t k = 0; k < lib.Waves.size(); ++k) pool.push_back({});
    Bytes b;
    put32(b, 8);
    put32(b, static_cast<std::int64_t>(pool.size()));
    for (std::size_t k = 0; k < pool.size(); ++k) {
        const std::int64_t offset = pool[k].Offset >= 0 ? pool[k].Offset : offsets[k];
        // With file numbers, each entry is two 32-bit words, the file and then the offset;
        // otherwise the offset stands alone.
        if (lib.WithFileNumbers) put32(b, pool[k].File);
        put32(b, offset);
    }
    return b;
}

inline Bytes xfil(const std::vector<std::string>& names)
{
    Bytes b;
    put32(b, static_cast<std::int64_t>(names.size()));
    for (const std::string& n : names) {
        Bytes entry(144, 0);
        // Each name fills a 144-byte entry with at most 127 bytes of text, so a zero always
        // follows it.
        std::memcpy(entry.data(), n.data(), std::min<std::size_t>(n.size(), 127));
        b.insert(b.end(), entry.begin(), entry.end());
    }
    return b;
}

inline Bytes wave_pool(const std::vector<Wave>& waves)
{
    std::vector<Bytes> lists;
    for (const Wave& w : waves) lists.push_back(wave(w));
    return list("wvpl", lists);
}

inline Bytes library(const Library& lib)
{
    Bytes vers;
    put16(vers, 0);
    put16(vers, lib.Version);
    put32(vers, 0);
    std::vector<Bytes> instruments;
    // Version 3 and above select the larger link table.
    for (const GigInstrument& ins : lib.Instruments) instruments.push_back(instrument(ins, lib.Version >= 3));
    std::vector<Bytes> info;
    // std::map keeps the INFO chunks in id order.
    for (const auto& [id, value] : lib.Info) info.push_back(chunk(id.c_str(), text(value)));
    // The top-level order is INFO, vers and lins, then xfil when there are extension names, then
    // ptbl and wvpl.
    std::vector<Bytes> top = {list("INFO", info), chunk("vers", vers), list("lins", instruments)};
    if (!lib.ExtensionNames.empty()) top.push_back(chunk("xfil", xfil(lib.ExtensionNames)));
    top.push_back(chunk("ptbl", pool_table(lib)));
    top.push_back(wave_pool(lib.Waves));
    return list("DLS ", top, "RIFF");
}

// An extension file: a RIFF file holding only a wave pool.
inline Bytes extension_file(const std::vector<Wave>& waves) { return list("DLS ", {wave_pool(waves)}, "RIFF"); }

}  // namespace tk::test::gigw
