#pragma once

#include "platform/vst/vst_abi.h"

// The base class pair a plug-in object derives from: EffectBase owns the AEffect record
// that hosts see and maps dispatcher opcodes to virtual operations with the public
// VST 2.x names; EditorBase receives the editor opcodes.
namespace tk::vst {

class EditorBase {
public:
    EditorBase() = default;
    virtual ~EditorBase() = default;
    EditorBase(const EditorBase&) = delete;
    EditorBase& operator=(const EditorBase&) = delete;

    // [user-interface thread] All of them.
    virtual bool getRect(ERect** rect);
    virtual bool open(void* parentWindow);
    virtual void close();
    virtual void idle();
    virtual bool onKeyDown(VstInt32 character, VstInt32 virtualKey, VstInt32 modifiers);
    virtual bool onKeyUp(VstInt32 character, VstInt32 virtualKey, VstInt32 modifiers);
};

class EffectBase {
public:
    EffectBase(HostCallback host, VstInt32 programs, VstInt32 parameters);
    virtual ~EffectBase() = default;
    EffectBase(const EffectBase&) = delete;
    EffectBase& operator=(const EffectBase&) = delete;

    AEffect* effect() { return &effect_; }

    // [any host thread] The opcode switch. effClose destroys the object, as hosts expect.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    // Operations a subclass overrides; the defaults answer "nothing here".
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    // The host's effIdle, sent now and then from its user-interface thread.
    virtual void idle() {}
    virtual float getParameter(VstInt32 index);
    virtual void setParameter(VstInt32 index, float value);
    // [audio thread]
    virtual void process(float** inputs, float** outputs, VstInt32 frames);
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 frames);
    virtual VstInt32 processEvents(VstEvents* events);

    virtual void getProgramName(char* name);
    virtual void getParameterLabel(VstInt32 index, char* text);
    virtual void getParameterDisplay(VstInt32 index, char* text);
    virtual void getParameterName(VstInt32 index, char* text);
    virtual VstInt32 getChunk(void** data, bool isPreset);
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset);
    virtual void setSampleRate(float rate) { sampleRate_ = rate; }
    virtual void setBlockSize(VstInt32 frames) { blockSize_ = frames; }
    virtual void inputConnected(VstInt32 index, bool connected);
    virtual void outputConnected(VstInt32 index, bool connected);
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties);
    virtual VstPlugCategory getPlugCategory();
    virtual bool getEffectName(char* name);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32 lArg1, VstIntPtr lArg2, void* ptr, float opt);
    virtual VstInt32 canDo(const char* text);
    virtual VstInt32 getVstVersion() { return kVstVersion; }

    float sampleRate() const { return sampleRate_; }
    VstInt32 blockSize() const { return blockSize_; }

protected:
    VstIntPtr call_host(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                        float opt = 0.0f);

    void setNumInputs(VstInt32 count) { effect_.numInputs = count; }
    void setNumOutputs(VstInt32 count) { effect_.numOutputs = count; }
    void setUniqueID(VstInt32 id) { effect_.uniqueID = id; }
    void canProcessReplacing(bool on) { set_flag(effFlagsCanReplacing, on); }
    void programsAreChunks(bool on) { set_flag(effFlagsProgramChunks, on); }
    void hasVu(bool on) { set_flag(effFlagsHasVu, on); }
    void hasClip(bool on) { set_flag(effFlagsHasClip, on); }
    void isSynth(bool on) { set_flag(effFlagsIsSynth, on); }
    // The editor stays owned by the subclass; null unregisters it.
    void setEditor(EditorBase* editor);
    // Asks the host to send MIDI events (hosts of the first plug-in generation need it).
    void wantEvents() { call_host(audioMasterWantMidi, 0, 1); }

private:
    void set_flag(VstInt32 flag, bool on);
    VstIntPtr dispatch_editor(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    HostCallback host_;
    AEffect effect_{};
    EditorBase* editor_ = nullptr;
    float sampleRate_ = 44100.0f;
    VstInt32 blockSize_ = 1024;
};

// Copies `text` into a host buffer of `capacity` bytes, always zero-terminated.
void copy_text(char* destination, const char* text, int capacity);

}  // namespace tk::vst
