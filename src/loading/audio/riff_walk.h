#pragma once

#include "loading/audio/audio_chunk_walk.h"

namespace tk::audio_chunks {

// Gathers the chunks of a WAV file ("fmt ", "data", "smpl", ...) into `facts`.
void walk_riff(const platform::ByteSource& source, ChunkFacts& facts);

}  // namespace tk::audio_chunks
