#pragma once

#include <string>
#include <vector>

#include "platform/vst/vst_abi.h"

namespace tk::test {

// What the test host answers and what it saw, shared by every plug-in it creates.
struct TestHostState {
    std::string Vendor = "Test Host";
    int WantMidiCalls = 0;
    std::vector<std::pair<int, int>> SizeRequests;  // audioMasterSizeWindow: width, height
};
TestHostState& test_host();

// How a host obtains a plug-in: the module's entry, or the object's own factory.
using PluginEntry = vst::AEffect* (*)(vst::HostCallback host);

// A plug-in object created through `entry` and driven the way a host does, through its
// record only, with the start-up calls of a host.
class HostedPlugin {
public:
    explicit HostedPlugin(PluginEntry entry, int blockSize = 512, float sampleRate = 44100.0f);
    ~HostedPlugin();
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    vst::VstIntPtr call(vst::VstInt32 opcode, vst::VstInt32 index = 0, vst::VstIntPtr value = 0, void* ptr = nullptr,
                        float opt = 0.0f);
    std::string text_of(vst::VstInt32 opcode, vst::VstInt32 index = 0);

    std::string get_chunk();
    vst::VstIntPtr set_chunk(const std::string& text);

    void midi(int delta, int status, int data1, int data2 = 0);
    // Renders `frames` in calls of the block size through processReplacing (or the
    // accumulating entry, which must give the same), all output channels.
    std::vector<std::vector<float>> render(int frames, bool accumulatingEntry = false);

    vst::AEffect* effect = nullptr;
    int blockSize;
};

// Makes plug-in objects of this process read their settings from a folder emptied now,
// with an empty home folder.
void use_empty_settings_folder();

}  // namespace tk::test
