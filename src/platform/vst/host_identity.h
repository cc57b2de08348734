#pragma once

#include "platform/vst/vst_abi.h"

namespace tk::vst {

// How our own hosts (render, the standalone program) name themselves to the plug-in.
// Writes the vendor or product string for those two opcodes and returns 1; 0 for a
// missing buffer or any other opcode.
VstIntPtr answer_host_identity(VstInt32 opcode, void* ptr);

}  // namespace tk::vst
