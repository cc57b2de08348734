#pragma once

#include <string_view>

#include "platform/vst/vst_abi.h"

namespace tk {

struct EngineState;

// Host classes found in the host's vendor string; some get other output defaults and names.
enum HostKinds { kHostOther = 0, kHostEmagic = 1, kHostImageLine = 2, kHostSteinberg = 3, kHostTwelveTone = 4 };

constexpr vst::VstInt32 kStandardUniqueId = vst::four_cc('T', 'K', 'P', '1');
constexpr int kEmagicMaxOutputPair = 15;

// The kind for a lower-cased vendor string; a later match in the table wins.
int host_kind(std::string_view vendor);

// The engine defaults that depend on the host, applied once the engine is built.
void apply_host_defaults(EngineState& engine, int hostKind);

// Sets `VariantOutputs`, `VariantSingleOutput` and `VariantId` from the module file's
// name (folder and extension dropped, letter case ignored). Fields no pattern in the
// name touches keep their values.
void apply_module_variant(EngineState& engine, std::string_view moduleFile);

// After the settings were read: output pairs from the variant, the host kind recorded
// (and its limit applied). Returns the unique ID the plug-in announces.
vst::VstInt32 configure_outputs(EngineState& engine, int hostKind, bool ignoreVstId);

// The host's "OUTS"/"MODE" request for output pairs 0..last: the same rules at run time.
// Returns the unique ID to announce.
vst::VstInt32 switch_output_pairs(EngineState& engine, int last, bool ignoreVstId, vst::VstInt32 currentId);

}  // namespace tk
