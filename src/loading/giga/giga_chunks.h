#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "loading/import_report.h"
#include "platform/files/byte_source.h"

// The Giga importer's image of a file: its RIFF chunk tree in memory, with
// every body except those of "data" chunks, which stay on disk.
namespace tk::giga {

// Lists nest no deeper than this in real libraries (ins, lrgn, rgn, 3prg, 3ewl).
constexpr int kMaxDepth = 12;
// Chunks kept in one image; a real library with thousands of dimension
// regions holds a few hundred thousand.
constexpr std::size_t kMaxChunks = std::size_t{1} << 21;
// Bodies held in memory; beyond this the file is refused.
constexpr std::int64_t kMaxImageBytes = std::int64_t{1} << 30;

struct Chunk {
    char Id[4] = {};
    char Type[4] = {};  // the list type of a "LIST" or "RIFF" chunk
    bool IsList = false;
    std::int64_t Offset = 0;         // of the 8-byte header in the file
    std::uint32_t Size = 0;          // as the header claims, cut to what the parent holds
    std::vector<std::uint8_t> Body;  // empty for lists and "data"
    std::vector<Chunk> Children;

    std::int64_t body_offset() const { return Offset + 8; }
    bool is(const char (&id)[5]) const;
    bool is_list(const char (&type)[5]) const;
    // The first direct child with that id, or that list type; nullptr if none.
    const Chunk* find(const char (&id)[5]) const;
    const Chunk* find_list(const char (&type)[5]) const;
};

// Little-endian fields of a chunk body; zero where the body is too short.
struct BodyReader {
    const std::vector<std::uint8_t>& Bytes;

    bool has(std::size_t at, std::size_t n) const { return at <= Bytes.size() && n <= Bytes.size() - at; }
    std::uint8_t u8(std::size_t at) const { return has(at, 1) ? Bytes[at] : 0; }
    std::uint16_t u16(std::size_t at) const;
    std::uint32_t u32(std::size_t at) const;
    std::int16_t i16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
    std::int32_t i32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
    // Text up to the first zero byte, at most `limit` characters.
    std::string text(std::size_t at, std::size_t limit) const;
};

struct ChunkTree {
    Chunk Root;  // the "RIFF" chunk
};

// Reads the chunk tree of a RIFF file. A chunk that runs past its list is cut
// to the list's end and ends that list, with a note in `report`. False, with
// the refusal in `report`, when the file is no RIFF file or too large to hold.
bool read_chunk_tree(const platform::ByteSource& file, ChunkTree& tree, ImportReport& report);

}  // namespace tk::giga
