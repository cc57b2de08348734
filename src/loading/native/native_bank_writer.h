#pragma once

#include <cstdint>
#include <string>

#include "loading/building/instrument_builder.h"
#include "loading/native/native_bank_format.h"

namespace tk::platform {
class UserPrompts;
}

namespace tk {

struct Instrument;

struct NativeWriteOptions {
    std::int64_t SampleFileLimit = native::kSampleFileLimit;
    ProgressBand Band;  // of the progress display, over the samples
};

struct NativeWriteResult {
    bool Written = false;
    std::string Problem;         // when not written: one line naming the path and the system's reason
    std::string DescriptorPath;  // the ".bank" written
    int SampleFiles = 0;
    std::int64_t FrameBytes = 0;
    int UnreadSamples = 0;  // samples whose frames could not be read, written without frames
};

// [user-interface thread] Writes `instrument` as a native bank for `target`
// (a ".bank" path): the descriptor and its sample files, one sample's frames
// in memory at a time; the engine's own sample data are not touched. When a
// bank of that name exists the name gets "(n)". The descriptor's full path
// goes to `instrument.ArchivePath`. Nothing is left behind on failure.
// `prompts`, when given, shows the progress and keeps the window alive.
NativeWriteResult write_native_bank(Instrument& instrument, const std::string& target,
                                    platform::UserPrompts* prompts = nullptr, const NativeWriteOptions& options = {});

// The name a bank of `instrument` goes by: its file's name without extension, or, for one
// preset taken from a file of several, the preset's name, with no folder separator in it.
std::string bank_name_for(const Instrument& instrument);

// The file name of `target` without extension, fit to be a file name:
// trimmed of spaces and control characters, with the characters Windows
// refuses replaced by '#'.
std::string native_base_name(const std::string& target);

}  // namespace tk
