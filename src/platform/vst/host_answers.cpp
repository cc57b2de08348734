/*
 * Falls back to fixed answers for host callback opcodes, writing name strings into the caller's
 * buffer.
 */
#include "platform/vst/host_answers.h"

#include "platform/vst/effect_base.h"

namespace tk::vst {

VstIntPtr answer_common_host_call(VstInt32 opcode, void* ptr)
{
    // One zeroed record is shared by all callers for the program's lifetime, so the returned
    // pointer stays valid and every field reads as zero.
    static VstTimeInfo stoppedTransport{};
    switch (opcode) {
    case audioMasterVersion:
        return 2300;
    case audioMasterIdle:
    case audioMasterWantMidi:
    case audioMasterNeedIdle:
    case audioMasterGetVendorVersion:
    case audioMasterVendorSpecific:
    case audioMasterGetLanguage:
        return 1;
    case audioMasterGetTime:
        return reinterpret_cast<VstIntPtr>(&stoppedTransport);
    case audioMasterGetVendorString:
        // A null buffer gets 0 instead of a write; copy_text cuts longer names to the host's
        // limit.
        if (!ptr) return 0;
        copy_text(static_cast<char*>(ptr), "TonekeeperHost", kVstMaxVendorStrLen);
        return 1;
    case audioMasterGetProductString:
        if (!ptr) return 0;
        copy_text(static_cast<char*>(ptr), "Tonekeeper", kVstMaxProductStrLen);
        return 1;
    default:
        return 0;
    }
}

}  // namespace tk::vst
