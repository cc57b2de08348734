// The RIFF walk of Giga files: every size is checked against the list that
// holds it before anything is read or allocated.
#include "loading/giga/giga_chunks.h"

#include <algorithm>
#include <cstring>

namespace tk::giga {

namespace {

// Counters shared by the whole recursive walk, checked against kMaxChunks and kMaxImageBytes.
struct WalkState {
    const platform::ByteSource& File;
    ImportReport& Report;
    std::size_t Chunks = 0;
    std::int64_t ImageBytes = 0;
};

// Makes a chunk id printable for the report by turning bytes outside printable ASCII into '?'.
std::string shown_id(const char (&id)[4])
{
    std::string s(id, 4);
    for (char& c : s)
        if (c < 0x20 || c > 0x7E) c = '?';
    return s;
}

bool read_header(const platform::ByteSource& file, std::int64_t at, Chunk& c)
{
    std::uint8_t b[12] = {};
    if (!file.read_exact(at, b, 8)) return false;
    std::memcpy(c.Id, b, 4);
    // The size is the little-endian 32-bit value after the four id bytes.
    c.Size = static_cast<std::uint32_t>(b[4] | b[5] << 8 | b[6] << 16) | static_cast<std::uint32_t>(b[7]) << 24;
    c.Offset = at;
    return true;
}

bool read_children(WalkState& s, Chunk& parent, std::int64_t begin, std::int64_t end, int depth);

bool read_chunk(WalkState& s, Chunk& c, int depth)
{
    // A list needs at least 4 bytes for its type; shorter LIST or RIFF chunks are read as plain
    // chunks.
    const bool list = (c.is("LIST") || c.is("RIFF")) && c.Size >= 4;
    if (list) {
        // Lists nested too deeply are kept, but without a type or children, and the walk goes on.
        if (depth >= kMaxDepth) {
            s.Report.note(
                "lists nest deeper than " + std::to_string(kMaxDepth) + " levels; the deeper ones were skipped",
                FilePlace::at_byte(c.Offset));
            return true;
        }
        if (!s.File.read_exact(c.body_offset(), c.Type, 4)) return true;
        c.IsList = true;
        return read_children(s, c, c.body_offset() + 4, c.body_offset() + c.Size, depth + 1);
    }
    // Sample data bodies are not loaded and do not count toward the image limit.
    if (c.is("data")) return true;
    // The size is counted before allocating, so a file whose bodies together exceed 1 GiB is
    // refused before the oversized read.
    s.ImageBytes += c.Size;
    if (s.ImageBytes > kMaxImageBytes) {
        s.Report.refuse("its instrument data is larger than 1 GiB", FilePlace::at_byte(c.Offset));
        return false;
    }
    c.Body.resize(c.Size);
    // A body that cannot be read is left empty, so BodyReader returns zeros for it.
    if (c.Size > 0 && !s.File.read_exact(c.body_offset(), c.Body.data(), c.Size)) c.Body.clear();
    return true;
}

bool read_children(WalkState& s, Chunk& parent, std::int64_t begin, std::int64_t end, int depth)
{
    std::int64_t at = begin;
    // A child needs 8 bytes for its header; if fewer bytes are left before end, the list ends.
    while (at + 8 <= end) {
        if (++s.Chunks > kMaxChunks) {
            s.Report.refuse("it holds more than " + std::to_string(kMaxChunks) + " chunks", FilePlace::at_byte(at));
            return false;
        }
        Chunk c;
        if (!read_header(s.File, at, c)) return true;
        // A chunk that claims more than its list holds is cut to the list's end, and since nothing
        // can follow it, the list stops after it.
        const bool overruns = c.body_offset() + c.Size > end;
        if (overruns) {
            s.Report.note("the chunk \"" + shown_id(c.Id) + "\" runs past the end of its list; it was cut there",
                          FilePlace::at_byte(at));
            c.Size = static_cast<std::uint32_t>(end - c.body_offset());
        }
        if (!read_chunk(s, c, depth)) return false;
        parent.Children.push_back(std::move(c));
        if (overruns) return true;
        const Chunk& last = parent.Children.back();
        // Chunks are padded to an even length: a 5-byte body puts the next header 6 bytes on.
        at = last.body_offset() + last.Size + (last.Size & 1);
    }
    return true;
}

}  // namespace

bool Chunk::is(const char (&id)[5]) const { return std::memcmp(Id, id, 4) == 0; }

bool Chunk::is_list(const char (&type)[5]) const { return IsList && std::memcmp(Type, type, 4) == 0; }

const Chunk* Chunk::find(const char (&id)[5]) const
{
    // Returns a pointer into Children, which stays valid only while that vector is not changed.
    auto it = std::find_if(Children.begin(), Children.end(), [&](const Chunk& c) { return c.is(id); });
    return it == Children.end() ? nullptr : &*it;
}

const Chunk* Chunk::find_list(const char (&type)[5]) const
{
    auto it = std::find_if(Children.begin(), Children.end(), [&](const Chunk& c) { return c.is_list(type); });
    return it == Children.end() ? nullptr : &*it;
}

std::uint16_t BodyReader::u16(std::size_t at) const
{
    return has(at, 2) ? static_cast<std::uint16_t>(Bytes[at] | Bytes[at + 1] << 8) : 0;
}

std::uint32_t BodyReader::u32(std::size_t at) const
{
    if (!has(at, 4)) return 0;
    return static_cast<std::uint32_t>(Bytes[at] | Bytes[at + 1] << 8 | Bytes[at + 2] << 16) |
           static_cast<std::uint32_t>(Bytes[at + 3]) << 24;
}

std::string BodyReader::text(std::size_t at, std::size_t limit) const
{
    if (at >= Bytes.size()) return {};
    const auto* begin = reinterpret_cast<const char*>(Bytes.data() + at);
    const auto* end = begin + std::min(limit, Bytes.size() - at);
    return std::string(begin, std::find(begin, end, '\0'));
}

bool read_chunk_tree(const platform::ByteSource& file, ChunkTree& tree, ImportReport& report)
{
    tree = ChunkTree{};
    WalkState s{file, report, 0, 0};
    Chunk& root = tree.Root;
    if (!read_header(file, 0, root) || !root.is("RIFF") || !file.read_exact(8, root.Type, 4)) {
        report.refuse("it is not a RIFF file");
        return false;
    }
    root.IsList = true;
    // The walk stops at the file's end even if the RIFF header claims more; children start after
    // the 12 bytes of header and type.
    const std::int64_t end = std::min<std::int64_t>(file.size(), root.body_offset() + root.Size);
    return read_children(s, root, 12, end, 1);
}

}  // namespace tk::giga
