// The RIFF walk of a SoundFont and the reading of its "pdta" record arrays.
// Every size is checked against the chunk that holds it before anything is
// read or allocated.
#include <algorithm>
#include <cstring>

#include "loading/info_texts.h"
#include "loading/sf2/sf2_chunks.h"

namespace tk::sf2 {

namespace {

// Offset is where the 8-byte header starts, so a header at byte 12 with Size 100 has its body at
// 20 and ends at 120; the 64-bit sums cannot overflow for any 32-bit Size.
struct ChunkHeader {
    char Id[4] = {};
    std::uint32_t Size = 0;
    std::int64_t Offset = 0;  // of the 8-byte header

    std::int64_t body() const { return Offset + 8; }
    std::int64_t end() const { return Offset + 8 + Size; }
    bool is(const char* id) const { return std::memcmp(Id, id, 4) == 0; }
};

// Little-endian, as RIFF stores every number; the bytes are promoted to int before shifting.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t u32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A fixed-size text field: up to its first zero byte.
std::string text_field(const std::uint8_t* p, std::size_t size)
{
    const auto* begin = reinterpret_cast<const char*>(p);
    return std::string(begin, std::find(begin, begin + size, '\0'));
}

// Ids go into damage notes, so bytes outside printable ASCII become '?'; where char is signed,
// bytes from 0x80 are negative and caught by the first test.
std::string shown_id(const char (&id)[4])
{
    std::string s(id, 4);
    for (char& c : s)
        if (c < 0x20 || c > 0x7E) c = '?';
    return s;
}

// False when the eight header bytes cannot be read, which the walk treats as fatal.
bool read_header(const platform::ByteSource& file, std::int64_t at, ChunkHeader& header)
{
    std::uint8_t b[8];
    if (!file.read_exact(at, b, sizeof b)) return false;
    std::memcpy(header.Id, b, 4);
    header.Size = u32(b + 4);
    header.Offset = at;
    return true;
}

// A plausible header needs room for all 8 bytes before `end` and four printable ASCII bytes as its
// id.
bool looks_like_id(const platform::ByteSource& file, std::int64_t at, std::int64_t end)
{
    std::uint8_t b[4];
    if (at + 8 > end || !file.read_exact(at, b, sizeof b)) return false;
    return std::all_of(b, b + 4, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

// Odd-sized chunks should be followed by a pad byte, but SoundFont writers
// differ: the pad is taken only when the next header is found after it.
std::int64_t next_chunk(const platform::ByteSource& file, const ChunkHeader& h, std::int64_t end)
{
    // Example: a 5-byte chunk at 100 ends at 113; if 113 does not start a plausible id but 114
    // does, the next chunk is taken at 114. Even-sized chunks are never padded.
    std::int64_t next = h.end();
    if ((h.Size & 1) && !looks_like_id(file, next, end) && looks_like_id(file, next + 1, end)) ++next;
    return next;
}

enum class Step { Next, Stop, Fail };

// Visits the chunks of [begin, end), the body of `parent`. A chunk that runs
// past the end is fatal when `overrunFatal`, else it ends the walk.
template <class Visit>
bool walk(const platform::ByteSource& file, std::int64_t begin, std::int64_t end, const std::string& parent,
          bool overrunFatal, ImportReport& report, Visit&& visit)
{
    std::int64_t at = begin;
    // A tail of fewer than 8 bytes is left without a note. Since next_chunk returns at least
    // h.end(), which is at least at + 8, each pass moves forward even for zero-sized chunks.
    for (int n = 0; at + 8 <= end; ++n) {
        // Hitting the chunk cap is only noted; the chunks read so far are kept and the walk counts
        // as successful.
        if (n == kMaxChunksPerList) {
            report.note(
                "more than " + std::to_string(kMaxChunksPerList) + " chunks in " + parent + "; the rest were ignored",
                FilePlace::at_byte(at));
            return true;
        }
        ChunkHeader h;
        if (!read_header(file, at, h)) {
            report.refuse("it could not be read", FilePlace::at_byte(at));
            return false;
        }
        // The overrun is measured against the parent's end, not the file's, so a chunk cannot
        // spill out of its list.
        if (h.end() > end) {
            std::string what = "the chunk \"" + shown_id(h.Id) + "\" claims " + std::to_string(h.Size) +
                               " bytes, past the end of " + parent;
            if (overrunFatal) {
                report.refuse(std::move(what), FilePlace::at_byte(h.Offset));
                return false;
            }
            report.note(std::move(what), FilePlace::at_byte(h.Offset));
            return true;
        }
        switch (visit(h)) {
        case Step::Next:
            break;
        case Step::Stop:
            return true;
        case Step::Fail:
            return false;
        }
        at = next_chunk(file, h, end);
    }
    return true;
}

bool read_info(const platform::ByteSource& file, std::int64_t begin, std::int64_t end, FileLayout& layout,
               ImportReport& report)
{
    // Overruns inside "INFO" only end the walk, since the texts are not needed to play anything;
    // ids that info_text does not know are passed over.
    return walk(file, begin, end, "the \"INFO\" list", false, report, [&](const ChunkHeader& h) {
        std::string* text = info_text(layout.Info, h.Id);
        if (!text) return Step::Next;
        char buffer[kInfoTextLimit];
        // Texts longer than the buffer are cut to kInfoTextLimit bytes; nothing larger is read or
        // allocated.
        const std::size_t count = std::min<std::size_t>(h.Size, sizeof buffer);
        if (!file.read_exact(h.body(), buffer, count)) {
            report.note("its \"" + shown_id(h.Id) + "\" text could not be read", FilePlace::at_byte(h.Offset));
            return Step::Next;
        }
        *text = info_text_value({buffer, count});
        return Step::Next;
    });
}

bool read_sample_list(const platform::ByteSource& file, std::int64_t begin, std::int64_t end, FileLayout& layout,
                      ImportReport& report)
{
    return walk(file, begin, end, "the \"sdta\" list", true, report, [&](const ChunkHeader& h) {
        // Only the first "smpl" chunk counts; later ones are ignored.
        if (!h.is("smpl") || layout.SampleData.found()) return Step::Next;
        layout.SampleData = {h.body(), h.Size};
        return Step::Next;
    });
}

// Writers that pad a record chunk leave stray bytes after its last whole
// record; the records before them are sound.
bool read_record_list(const platform::ByteSource& file, std::int64_t begin, std::int64_t end, FileLayout& layout,
                      ImportReport& report)
{
    return walk(file, begin, end, "the \"pdta\" list", true, report, [&](const ChunkHeader& h) {
        // Each record kind keeps its first chunk; a repeated id is passed over once that kind is
        // found.
        for (int k = 0; k < kRecordChunkCount; ++k) {
            const RecordChunkKind& kind = kRecordChunks[k];
            if (!h.is(kind.Id) || layout.Records[k].found()) continue;
            // Example: a "phdr" chunk of 80 bytes holds two 38-byte records and 4 stray bytes, so
            // its span is cut to 76 bytes.
            const std::uint32_t stray = h.Size % kind.RecordBytes;
            if (stray != 0)
                report.note("its \"" + std::string(kind.Id) + "\" chunk holds " + std::to_string(h.Size) +
                                " bytes, not a whole number of " + std::to_string(kind.RecordBytes) +
                                "-byte records; the last " + std::to_string(stray) + " bytes were dropped",
                            FilePlace::at_byte(h.Offset));
            layout.Records[k] = {h.body(), h.Size - stray};
        }
        return Step::Next;
    });
}

template <class Record, class Parse>
bool read_records(const platform::ByteSource& file, const FileLayout& layout, RecordChunk which,
                  std::vector<Record>& records, ImportReport& report, Parse&& parse)
{
    const RecordChunkKind& kind = kRecordChunks[which];
    const ChunkSpan& span = layout.Records[which];
    if (!span.found()) {
        report.note("it has no \"" + std::string(kind.Id) + "\" chunk");
        return true;
    }
    // The span holds the body offset; 8 back is the chunk header, which the notes point at.
    const FilePlace chunkPlace = FilePlace::at_byte(span.Offset - 8);
    std::size_t count = span.Size / kind.RecordBytes;
    // The extra record is the terminal one: 65536 reachable items plus the record that closes the
    // last item's range. A chunk of 70000 records is read as 65537.
    if (count > kMaxRecords + 1) {
        report.note("its \"" + std::string(kind.Id) + "\" chunk holds more than " + std::to_string(kMaxRecords) +
                        " records; the rest cannot be referred to and were ignored",
                    chunkPlace);
        count = kMaxRecords + 1;
    }
    // The allocation is bounded by the record cap times the largest record size, whatever size the
    // chunk claims.
    std::vector<std::uint8_t> bytes(count * kind.RecordBytes);
    // An empty chunk leaves `records` empty, and item_count then gives 0.
    if (count > 0 && !file.read_exact(span.Offset, bytes.data(), bytes.size())) {
        report.refuse("its \"" + std::string(kind.Id) + "\" chunk could not be read", chunkPlace);
        return false;
    }
    records.resize(count);
    for (std::size_t i = 0; i < count; ++i) parse(bytes.data() + i * kind.RecordBytes, records[i]);
    return true;
}

}  // namespace

bool scan_layout(const platform::ByteSource& file, FileLayout& layout, ImportReport& report, bool readInfo)
{
    // Resetting puts every ChunkSpan back to not found (offset -1), so spans from an earlier scan
    // cannot leak in.
    layout = {};
    layout.FileSize = file.size();
    // The first 12 bytes are the RIFF header; the walk starts after them and takes everything to
    // the end of the file as the body.
    if (layout.FileSize < 12) {
        report.refuse("it is too short to be a SoundFont");
        return false;
    }
    // Counts every byte held in memory: the 12 header bytes plus each chunk outside "sdta" with
    // its 8-byte header. The sample list is left out because its frames stay in the file.
    std::int64_t imageBytes = 12;
    bool havePresetData = false;
    const bool ok = walk(file, 12, layout.FileSize, "the file", true, report, [&](const ChunkHeader& h) {
        std::uint8_t type[4] = {};
        // A "LIST" too short for its 4-byte type, or whose type cannot be read, is counted like
        // any other chunk and then passed over.
        const bool list = h.is("LIST") && h.Size >= 4 && file.read_exact(h.body(), type, 4);
        const bool sampleList = list && std::memcmp(type, "sdta", 4) == 0;
        if (!sampleList) {
            imageBytes += 8 + static_cast<std::int64_t>(h.Size);
            if (imageBytes > kMaxImageBytes) {
                report.refuse("its instrument data is larger than 1 GiB", FilePlace::at_byte(h.Offset));
                return Step::Fail;
            }
        }
        if (!list) return Step::Next;
        // The list's body starts with its 4-byte type; its chunks follow.
        const std::int64_t begin = h.body() + 4;
        if (std::memcmp(type, "INFO", 4) == 0) {
            if (readInfo && !read_info(file, begin, h.end(), layout, report)) return Step::Fail;
        } else if (sampleList) {
            if (!read_sample_list(file, begin, h.end(), layout, report)) return Step::Fail;
        } else if (std::memcmp(type, "pdta", 4) == 0 && !havePresetData) {
            if (!read_record_list(file, begin, h.end(), layout, report)) return Step::Fail;
            havePresetData = true;
        }
        // Whatever follows both lists is not needed, damaged or not.
        return havePresetData && layout.SampleData.found() ? Step::Stop : Step::Next;
    });
    return ok;
}

bool read_hydra(const platform::ByteSource& file, const FileLayout& layout, unsigned which, Hydra& hydra,
                ImportReport& report)
{
    // `which` is a bit set over RecordChunk, for example 1u << kPhdr for the presets alone or
    // kAllRecordChunks for all seven.
    auto wanted = [which](RecordChunk chunk) { return (which & (1u << chunk)) != 0; };
    // Bag records are 4 bytes; only the first 16-bit word, the generator index, is taken.
    auto bag = [](const std::uint8_t* p, std::uint16_t& generatorIndex) { generatorIndex = u16(p); };
    auto generator = [](const std::uint8_t* p, Generator& g) {
        g.Oper = u16(p);
        g.Amount = u16(p + 2);
    };
    // A chunk the layout lacks is only noted: read_records returns true and the array stays empty.
    if (wanted(kPhdr) &&
        !read_records(file, layout, kPhdr, hydra.Presets, report, [](const std::uint8_t* p, PresetHeader& r) {
            r.Name = text_field(p, 20);
            r.Program = u16(p + 20);
            r.Bank = u16(p + 22);
            r.BagIndex = u16(p + 24);
        }))
        return false;
    if (wanted(kPbag) && !read_records(file, layout, kPbag, hydra.PresetBags, report, bag)) return false;
    if (wanted(kPgen) && !read_records(file, layout, kPgen, hydra.PresetGens, report, generator)) return false;
    if (wanted(kInst) &&
        !read_records(file, layout, kInst, hydra.Instruments, report, [](const std::uint8_t* p, InstrumentHeader& r) {
            r.Name = text_field(p, 20);
            r.BagIndex = u16(p + 20);
        }))
        return false;
    if (wanted(kIbag) && !read_records(file, layout, kIbag, hydra.InstrumentBags, report, bag)) return false;
    if (wanted(kIgen) && !read_records(file, layout, kIgen, hydra.InstrumentGens, report, generator)) return false;
    if (wanted(kShdr) &&
        !read_records(file, layout, kShdr, hydra.Samples, report, [](const std::uint8_t* p, SampleHeader& r) {
            r.Name = text_field(p, 20);
            r.Start = u32(p + 20);
            r.End = u32(p + 24);
            r.LoopStart = u32(p + 28);
            r.LoopEnd = u32(p + 32);
            r.Rate = u32(p + 36);
            r.OriginalPitch = p[40];
            r.Correction = static_cast<std::int8_t>(p[41]);
            r.Link = u16(p + 42);
            r.Type = u16(p + 44);
        }))
        return false;
    return true;
}

}  // namespace tk::sf2

namespace tk {

PresetList list_sf2_presets(const platform::ByteSource& file, bool displayOrder)
{
    // The report is never shown: any problem just gives an empty or shorter list.
    ImportReport report;
    sf2::FileLayout layout;
    sf2::Hydra hydra;
    PresetList list;
    // The "INFO" texts are skipped and only "phdr" is read.
    if (!sf2::scan_layout(file, layout, report, false) ||
        !sf2::read_hydra(file, layout, 1u << sf2::kPhdr, hydra, report))
        return list;
    // The terminal record is dropped: 3 presets stored with their terminal record give 3 entries.
    const std::size_t count = sf2::item_count(hydra.Presets);
    list.reserve(count);
    for (std::size_t p = 0; p < count; ++p) {
        const sf2::PresetHeader& h = hydra.Presets[p];
        // The index is the preset's position in the file, kept even after sorting.
        list.push_back({h.Name, static_cast<int>(p), h.Program, h.Bank});
    }
    // The sort is stable, so presets sharing a bank and program stay in file order; drum kits in
    // bank 128 come after banks 0 to 127.
    if (displayOrder)
        std::stable_sort(list.begin(), list.end(), [](const PresetListEntry& a, const PresetListEntry& b) {
            return a.Bank != b.Bank ? a.Bank < b.Bank : a.Program < b.Program;
        });
    return list;
}

}  // namespace tk
