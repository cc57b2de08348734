/*
 * Builds small SoundFont 2 files in memory for tests. A Font holds plain Sample, Instrument and
 * Preset records. chunks() lays them out as raw chunk bodies, each array ending in the terminal
 * record the format asks for. assemble() wraps those bodies in chunk and LIST headers and patches
 * the RIFF size. Keeping the two steps apart lets a test edit a body with put_at between them, or
 * edit finished bytes located with find_chunk; Font::bytes() runs both for an undamaged file.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Small SoundFonts written at test time: presets, instruments and samples
// are described as plain records, turned into chunk bodies (which a test may
// damage) and then into a file.
namespace tk::test::sf2w {

using Bytes = std::vector<std::uint8_t>;

// `n` little-endian bytes of `v`; bytes past the eighth are zero.
inline void put(Bytes& b, std::uint64_t v, int n)
{
    // The i < 8 guard keeps each shift below 64 bits, so put(b, 0, 26) can write a 26-byte run of
    // zeros in one call.
    for (int i = 0; i < n; ++i) b.push_back(i < 8 ? static_cast<std::uint8_t>(v >> (8 * i)) : 0);
}
// Overwrites n bytes that are already there; b.at throws std::out_of_range rather than growing the
// buffer, so the span must lie inside it.
inline void put_at(Bytes& b, std::size_t at, std::uint64_t v, int n)
{
    for (int i = 0; i < n; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}
// Reads back an unsigned little-endian value of up to 4 bytes, for example a field to base a
// neighbouring edit on.
inline std::uint32_t get_at(const Bytes& b, std::size_t at, int n)
{
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(b.at(at + static_cast<std::size_t>(i))) << (8 * i);
    return v;
}
// Writes the characters only, with no terminator or length, as four-character ids need.
inline void put_text(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }
// A fixed 20-byte name field.
inline void put_name(Bytes& b, std::string_view s)
{
    // Longer names are cut to 20 bytes with no terminator; shorter ones are zero-padded.
    for (std::size_t i = 0; i < 20; ++i) b.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
}

struct Gen {
    std::uint16_t Oper = 0;
    std::uint16_t Amount = 0;
};
// Amounts are cast to 16 bits, so negative offsets wrap: gen(2, -50) stores 65486.
inline Gen gen(int oper, int amount) { return {static_cast<std::uint16_t>(oper), static_cast<std::uint16_t>(amount)}; }
// The low key goes in the low byte and the high key in the high byte: keys(10, 90) gives 10 + 90 *
// 256 = 23050.
inline Gen keys(int low, int high) { return gen(43, low | high << 8); }
inline Gen velocities(int low, int high) { return gen(44, low | high << 8); }
inline Gen instrument(int index) { return gen(41, index); }
inline Gen sample(int index) { return gen(53, index); }

using Zone = std::vector<Gen>;

// The defaults give a 100-frame sample looping over frames 10 to 90 at key 60. Link holds the
// index of the partner sample, and Type is the shdr sample-type word.
struct Sample {
    std::string Name;
    std::uint32_t Frames = 100;
    std::uint32_t LoopStart = 10, LoopEnd = 90;  // relative to the sample's first frame
    std::uint32_t Rate = 44100;
    std::uint8_t Pitch = 60;
    std::int8_t Correction = 0;
    std::uint16_t Link = 0;
    std::uint16_t Type = 1;
    // A compressed sample (SoundFont 3): this stream instead of frames; its
    // loop counts decoded frames.
    Bytes Stream = {};
};

struct Instrument {
    std::string Name;
    std::vector<Zone> Zones;
};

struct Preset {
    std::string Name;
    std::uint16_t Program = 0;
    std::uint16_t Bank = 0;
    std::vector<Zone> Zones;
};

// The bodies of every chunk of the file, in the order they are written.
struct Chunks {
    std::map<std::string, std::string> Info;  // INFO id -> text, written zero-terminated and padded to even
    Bytes smpl;
    // Raw pdta record arrays, each already ending in its terminal record.
    Bytes phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
};

// Each sample is followed by 46 silent frames, as the format asks.
constexpr std::uint32_t kSampleGap = 46;

struct Font {
    std::vector<Sample> Samples;
    std::vector<Instrument> Instruments;
    std::vector<Preset> Presets;
    std::map<std::string, std::string> Info{{"INAM", "Fixture"}};

    // Samples are laid out first, so shdr can hold offsets into smpl. Instruments and then presets
    // share the zones helper. Each terminal record (EOS, EOI, EOP, and the zeroed bag, generator
    // and modulator records) carries the running count, because a reader takes a record's range
    // from its own index up to the next record's index.
    Chunks chunks() const
    {
        Chunks c;
        c.Info = Info;
        // The frame offset where the next PCM sample starts.
        std::uint32_t at = 0;
        for (const Sample& s : Samples) {
            // A compressed sample stores byte offsets of its stream and its loop points as given,
            // with 0x10 added to the type word.
            if (!s.Stream.empty()) {
                const auto start = static_cast<std::uint32_t>(c.smpl.size());
                c.smpl.insert(c.smpl.end(), s.Stream.begin(), s.Stream.end());
                // The pad keeps smpl even, so at, set just below, becomes a whole frame count for
                // the next PCM sample.
                if (c.smpl.size() % 2) c.smpl.push_back(0);
                put_name(c.shdr, s.Name);
                put(c.shdr, start, 4);
                put(c.shdr, start + s.Stream.size(), 4);
                put(c.shdr, s.LoopStart, 4);
                put(c.shdr, s.LoopEnd, 4);
                put(c.shdr, s.Rate, 4);
                put(c.shdr, s.Pitch, 1);
                put(c.shdr, static_cast<std::uint8_t>(s.Correction), 1);
                put(c.shdr, s.Link, 2);
                put(c.shdr, s.Type | 0x10, 2);
                at = static_cast<std::uint32_t>(c.smpl.size() / 2);
                continue;
            }
            // A masked ramp keeps frames positive and different between samples: frame 3 of the
            // first sample is 111.
            for (std::uint32_t f = 0; f < s.Frames; ++f)
                put(c.smpl, static_cast<std::uint16_t>((f * 37 + at) & 0x7FFF), 2);
            for (std::uint32_t f = 0; f < kSampleGap; ++f) put(c.smpl, 0, 2);
            put_name(c.shdr, s.Name);
            // Offsets are absolute frames: with default samples the second one gets start 146, end
            // 246 and loop 156 to 236.
            put(c.shdr, at, 4);
            put(c.shdr, at + s.Frames, 4);
            put(c.shdr, at + s.LoopStart, 4);
            put(c.shdr, at + s.LoopEnd, 4);
            put(c.shdr, s.Rate, 4);
            put(c.shdr, s.Pitch, 1);
            put(c.shdr, static_cast<std::uint8_t>(s.Correction), 1);
            put(c.shdr, s.Link, 2);
            put(c.shdr, s.Type, 2);
            at += s.Frames + kSampleGap;
        }
        put_name(c.shdr, "EOS");
        // A 20-byte name plus 26 zero bytes make one 46-byte record, the size of every shdr
        // record.
        put(c.shdr, 0, 26);

        // Each zone writes a 4-byte bag (first generator, modulator 0) and 4 bytes per generator.
        // The counts are passed by reference, so indexes keep rising across every instrument or
        // every preset.
        auto zones = [](const std::vector<Zone>& list, Bytes& bags, Bytes& gens, std::size_t& bagCount,
                        std::size_t& genCount) {
            for (const Zone& z : list) {
                put(bags, genCount, 2);
                put(bags, 0, 2);
                ++bagCount;
                for (const Gen& g : z) {
                    put(gens, g.Oper, 2);
                    put(gens, g.Amount, 2);
                    ++genCount;
                }
            }
        };
        std::size_t bags = 0, gens = 0;
        for (const Instrument& i : Instruments) {
            put_name(c.inst, i.Name);
            put(c.inst, bags, 2);
            zones(i.Zones, c.ibag, c.igen, bags, gens);
        }
        put_name(c.inst, "EOI");
        // EOI ends the last instrument's bags, and the terminal bag ends the last zone's
        // generators.
        put(c.inst, bags, 2);
        put(c.ibag, gens, 2);
        put(c.ibag, 0, 2);
        put(c.igen, 0, 4);

        // Preset bags and generators are separate arrays, so their indexes restart at zero.
        bags = gens = 0;
        for (const Preset& p : Presets) {
            put_name(c.phdr, p.Name);
            put(c.phdr, p.Program, 2);
            put(c.phdr, p.Bank, 2);
            put(c.phdr, bags, 2);
            // A phdr record is 38 bytes: name, program, bank, first bag and 12 zero bytes.
            put(c.phdr, 0, 12);
            zones(p.Zones, c.pbag, c.pgen, bags, gens);
        }
        put_name(c.phdr, "EOP");
        put(c.phdr, 0, 4);
        put(c.phdr, bags, 2);
        put(c.phdr, 0, 12);
        put(c.pbag, gens, 2);
        put(c.pbag, 0, 2);
        put(c.pgen, 0, 4);
        // Each modulator array holds only a 10-byte zero terminal, since no zone has modulators.
        put(c.pmod, 0, 10);
        put(c.imod, 0, 10);
        return c;
    }

    Bytes bytes() const;
};

// The size field counts the body but never the pad byte: a 3-byte body takes 4 + 4 + 3 + 1 = 12
// bytes.
inline void put_chunk(Bytes& b, std::string_view id, const Bytes& body)
{
    put_text(b, id);
    put(b, body.size(), 4);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
}

inline Bytes list(std::string_view type, const Bytes& body)
{
    Bytes l;
    put_text(l, type);
    l.insert(l.end(), body.begin(), body.end());
    Bytes out;
    put_chunk(out, "LIST", l);
    return out;
}

inline Bytes assemble(const Chunks& c)
{
    Bytes info;
    put_chunk(info, "ifil", Bytes{2, 0, 1, 0});
    put_chunk(info, "isng", Bytes{'E', 'M', 'U', '8', '0', '0', '0', 0});
    for (const auto& [id, text] : c.Info) {
        Bytes body(text.begin(), text.end());
        // Rounds up to even with room for at least one zero: 7 characters become 8 bytes, and 4
        // become 6.
        body.resize((body.size() + 2) & ~std::size_t{1}, 0);
        put_chunk(info, id, body);
    }
    Bytes sdta;
    put_chunk(sdta, "smpl", c.smpl);
    Bytes pdta;
    put_chunk(pdta, "phdr", c.phdr);
    put_chunk(pdta, "pbag", c.pbag);
    put_chunk(pdta, "pmod", c.pmod);
    put_chunk(pdta, "pgen", c.pgen);
    put_chunk(pdta, "inst", c.inst);
    put_chunk(pdta, "ibag", c.ibag);
    put_chunk(pdta, "imod", c.imod);
    put_chunk(pdta, "igen", c.igen);
    put_chunk(pdta, "shdr", c.shdr);

    Bytes file;
    put_text(file, "RIFF");
    // A placeholder, patched once every list is in place.
    put(file, 0, 4);
    put_text(file, "sfbk");
    for (const Bytes* part : {&info, &sdta, &pdta}) {
        const Bytes l = list(part == &info ? "INFO" : part == &sdta ? "sdta" : "pdta", *part);
        file.insert(file.end(), l.begin(), l.end());
    }
    // The RIFF size counts everything after its own 8-byte header, "sfbk" included.
    put_at(file, 4, file.size() - 8, 4);
    return file;
}

inline Bytes Font::bytes() const { return assemble(chunks()); }

// Where the header of the first chunk (or list) `id` lies, searched from `from`.
inline std::size_t find_chunk(const Bytes& b, std::string_view id, std::size_t from = 12)
{
    // Scans byte by byte rather than walking chunks, so it returns the first place where the four
    // id bytes occur, even inside data. A list type such as "pdta" is found 4 bytes past the LIST
    // size field.
    for (std::size_t at = from; at + 8 <= b.size(); ++at)
        if (std::memcmp(b.data() + at, id.data(), 4) == 0) return at;
    return std::string::npos;
}

// The smallest useful font: one preset playing one instrument with one zone
// over one 100-frame sample.
inline Font one_zone_font()
{
    Font f;
    f.Samples.push_back({.Name = "Sine", .Pitch = 69});
    // Sample mode 1 (gen 54) loops the sample; the tests below see this as continuous looping.
    f.Instruments.push_back({"Inst", {{keys(0, 127), gen(54, 1), sample(0)}}});
    f.Presets.push_back({"Lead", 5, 0, {{instrument(0)}}});
    return f;
}

}  // namespace tk::test::sf2w
