/*
 * Walks the chunk list of a RIFF or AIFF-style file one header at a time, starting after the
 * 12-byte form header, and hands each header to a visitor that decides whether to step over the
 * chunk or descend into it as a list. Visitors read bodies through read_body into a fixed buffer,
 * and ChunkBody's accessors return 0 for any field outside what was read, so fixed offsets can be
 * read without further checks. Damage the walk works around is added to facts.Notes. A chunk that
 * runs past the end of the file ends the walk and is recorded in StoppedBy and StoppedAt. shown_id
 * makes ids fit for those messages.
 */
#include "loading/audio/audio_chunk_walk.h"

#include <algorithm>
#include <cstring>

namespace tk::audio_chunks {

namespace {

// Printable ASCII: space (0x20) through tilde (0x7E).
bool printable(char c) { return c >= 0x20 && c <= 0x7E; }

// Four printable bytes are what a believable chunk id looks like; after_odd_chunk uses this to
// judge whether bytes at a candidate offset start a header.
bool plausible_id(const char (&id)[4]) { return std::all_of(id, id + 4, printable); }

bool known_id(const char (&id)[4])
{
    // Ids used by the RIFF and AIFF walks and other common chunks; a match makes a candidate
    // header more convincing than an unknown printable one.
    static constexpr const char* kKnown[] = {"fmt ", "data", "smpl", "LIST", "fact", "cue ", "inst", "PEAK",
                                             "bext", "JUNK", "COMM", "SSND", "MARK", "INST", "FVER", "ANNO",
                                             "NAME", "AUTH", "COMT", "APPL", "ID3 ", "id3 ", "(c) "};
    return std::any_of(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return std::memcmp(k, id, 4) == 0; });
}

// Where the header after an odd-sized chunk lies. The pad byte is zero when
// present; a non-zero byte there that starts a believable header means the
// writer left the pad out.
std::int64_t after_odd_chunk(const platform::ByteSource& source, const ChunkHeader& header, ChunkFacts& facts)
{
    std::int64_t unpadded = header.body() + header.Size;
    std::int64_t padded = unpadded + 1;
    char here[4];
    // The normal case is a zero pad byte at the unpadded position, and it keeps the padded offset;
    // so does a failed read or unprintable bytes there.
    if (!source.read_exact(unpadded, here, 4) || here[0] == 0 || !plausible_id(here)) return padded;
    char there[4];
    bool paddedPlausible = source.read_exact(padded, there, 4) && plausible_id(there);
    // When both positions look like headers, the padded one wins unless only the unpadded id is a
    // known one. Example: a size-3 chunk whose body starts at 20 gives unpadded 23 and padded 24;
    // "data" at 23 against an unknown printable id at 24 takes 23.
    if (paddedPlausible && !(known_id(here) && !known_id(there))) return padded;
    facts.Notes.push_back("chunk '" + shown_id(header.Id) + "' has an odd size but no pad byte");
    return unpadded;
}

}  // namespace

std::string shown_id(const char (&id)[4])
{
    std::string s(id, 4);
    // Apostrophes are replaced as well, since the messages wrap ids in single quotes.
    for (char& c : s)
        if (!printable(c) || c == '\'') c = '?';
    return s;
}

std::uint16_t ChunkBody::u16(std::size_t at) const
{
    // Reads past the bytes that were read yield 0 instead of failing.
    if (!has(at, 2)) return 0;
    return BigEndian ? static_cast<std::uint16_t>(Bytes[at] << 8 | Bytes[at + 1])
                     : static_cast<std::uint16_t>(Bytes[at] | Bytes[at + 1] << 8);
}

std::uint32_t ChunkBody::u32(std::size_t at) const
{
    if (!has(at, 4)) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        // Little-endian values are read from the highest byte down, so each shift builds the most
        // significant byte first: bytes 01 02 03 04 give 0x04030201.
        std::size_t byte = BigEndian ? at + static_cast<std::size_t>(i) : at + 3 - static_cast<std::size_t>(i);
        v = v << 8 | Bytes[byte];
    }
    return v;
}

ChunkBody read_body(const platform::ByteSource& source, const ChunkHeader& header, bool bigEndian)
{
    ChunkBody body;
    body.BigEndian = bigEndian;
    // At most the buffer size is read; Count is what read_at delivered, which can be less near the
    // end of the file.
    std::size_t want = std::min<std::size_t>(header.Size, body.Bytes.size());
    body.Count = source.read_at(header.body(), body.Bytes.data(), want);
    return body;
}

void walk_chunks(const platform::ByteSource& source, bool bigEndian, ChunkFacts& facts, const ChunkVisitor& visit)
{
    facts.FileSize = source.size();
    // 12 skips the form header: the "RIFF" or "FORM" id, its size and the form type.
    std::int64_t at = 12;
    for (int count = 0;; ++count) {
        std::uint8_t raw[8];
        // Fewer than 8 bytes left means no further header, and the walk ends quietly.
        if (!source.read_exact(at, raw, sizeof raw)) break;
        // The limit is checked after a successful read, so the note appears only when another
        // header really exists beyond the limit.
        if (count == kMaxChunks) {
            facts.Notes.push_back("more than " + std::to_string(kMaxChunks) + " chunks; the rest were not read");
            break;
        }
        ChunkHeader header;
        std::memcpy(header.Id, raw, 4);
        // The size field follows the file's byte order.
        header.Size = bigEndian ? static_cast<std::uint32_t>(raw[4]) << 24 | static_cast<std::uint32_t>(raw[5]) << 16 |
                                      static_cast<std::uint32_t>(raw[6]) << 8 | raw[7]
                                : static_cast<std::uint32_t>(raw[7]) << 24 | static_cast<std::uint32_t>(raw[6]) << 16 |
                                      static_cast<std::uint32_t>(raw[5]) << 8 | raw[4];
        header.Offset = at;

        // A list's own size is not checked; only its 4-byte type is skipped before its sub-chunks
        // are read as headers.
        if (visit(header) == ChunkStep::Into) {
            at = header.body() + 4;
            continue;
        }
        std::int64_t available = facts.FileSize - header.body();
        if (static_cast<std::int64_t>(header.Size) > available) {
            facts.StoppedAt = header.Offset;
            facts.StoppedBy = "chunk '" + shown_id(header.Id) + "' at byte " + std::to_string(header.Offset) +
                              " claims " + std::to_string(header.Size) + " bytes but only " +
                              std::to_string(std::max<std::int64_t>(available, 0)) + " follow";
            break;
        }
        // Odd sizes go through after_odd_chunk to decide whether a pad byte is there.
        at = (header.Size & 1) ? after_odd_chunk(source, header, facts) : header.body() + header.Size;
    }
}

}  // namespace tk::audio_chunks
