/*
 * Answers only the two naming opcodes, writing into the caller's buffer truncated to the host
 * limits.
 */
#include "platform/vst/host_identity.h"

#include "platform/vst/effect_base.h"

namespace tk::vst {

VstIntPtr answer_host_identity(VstInt32 opcode, void* ptr)
{
    // The null check comes first, so any opcode with a null buffer answers 0.
    if (!ptr) return 0;
    if (opcode == audioMasterGetVendorString) {
        copy_text(static_cast<char*>(ptr), "TonekeeperHost", kVstMaxVendorStrLen);
        return 1;
    }
    if (opcode == audioMasterGetProductString) {
        copy_text(static_cast<char*>(ptr), "Tonekeeper", kVstMaxProductStrLen);
        return 1;
    }
    return 0;
}

}  // namespace tk::vst
