/*
 * Fills the RIFF fields of ChunkFacts. walk_riff runs walk_chunks in little-endian order and
 * descends into "LIST" chunks. It reads the bodies of "fmt " and "smpl" and records where the
 * "data" body lies; other chunks are stepped over. A repeated chunk overwrites what its
 * predecessor set.
 */
#include <cstring>

#include "loading/audio/riff_walk.h"

namespace tk::audio_chunks {

namespace {

// Every KSDATAFORMAT_SUBTYPE_* GUID ends like this after its leading 32-bit
// format code (stored little-endian).
constexpr std::uint8_t kSubtypeTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Fields lie at fixed offsets, and any field beyond the bytes read comes back as 0. The extensible
// part needs 40 bytes.
void read_format(const ChunkBody& body, ChunkFacts& facts)
{
    facts.HaveFormat = true;
    facts.FormatBytes = body.Count;
    facts.FormatTag = body.u16(0);
    facts.Channels = body.u16(2);
    facts.Rate = body.u32(4);
    facts.Bits = body.u16(14);
    // These are reset on every call, so a later plain 'fmt ' clears what an earlier extensible one
    // set.
    facts.ValidBits = 0;
    facts.SubFormatKnown = false;
    facts.SubFormat = 0;
    if (facts.FormatTag == 0xFFFE && body.has(24, 16)) {
        facts.ValidBits = body.u16(18);
        facts.SubFormatKnown = std::memcmp(body.Bytes.data() + 28, kSubtypeTail, sizeof kSubtypeTail) == 0;
        facts.SubFormat = body.u32(24);
    }
}

// Loop start and end are read even when LoopRead is false. judge_riff then uses LoopCount only to
// note that the loop could not be read.
void read_sampler(const ChunkBody& body, ChunkFacts& facts)
{
    facts.UnityNote = body.has(12, 4) ? body.u32(12) : 60;
    facts.LoopCount = body.u32(28);
    // The first loop record's start and end sit at 44 and 48, so all 8 bytes must be present.
    facts.LoopRead = facts.LoopCount > 0 && body.has(44, 8);
    facts.LoopStart = body.u32(44);
    facts.LoopEnd = body.u32(48);
}

}  // namespace

void walk_riff(const platform::ByteSource& source, ChunkFacts& facts)
{
    walk_chunks(source, false, facts, [&](const ChunkHeader& header) {
        if (header.is("LIST")) return ChunkStep::Into;
        if (header.is("fmt ")) {
            read_format(read_body(source, header, false), facts);
        } else if (header.is("data")) {
            facts.HaveData = true;
            facts.DataHeaderAt = header.Offset;
            facts.DataOffset = header.body();
            facts.DataSize = header.Size;
        } else if (header.is("smpl")) {
            read_sampler(read_body(source, header, false), facts);
        }
        return ChunkStep::Over;
    });
}

}  // namespace tk::audio_chunks
