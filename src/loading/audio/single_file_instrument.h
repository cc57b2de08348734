#pragma once

#include <string_view>

#include "engine/engine_state.h"
#include "engine/records.h"
#include "loading/import_report.h"
#include "platform/files/byte_source.h"
#include "platform/prompts/user_prompts.h"

namespace tk {

// Extensions (lower case, with the dot) of the audio files that load as
// one-sample instruments: WAV, AIFF, FLAC, Ogg Vorbis and Opus.
bool single_file_extension(std::string_view extension);

// [user-interface thread] Turns the WAV, AIFF, FLAC, Ogg Vorbis or Opus file at `target.FilePath`
// into an instrument of one preset with one zone over all keys playing one
// sample; with `loadData` its frames are read (only `preloadMs` of them when
// not 0) and prepared for playback. Returns 1 when loaded, 0 when the file is
// refused (`target` is left empty) or while another single-file load is
// running, and -1 when the file cannot be opened (`target` is left as it
// was). Why a file was refused, or what damage was worked around, is shown
// through `prompts`, or handed to the caller in `report` when given.
int load_single_file(Instrument& target, int preloadMs, bool loadData, platform::UserPrompts& prompts,
                     ImportReport* report = nullptr);

// The part of `load_single_file` after the file is open: builds `target`
// from the header in `source` without reading frames, noting in `report`
// (replaced) why it was refused or what was repaired. Same results but -1.
int build_single_file_instrument(Instrument& target, const platform::ByteSource& source, ImportReport& report);

// [user-interface thread, rendering suspended] A sample file dropped on a key:
// loads `added` (a free pool entry whose FilePath is set) with its frames and
// puts its zone on `key` alone, appends every zone of the part's current
// instrument with its sample, shares the velocity range among zones of the
// same root key, and makes `added` the part's instrument. The former
// instrument stays in the pool for its owner to collect; its samples move to
// `added`, or are read again from their files when another part (a linked
// one) still plays it. Returns what `load_single_file` returned; the part is
// unchanged unless it returned 1.
int add_sample_to_key(EngineState& engine, int part, Instrument& added, int key, int preloadMs,
                      platform::UserPrompts& prompts);

}  // namespace tk
