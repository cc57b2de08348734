#pragma once

#include <string>
#include <vector>

#include "loading/native/native_bank_writer.h"

namespace tk {

struct EngineState;
struct MultiDocument;
struct MultiCommandContext;
namespace platform {
class UserPrompts;
}

struct ArchiveResult {
    bool Written = false;
    std::string Problem;  // when not written: one line naming the path and the system's reason
    std::string Folder;   // the archive folder
    std::string MultiPath;
    int Instruments = 0;
    std::vector<std::string> Incomplete;  // one line per bank written without some samples' frames
};

// [user-interface thread] Makes the multi self-contained: a new folder named
// after `chosenPath` (without extension, numbered "(n)" when taken) beside
// it, holding every instrument of the parts as a native bank (linked parts
// share one) and the multi text naming those banks. The folder is filled
// under a temporary name and takes its own name only when complete, so a
// failed archive leaves nothing behind. The parts keep their source paths;
// each instrument's ArchivePath names its bank.
ArchiveResult write_multi_archive(MultiDocument& document, EngineState& engine, const std::string& chosenPath,
                                  platform::UserPrompts& prompts, const NativeWriteOptions& options = {});

// [user-interface thread] "&Archive As...": asks for the archive's name and
// writes it; a failure is shown as one message. Returns true when written.
bool archive_multi(const MultiCommandContext& context);

}  // namespace tk
