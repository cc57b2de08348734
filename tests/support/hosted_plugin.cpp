/*
 * Hosts a plug-in in-process through its VST entry point, as a minimal host. test_host_callback
 * answers the plug-in's host calls from one process-wide TestHostState, counting MIDI requests and
 * recording window size requests for tests to check. HostedPlugin switches the effect on in its
 * constructor and off in its destructor, and wraps the dispatcher for text, chunks, MIDI and
 * block-wise rendering.
 */
#include "support/hosted_plugin.h"

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "platform/vst/effect_base.h"

namespace tk::test {

namespace {

vst::VstIntPtr test_host_callback(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value,
                                  void* ptr, float)
{
    // Opcodes not listed answer 0.
    switch (opcode) {
    case vst::audioMasterVersion:
        return 2300;
    case vst::audioMasterGetVendorString:
        vst::copy_text(static_cast<char*>(ptr), test_host().Vendor.c_str(), vst::kVstMaxVendorStrLen);
        return 1;
    case vst::audioMasterWantMidi:
        ++test_host().WantMidiCalls;
        return 1;
    case vst::audioMasterSizeWindow:
        // Each request is kept as (index, value); EditorOnScreenTest clears the list in its SetUp.
        test_host().SizeRequests.emplace_back(index, static_cast<int>(value));
        return 1;
    default:
        return 0;
    }
}

}  // namespace

TestHostState& test_host()
{
    // Function-local static: one state for the whole process, built on first use.
    static TestHostState state;
    return state;
}

void use_empty_settings_folder()
{
    // Removed when the test program ends; every test process has its own, emptied on
    // every call, so settings one test writes never reach the next.
    struct Folder {
        std::filesystem::path Path =
            std::filesystem::temp_directory_path() / ("tk_plugin_settings_" + std::to_string(::getpid()));
        Folder()
        {
            std::filesystem::remove_all(Path);
            std::filesystem::create_directories(Path);
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
    };
    static const Folder folder;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path)) std::filesystem::remove_all(entry);
    ::setenv("TONEKEEPER_CONFIG_DIR", folder.Path.c_str(), 1);
    // A fresh start's browser opens at the home folder: an empty one, the same everywhere.
    std::filesystem::create_directory(folder.Path / "home");
    ::setenv("HOME", (folder.Path / "home").c_str(), 1);
}

HostedPlugin::HostedPlugin(PluginEntry entry, int frames, float sampleRate) : blockSize(frames)
{
    // Sample rate and block size are set after effOpen and before the mains-on call at the end;
    // the destructor switches off before effClose.
    effect = entry(test_host_callback);
    call(vst::effOpen);
    call(vst::effSetSampleRate, 0, 0, nullptr, sampleRate);
    call(vst::effSetBlockSize, 0, frames);
    call(vst::effMainsChanged, 0, 1);
}

HostedPlugin::~HostedPlugin()
{
    call(vst::effMainsChanged, 0, 0);
    call(vst::effClose);
}

vst::VstIntPtr HostedPlugin::call(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value, void* ptr, float opt)
{
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

std::string HostedPlugin::text_of(vst::VstInt32 opcode, vst::VstInt32 index)
{
    // The zeroed buffer gives an empty string when the opcode writes nothing; the text ends at the
    // first NUL.
    char text[256] = {};
    call(opcode, index, 0, text);
    return text;
}

std::string HostedPlugin::get_chunk()
{
    void* data = nullptr;
    // The plug-in returns its chunk's address through data and its length as the result; the bytes
    // are copied into the string.
    auto length = call(vst::effGetChunk, 0, 0, &data);
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(length));
}

vst::VstIntPtr HostedPlugin::set_chunk(const std::string& text)
{
    std::string copy = text;  // hosts hand over their own buffer
    return call(vst::effSetChunk, 0, static_cast<vst::VstIntPtr>(copy.size()), copy.data());
}

void HostedPlugin::midi(int delta, int status, int data1, int data2)
{
    // A one-event list, handed to the plug-in at once rather than queued for the next render.
    vst::VstEventList<1> list;
    list.add_midi(delta, static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(data1),
                  static_cast<std::uint8_t>(data2));
    call(vst::effProcessEvents, 0, 0, list.events());
}

std::vector<std::vector<float>> HostedPlugin::render(int frames, bool accumulatingEntry)
{
    auto channels = static_cast<std::size_t>(effect->numOutputs);
    std::vector<std::vector<float>> result(channels);
    // Garbage in the host's buffers: both entries must overwrite, not add.
    std::vector<std::vector<float>> buffers(channels, std::vector<float>(static_cast<std::size_t>(blockSize), 0.25f));
    std::vector<float*> pointers;
    for (auto& buffer : buffers) pointers.push_back(buffer.data());
    // Chunks of blockSize frames: 600 frames at 256 run as 256, 256 and 88, and only the first n
    // values of each buffer are kept.
    for (int done = 0; done < frames; done += blockSize) {
        int n = std::min(blockSize, frames - done);
        auto entry = accumulatingEntry ? effect->process : effect->processReplacing;
        // accumulatingEntry picks process instead of processReplacing; no input buffers are
        // passed.
        entry(effect, nullptr, pointers.data(), n);
        for (std::size_t c = 0; c < channels; ++c)
            result[c].insert(result[c].end(), buffers[c].begin(), buffers[c].begin() + n);
    }
    return result;
}

}  // namespace tk::test
