/*
 * Builds one staging sample per wave and returns the pool-to-sample map that regions use.
 * fill_samples reads "ptbl" first. If any entry names an extension file from 1 to 99, there is one
 * sample per table entry, filled from the main file and each extension file in turn. Otherwise
 * there is one sample per wave of the main pool, and the table only maps indexes to waves. Entries
 * whose wave is not found map to -1.
 */
#include "loading/giga/giga_wave_pool.h"

// The wave pool of a Giga library: one staging sample per "LIST"+"wave", read
// from the main file alone or, through the pool table, from the main file and
// its extension files.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>

#include "loading/giga/giga_library.h"
#include "platform/files/path_lookup.h"

namespace tk::giga {

namespace {

struct WaveSpan {
    const Chunk* Wave = nullptr;
    std::uint32_t PoolOffset = 0;
};

const Chunk* wave_pool(const Chunk& root)
{
    // "wvpl" is preferred, and "dwpl" is used only when it is missing.
    const Chunk* pool = root.find_list("wvpl");
    return pool ? pool : root.find_list("dwpl");
}

// Each wave with its offset from the start of the pool's body, as the pool
// table counts it.
std::vector<WaveSpan> pool_waves(const Chunk& root)
{
    std::vector<WaveSpan> waves;
    const Chunk* pool = wave_pool(root);
    if (!pool) return waves;
    // 12 skips the pool list's id, size and list type; a pool at 1000 puts a wave at 1012 at
    // offset 0. Waves whose offset does not fit in 32 bits are skipped.
    const std::int64_t base = pool->Offset + 12;
    for (const Chunk& c : pool->Children)
        if (c.is_list("wave") && c.Offset - base <= 0xFFFFFFFF)
            waves.push_back({&c, static_cast<std::uint32_t>(c.Offset - base)});
    return waves;
}

void read_format(const BodyReader& b, StagingSample& s)
{
    // Format tag 3 means float, and any other tag means PCM. Bits are capped at 1..64 and rounded
    // up to whole bytes, so 12 gives 16 and 20 gives 24; 24-bit stereo then has 6 bytes per frame.
    s.Format = static_cast<std::int16_t>(b.u16(0) == 3 ? kSampleFormatFloat : kSampleFormatPcm);
    s.Channels = static_cast<std::int16_t>(std::clamp<int>(b.u16(2), 1, 3));
    s.Stereo = s.Channels == 2;
    s.Rate = static_cast<float>(b.u32(4));
    const int bits = (std::clamp<int>(b.u16(14), 1, 64) + 7) / 8 * 8;
    s.Bits = static_cast<std::int16_t>(bits);
    s.BytesPerFrame = static_cast<std::int16_t>(bits / 8 * s.Channels);
}

void read_sampler_loop(const BodyReader& b, StagingSample& s)
{
    // The loop end at byte 48 is inclusive and is stored one past it, so 999 becomes 1000. It is
    // capped so that the +1 still fits, and 0 stays 0.
    s.RootKey = static_cast<std::int16_t>(b.u32(12) & 127);
    s.LoopFlag = static_cast<std::int16_t>(b.u32(28) & 15);
    s.LoopStart = b.i32(44);
    const std::uint32_t end = b.u32(48);
    s.LoopEnd = end != 0 ? static_cast<std::int32_t>(std::min<std::uint32_t>(end, 0x7FFFFFFE) + 1) : 0;
}

void read_wave_sampler(const BodyReader& b, StagingSample& s)
{
    // The u32 at byte 0 is the size of the header, and the loop records start there. The loop
    // points are read only when exactly one loop is present, and the end is stored as start +
    // length.
    s.RootKey = static_cast<std::int16_t>(b.u16(4) & 127);
    s.PitchCorrection = b.i16(6);
    const std::uint32_t loops = b.u32(16);
    s.LoopFlag = static_cast<std::int16_t>(loops & 15);
    if (loops != 1) return;
    const std::size_t at = b.u32(0);
    s.LoopStart = b.i32(at + 8);
    const std::uint32_t length = b.u32(at + 12);
    s.LoopEnd = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.LoopStart) + length);
}

// The compressed format is fixed by the bit depth: blocks of 2048 frames for
// 16-bit samples, 256 for 24-bit; version 3 of the 24-bit form adds a shift.
void read_compression(const BodyReader& b, StagingSample& s)
{
    s.Compressed = 1;
    // Relies on a "fmt " child having set Bits before "ewav". The shift is the last u32 of "ewav",
    // capped at 31, and is read only when the first u32 is at least 3 and the body holds at least
    // 8 bytes.
    s.FramesPerBlock = s.Bits == 24 ? 256 : 2048;
    if (s.Bits == 24 && b.u32(0) >= 3 && b.Bytes.size() >= 8)
        s.CompressionParam = static_cast<std::uint8_t>(std::min<std::uint32_t>(b.u32(b.Bytes.size() - 4), 31));
}

void read_info_name(const Chunk& info, StagingSample& s)
{
    if (const Chunk* name = info.find("INAM")) {
        s.Name = BodyReader{name->Body}.text(0, kSampleNameLength);
        s.DisplayName = s.Name;
    }
}

// Children are read in order and later ones overwrite earlier ones, so the last "INAM", inside
// "INFO" or not, names the sample. A negative loop end, which a wrapped "wsmp" start + length can
// produce, becomes 0.
void fill_wave_sample(const Chunk& wave, StagingSample& s)
{
    s.LoopFlag = 0;
    for (const Chunk& c : wave.Children) {
        const BodyReader b{c.Body};
        if (c.is("fmt ")) {
            read_format(b, s);
        } else if (c.is_list("INFO")) {
            read_info_name(c, s);
        } else if (c.is("INAM")) {
            s.Name = s.DisplayName = b.text(0, kSampleNameLength);
        } else if (c.is("data")) {
            // Offset and length are capped at the largest int32 value.
            s.DataOffset = static_cast<std::int32_t>(std::min<std::int64_t>(c.body_offset(), 0x7FFFFFFF));
            s.DataLength = static_cast<std::int32_t>(std::min<std::uint32_t>(c.Size, 0x7FFFFFFF));
        } else if (c.is("smpl")) {
            read_sampler_loop(b, s);
        } else if (c.is("wsmp")) {
            read_wave_sampler(b, s);
        } else if (c.is("ewav")) {
            read_compression(b, s);
        }
    }
    if (s.LoopEnd < 0) s.LoopEnd = 0;
}

StagingSample fresh_sample(std::string name)
{
    StagingSample s;
    s.Name = s.DisplayName = std::move(name);
    return s;
}

// Single file: the pool table, when present, only maps indexes to waves.
std::vector<int> fill_single_file(const Chunk& root, const std::vector<PoolEntry>& table, StagingSet& set)
{
    // When two waves share an offset, the first one stays in the map. Reading stops once
    // kMaxSamples samples exist.
    std::map<std::uint32_t, int> byOffset;
    for (const WaveSpan& w : pool_waves(root)) {
        if (set.Samples.size() >= kMaxSamples) break;
        byOffset.emplace(w.PoolOffset, static_cast<int>(set.Samples.size()));
        set.Samples.push_back(fresh_sample("!noname"));
        fill_wave_sample(*w.Wave, set.Samples.back());
    }
    std::vector<int> poolToSample;
    // Without a table, pool index k is sample k.
    if (table.empty()) {
        for (std::size_t k = 0; k < set.Samples.size(); ++k) poolToSample.push_back(static_cast<int>(k));
        return poolToSample;
    }
    for (const PoolEntry& e : table) {
        auto it = byOffset.find(e.Offset);
        poolToSample.push_back(it == byOffset.end() ? -1 : it->second);
    }
    return poolToSample;
}

// Only the file name of an "xfil" entry is used, looked up beside the
// library: a stored path must not reach files elsewhere.
std::string extension_path(const Chunk& root, const LibraryFacts& facts, std::uint32_t k)
{
    // Entry k (from 1) lies at 4 + (k - 1) * 144 in "xfil" and is used only when k is within the
    // stored count and the entry fits. Backslashes become slashes so that filename() also strips
    // Windows folders. When no usable name remains, the stem plus ".gx" and two digits is used,
    // such as "Piano.gx03".
    const std::filesystem::path library(facts.Path);
    std::string name;
    if (const Chunk* xfil = root.find("xfil")) {
        const BodyReader b{xfil->Body};
        const std::size_t at = 4 + (k - 1) * kExtensionEntryBytes;
        if (k <= b.u32(0) && b.has(at, kExtensionEntryBytes)) name = b.text(at, kExtensionNameLength);
        std::replace(name.begin(), name.end(), '\\', '/');
        name = std::filesystem::path(name).filename().string();
    }
    if (name.empty() || name == "." || name == "..") {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".gx%02u", k);
        name = library.stem().string() + suffix;
    }
    return platform::resolve_path(name, library.parent_path()).string();
}

// Marks in `poolToSample` the entries whose wave was found.
void fill_from_file(const Chunk& fileRoot, std::uint32_t fileNumber, const std::string& path,
                    const std::vector<PoolEntry>& table, StagingSet& set, std::vector<int>& poolToSample)
{
    // Staging sample k is table entry k, since fill_multi_file pushed one sample per entry first.
    // OwnFile marks samples read from extension files.
    std::map<std::uint32_t, const Chunk*> byOffset;
    for (const WaveSpan& w : pool_waves(fileRoot)) byOffset.emplace(w.PoolOffset, w.Wave);
    for (std::size_t k = 0; k < table.size(); ++k) {
        if (table[k].File != fileNumber) continue;
        auto it = byOffset.find(table[k].Offset);
        if (it == byOffset.end()) continue;
        StagingSample& s = set.Samples[k];
        fill_wave_sample(*it->second, s);
        s.Path = path;
        s.OwnFile = fileNumber != 0;
        poolToSample[k] = static_cast<int>(k);
    }
}

std::vector<int> fill_multi_file(const Chunk& root, const LibraryFacts& facts, const std::vector<PoolEntry>& table,
                                 StagingSet& set, std::vector<std::string>& missing, ImportReport& report)
{
    // Samples whose wave is not found are not played.
    std::vector<int> poolToSample(table.size(), -1);
    // Only file numbers up to 99 raise `highest`; entries naming higher numbers keep -1 and their
    // placeholder name.
    std::uint32_t highest = 0;
    for (std::size_t k = 0; k < table.size(); ++k) {
        char name[32];
        // For example, entry 3 is named "unknown #003" until its wave is found.
        std::snprintf(name, sizeof name, "unknown #%03zu", k);
        set.Samples.push_back(fresh_sample(name));
        if (table[k].File <= kMaxExtensionFiles) highest = std::max(highest, table[k].File);
    }
    fill_from_file(root, 0, facts.Path, table, set, poolToSample);
    for (std::uint32_t f = 1; f <= highest; ++f) {
        const std::string path = extension_path(root, facts, f);
        auto file = platform::FileSource::open(path);
        ChunkTree tree;
        ImportReport extension;
        // A file that cannot be opened goes to `missing` for the prompt. A file that opens but
        // cannot be read as a chunk tree becomes a note in the main report, with the place's file
        // set to the extension path.
        if (!file) {
            missing.push_back(path);
        } else if (!read_chunk_tree(*file, tree, extension)) {
            FilePlace place = extension.refusal().Place;
            place.File = path;
            report.note(extension.refusal().Text, std::move(place));
        } else {
            fill_from_file(tree.Root, f, path, table, set, poolToSample);
        }
    }
    return poolToSample;
}

}  // namespace

std::vector<PoolEntry> read_pool_table(const Chunk& root)
{
    std::vector<PoolEntry> table;
    const Chunk* ptbl = root.find("ptbl");
    if (!ptbl) return table;
    const BodyReader b{ptbl->Body};
    // The u32 at byte 0 is the header size and the one at byte 4 is the count; a header under 8
    // bytes or longer than the body gives an empty table.
    const std::size_t header = b.u32(0);
    const std::size_t count = b.u32(4);
    if (header < 8 || header > b.Bytes.size()) return table;
    const std::size_t room = b.Bytes.size() - header;
    // Entries are 8 bytes (file, offset) only when the room after the header is exactly count * 8,
    // and otherwise 4 bytes (offset, file 0). With count 3, a room of 24 gives 8-byte entries and
    // a room of 12 gives 4-byte entries.
    const bool withFiles = count > 0 && room == count * 8;
    const std::size_t entry = withFiles ? 8 : 4;
    // Limited by the count, by the whole entries that fit, and by kMaxSamples.
    const std::size_t n = std::min({count, room / entry, kMaxSamples});
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = header + k * entry;
        table.push_back(withFiles ? PoolEntry{b.u32(at), b.u32(at + 4)} : PoolEntry{0, b.u32(at)});
    }
    return table;
}

std::vector<int> fill_samples(const Chunk& root, const LibraryFacts& facts, StagingSet& set,
                              std::vector<std::string>& missing, ImportReport& report)
{
    const std::vector<PoolEntry> table = read_pool_table(root);
    // File numbers above 99 do not make a library multi-file.
    const bool multiFile = std::any_of(table.begin(), table.end(),
                                       [](const PoolEntry& e) { return e.File != 0 && e.File <= kMaxExtensionFiles; });
    if (!multiFile) return fill_single_file(root, table, set);
    return fill_multi_file(root, facts, table, set, missing, report);
}

}  // namespace tk::giga
