#pragma once

#include <cstdint>
#include <string>

#include "loading/decoding/encoded_audio.h"
#include "platform/files/byte_source.h"

// A whole file that is one compressed stream: a FLAC, Ogg Vorbis or Opus
// sample used as an instrument or by an SFZ region.
namespace tk {

struct EncodedFileInfo {
    EncodedKind Kind = EncodedKind::None;
    EncodedFacts Facts;
    std::int64_t Bytes = 0;
    // The loop the file carries (FLAC: a sampler chunk kept from the WAV it
    // was made from, or LOOPSTART with LOOPLENGTH or LOOPEND comments).
    bool HasLoop = false;
    std::int64_t LoopStart = 0, LoopEnd = 0;  // frames, end exclusive
    int RootKey = -1;                         // the sampler chunk's unity note
};

// The kind of stream the file starts with; None for anything else.
EncodedKind encoded_file_kind(const platform::ByteSource& source);

// Reads the header and the loop, without decoding. False with `why` when the
// file is no stream that can be played; a loop outside the stated length is
// dropped.
bool read_encoded_file(const platform::ByteSource& source, EncodedFileInfo& info, std::string& why);

}  // namespace tk
