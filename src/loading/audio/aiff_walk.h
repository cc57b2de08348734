#pragma once

#include "loading/audio/audio_chunk_walk.h"

namespace tk::audio_chunks {

// Gathers the chunks of an AIFF or AIFC file ("COMM", "SSND", "INST", "MARK")
// into `facts`.
void walk_aiff(const platform::ByteSource& source, bool aifc, ChunkFacts& facts);

}  // namespace tk::audio_chunks
