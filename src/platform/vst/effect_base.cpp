/*
 * Bridges the host's C-style VST 2.x record to C++ virtual calls. Free entry functions stored in
 * the AEffect recover the EffectBase from its object field and forward to its virtuals, so
 * subclass overrides take effect. The dispatcher rejects null buffers for pointer opcodes and
 * routes known opcodes to named operations. It hands everything else to the registered editor,
 * answering 0 when none is set. Base operations give empty or zero answers, and copy_text bounds
 * strings written into host buffers.
 */
#include "platform/vst/effect_base.h"

#include <cstring>

namespace tk::vst {

namespace {

// Relies on the constructor having stored the owning EffectBase in object; the static_cast from
// void* does no check.
EffectBase* object_of(AEffect* effect) { return static_cast<EffectBase*>(effect->object); }

VstIntPtr dispatch_entry(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return object_of(effect)->dispatcher(opcode, index, value, ptr, opt);
}

void process_entry(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
{
    object_of(effect)->process(inputs, outputs, frames);
}

void process_replacing_entry(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
{
    object_of(effect)->processReplacing(inputs, outputs, frames);
}

void set_parameter_entry(AEffect* effect, VstInt32 index, float value)
{
    object_of(effect)->setParameter(index, value);
}

float get_parameter_entry(AEffect* effect, VstInt32 index) { return object_of(effect)->getParameter(index); }

// Opcodes whose pointer argument the operation writes to or reads from.
bool needs_pointer(VstInt32 opcode)
{
    // A null pointer for any of these opcodes makes the dispatcher answer 0 without calling the
    // operation, so overrides may write through the pointer unchecked.
    switch (opcode) {
    case effGetProgramName:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
    case effGetChunk:
    case effProcessEvents:
    case effGetOutputProperties:
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString:
    case effCanDo:
    case effEditGetRect:
        return true;
    default:
        return false;
    }
}

}  // namespace

// The default editor has no size: it nulls the out pointer and reports failure, which the
// dispatcher turns into 0.
bool EditorBase::getRect(ERect** rect)
{
    *rect = nullptr;
    return false;
}

bool EditorBase::open(void*) { return false; }
void EditorBase::close() {}
void EditorBase::idle() {}
bool EditorBase::onKeyDown(VstInt32, VstInt32, VstInt32) { return false; }
bool EditorBase::onKeyUp(VstInt32, VstInt32, VstInt32) { return false; }

// Starts with one input, two outputs and no flags; subclasses adjust counts, ID and flags through
// the protected setters after this runs.
EffectBase::EffectBase(HostCallback host, VstInt32 programs, VstInt32 parameters) : host_(host)
{
    effect_.magic = kEffectMagic;
    effect_.dispatcher = dispatch_entry;
    effect_.process = process_entry;
    effect_.setParameter = set_parameter_entry;
    effect_.getParameter = get_parameter_entry;
    effect_.processReplacing = process_replacing_entry;
    effect_.numPrograms = programs;
    effect_.numParams = parameters;
    effect_.numInputs = 1;
    effect_.numOutputs = 2;
    effect_.ioRatio = 1.0f;
    // Lets the entry functions find this object again; the record lives inside the object, so its
    // address is valid only while the object is.
    effect_.object = this;
    effect_.uniqueID = four_cc('N', 'o', 'E', 'f');
    effect_.version = 1;
}

VstIntPtr EffectBase::call_host(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Without a callback every request answers 0, the same as a host that declined.
    return host_ ? host_(&effect_, opcode, index, value, ptr, opt) : 0;
}

void EffectBase::set_flag(VstInt32 flag, bool on)
{
    // Example: flags 0x11 with effFlagsCanReplacing (0x10) turned off leaves 0x01.
    if (on)
        effect_.flags |= flag;
    else
        effect_.flags &= ~flag;
}

void EffectBase::setEditor(EditorBase* editor)
{
    editor_ = editor;
    // The editor flag follows the pointer, so the host sees an editor exactly when dispatch_editor
    // has one to call.
    set_flag(effFlagsHasEditor, editor != nullptr);
}

float EffectBase::getParameter(VstInt32) { return 0.0f; }
void EffectBase::setParameter(VstInt32, float) {}
void EffectBase::process(float**, float**, VstInt32) {}
void EffectBase::processReplacing(float**, float**, VstInt32) {}
VstInt32 EffectBase::processEvents(VstEvents*) { return 0; }
// These defaults write an empty, zero-terminated string; the buffer must be non-null, which the
// dispatcher checks for these opcodes.
void EffectBase::getProgramName(char* name) { name[0] = 0; }
void EffectBase::getParameterLabel(VstInt32, char* text) { text[0] = 0; }
void EffectBase::getParameterDisplay(VstInt32, char* text) { text[0] = 0; }
void EffectBase::getParameterName(VstInt32, char* text) { text[0] = 0; }
VstInt32 EffectBase::getChunk(void**, bool) { return 0; }
VstInt32 EffectBase::setChunk(void*, VstInt32, bool) { return 0; }
void EffectBase::inputConnected(VstInt32, bool) {}
void EffectBase::outputConnected(VstInt32, bool) {}
bool EffectBase::getOutputProperties(VstInt32, VstPinProperties*) { return false; }
bool EffectBase::getEffectName(char*) { return false; }
bool EffectBase::getVendorString(char*) { return false; }
bool EffectBase::getProductString(char*) { return false; }
VstIntPtr EffectBase::vendorSpecific(VstInt32, VstIntPtr, void*, float) { return 0; }
VstInt32 EffectBase::canDo(const char*) { return 0; }

VstPlugCategory EffectBase::getPlugCategory()
{
    // Only the synth flag is consulted: a plug-in that sets it reports synth, and any other
    // reports unknown.
    return (effect_.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

VstIntPtr EffectBase::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Checked before the switch, so the pointer opcodes handled in dispatch_editor, such as
    // effEditGetRect, are covered too.
    if (needs_pointer(opcode) && ptr == nullptr) return 0;
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        // effect_ is a member, so the AEffect the host holds is freed as well; nothing may touch
        // this or the record after this point.
        delete this;
        return 1;
    case effGetProgramName:
        getProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetParamLabel:
        getParameterLabel(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        getParameterDisplay(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        getParameterName(index, static_cast<char*>(ptr));
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        // A nonzero value means the audio path is switched on, so resume() runs; zero calls
        // suspend().
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effGetChunk:
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    case effProcessEvents:
        return processEvents(static_cast<VstEvents*>(ptr));
    case effConnectInput:
        inputConnected(index, value != 0);
        return 1;
    case effConnectOutput:
        outputConnected(index, value != 0);
        return 1;
    case effGetOutputProperties:
        return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effGetEffectName:
        return getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString:
        return getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString:
        return getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        return canDo(static_cast<const char*>(ptr));
    case effGetVstVersion:
        return getVstVersion();
    case effIdle:
        idle();
        return 0;
    default:
        // Every opcode not matched above, whether an editor opcode or an unhandled one such as
        // effSetProgram, goes to the editor path, which answers 0 for unknowns.
        return dispatch_editor(opcode, index, value, ptr, opt);
    }
}

VstIntPtr EffectBase::dispatch_editor(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // With no editor registered, every editor opcode answers 0.
    if (!editor_) return 0;
    switch (opcode) {
    case effEditGetRect:
        return editor_->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        return editor_->open(ptr) ? 1 : 0;
    case effEditClose:
        editor_->close();
        return 0;
    case effEditIdle:
        editor_->idle();
        return 0;
    case effEditKeyDown:
        // value carries the virtual key and opt the modifier bits, converted from float to
        // integer.
        return editor_->onKeyDown(index, static_cast<VstInt32>(value), static_cast<VstInt32>(opt)) ? 1 : 0;
    case effEditKeyUp:
        return editor_->onKeyUp(index, static_cast<VstInt32>(value), static_cast<VstInt32>(opt)) ? 1 : 0;
    default:
        return 0;
    }
}

void copy_text(char* destination, const char* text, int capacity)
{
    // A zero or negative capacity writes nothing, not even the terminator.
    if (capacity <= 0) return;
    std::size_t length = std::strlen(text);
    std::size_t room = static_cast<std::size_t>(capacity - 1);
    // Example: capacity 8 and a 10-character text give room 7, so 7 bytes are copied and
    // destination[7] becomes 0.
    if (length > room) length = room;
    std::memcpy(destination, text, length);
    destination[length] = 0;
}

}  // namespace tk::vst
