#pragma once

#include "platform/vst/vst_abi.h"

namespace tk::vst {

// What our own hosts (render, the standalone program) answer alike: version 2300, yes to
// the simple requests, a stopped transport, and their name ("TonekeeperHost",
// "Tonekeeper"). 0 for anything else; each host answers its own calls before this.
VstIntPtr answer_common_host_call(VstInt32 opcode, void* ptr);

}  // namespace tk::vst
