#pragma once

#include <array>
#include <string>

#include "engine/engine_limits.h"

namespace tk {

// What the multi text says about one part's instrument, filled by
// `parse_multi`, completed by `resolve_part_sources`, used by `load_planned_parts`.
struct PartLoadPlan {
    std::string PresetName;  // at most 256 characters
    int PresetNr = 0;        // at least 0; the matching preset's index after resolution
    std::string FilePath;    // trimmed of control characters and spaces
    int Unresolved = 0;      // the file or its preset was not found
    int PresetCount = 0;     // presets that resolution found in the file
    int BankMode = 0;
    int LinkedPart = 0;  // 1-based, 0 = not linked
    int CollectionMidiBank = 0;
    int CollectionMidiProgram = 0;  // 1-based
};

// The multi as the process shares it: every plug-in instance, every open,
// save and chunk operation uses the same one. [user-interface thread]
struct MultiDocument {
    std::array<PartLoadPlan, kPartCount> Plan;
    std::string ModulePath;    // names the settings file
    std::string Text;          // the multi text last written or read; the state chunk points into it
    int FileVersion = 0;       // as the last multi read says; nothing depends on it
    std::string LastMultiDir;  // ends with a separator when set
    // The folder of the multi file being loaded, searched first for files missing at their
    // paths, so that an archive moved as a whole still finds its banks; cleared after the load.
    std::string MultiDir;
    int OpenFilterIndex = 1;
    int MouseWheelSpeed = 0;
    int IgnoreVstId = 0;
    int Busy = 0;  // a multi is opened, saved, reset or restored
};

// The one document of the process.
MultiDocument& shared_multi_document();

}  // namespace tk
