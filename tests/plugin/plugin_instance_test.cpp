/*
 * Each test builds a fresh PluginRig, which creates the plug-in as the standalone host does,
 * reading settings from an empty folder. It then talks to the plug-in through AEffect fields and
 * dispatcher opcodes. Results are read from those fields or from the engine state that object_of
 * reaches through AEffect::object. Settings and the vendor-specific opcode change both the engine
 * fields and what the AEffect announces, so tests check the two together.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/engine_state.h"
#include "plugin/plugin_instance.h"
#include "plugin_rig.h"

namespace tk {
namespace {

using test::PluginRig;

// AEffect::object holds the PluginInstance, which gives tests direct access to engine state.
PluginInstance& object_of(PluginRig& rig) { return *static_cast<PluginInstance*>(rig.effect->object); }

TEST(PluginRecord, AnnouncesAnInstrumentWithChunksAndNoInputs)
{
    PluginRig rig;
    const vst::AEffect& e = *rig.effect;
    EXPECT_EQ(e.magic, vst::four_cc('V', 's', 't', 'P'));
    EXPECT_EQ(e.numPrograms, 1);
    EXPECT_EQ(e.numParams, 0);
    EXPECT_EQ(e.numInputs, 0);
    EXPECT_EQ(e.numOutputs, 32);  // 16 stereo outputs by default
    EXPECT_EQ(e.uniqueID, vst::four_cc('T', 'K', 'P', '1'));
    EXPECT_EQ(e.flags, vst::effFlagsCanReplacing | vst::effFlagsProgramChunks | vst::effFlagsIsSynth);
    EXPECT_NE(e.process, nullptr);
    EXPECT_NE(e.processReplacing, nullptr);
    EXPECT_EQ(rig.call(vst::effGetPlugCategory), vst::kPlugCategSynth);
    EXPECT_EQ(rig.call(vst::effGetVstVersion), 2400);
}

TEST(PluginRecord, NamesAndEmptyParameterTexts)
{
    PluginRig rig;
    EXPECT_EQ(rig.text_of(vst::effGetEffectName), "Tonekeeper");
    EXPECT_EQ(rig.text_of(vst::effGetProductString), "Tonekeeper");
    EXPECT_EQ(rig.text_of(vst::effGetVendorString), "Quellmoor");
    EXPECT_EQ(rig.call(vst::effGetVendorVersion), 1100);
    // With numParams 0, even parameter index 3 gets the "---" placeholder rather than an empty or
    // failed reply.
    EXPECT_EQ(rig.text_of(vst::effGetProgramName), "---");
    for (vst::VstInt32 op : {vst::effGetParamLabel, vst::effGetParamDisplay, vst::effGetParamName})
        EXPECT_EQ(rig.text_of(op, 3), "---") << op;
    EXPECT_EQ(rig.effect->getParameter(rig.effect, 0), 0.0f);
}

TEST(PluginCanDo, OnlyTheTwoEventTextsExactly)
{
    PluginRig rig;
    struct Case {
        const char* Text;
        int Answer;
    };
    // Matching is exact and case-sensitive: a trailing space, a capital first letter, an extra
    // letter or an empty text each get -1, and only the two exact texts get 1.
    for (Case c :
         {Case{"receiveVstEvents", 1}, Case{"receiveVstMidiEvent", 1}, Case{"receiveVstEvents ", -1},
          Case{"ReceiveVstEvents", -1}, Case{"receiveVstMidiEvents", -1}, Case{"midiProgramNames", -1}, Case{"", -1}}) {
        // Copied into a std::string because the opcode's ptr argument is a non-const pointer.
        std::string text = c.Text;
        EXPECT_EQ(rig.call(vst::effCanDo, 0, 0, text.data()), c.Answer) << '"' << c.Text << '"';
    }
}

struct PinCase {
    int MonoPairs;
    int Index;
    const char* Label;
    const char* ShortLabel;
};

class PluginPins : public ::testing::TestWithParam<PinCase> {};

TEST_P(PluginPins, LabelAndFlags)
{
    PluginRig rig;
    // Switches labels between one name per stereo pair with an R on the right side and one number
    // per mono output.
    object_of(rig).engine().ShowOutputsAsMonoPair = GetParam().MonoPairs;
    vst::VstPinProperties pin;
    // Filling with 0x7f makes any field the plug-in leaves unwritten fail the checks below.
    std::memset(&pin, 0x7f, sizeof pin);  // what we do not write must come back cleared
    ASSERT_EQ(rig.call(vst::effGetOutputProperties, GetParam().Index, 0, &pin), 1);
    EXPECT_STREQ(pin.label, GetParam().Label);
    // shortLabel may fill its array with no terminator, so strnlen bounds the length.
    EXPECT_EQ(std::string(pin.shortLabel, strnlen(pin.shortLabel, sizeof pin.shortLabel)), GetParam().ShortLabel);
    // The flags are the same in both label modes.
    EXPECT_EQ(pin.flags, vst::kVstPinIsActive | vst::kVstPinIsStereo);
    EXPECT_EQ(pin.arrangementType, 0);
    EXPECT_EQ(pin.future[0], 0);
}

// Stereo mode: index 5 is pair 5 / 2 + 1 = 3, and an odd index adds R, giving "Keep 3R"; the first
// pair is "Main". Mono mode numbers index + 1, so index 31 is "Keep 32" and the first two are
// "Main 1" and "Main 2".
INSTANTIATE_TEST_SUITE_P(Labels, PluginPins,
                         ::testing::Values(PinCase{0, 0, "Main", "Main"}, PinCase{0, 1, "MainR", "MainR"},
                                           PinCase{0, 2, "Keep 2", "Keep 2"}, PinCase{0, 5, "Keep 3R", "Keep 3R"},
                                           PinCase{0, 31, "Keep 16R", "Keep 16R"}, PinCase{1, 0, "Main 1", "Main 1"},
                                           PinCase{1, 1, "Main 2", "Main 2"}, PinCase{1, 2, "Keep 3", "Keep 3"},
                                           PinCase{1, 31, "Keep 32", "Keep 32"}),
                         [](const ::testing::TestParamInfo<PinCase>& param) {
                             // Mode plus index gives each instance a unique name, since every
                             // index appears once per mode.
                             return std::string(param.param.MonoPairs ? "mono_pin" : "stereo_pin") +
                                    std::to_string(param.param.Index);
                         });

TEST(PluginPinRange, NoPinAtOrPastTheOutputCount)
{
    PluginRig rig;
    vst::VstPinProperties pin{};
    // Valid indexes run from 0 to numOutputs - 1; one past the end, a negative index or a null pin
    // each give 0.
    EXPECT_EQ(rig.call(vst::effGetOutputProperties, rig.effect->numOutputs - 1, 0, &pin), 1);
    EXPECT_EQ(rig.call(vst::effGetOutputProperties, rig.effect->numOutputs, 0, &pin), 0);
    EXPECT_EQ(rig.call(vst::effGetOutputProperties, -1, 0, &pin), 0);
    EXPECT_EQ(rig.call(vst::effGetOutputProperties, 0, 0, nullptr), 0);
}

TEST(PluginSettings, BlockSizeRoundsUpToEightAndRateReachesTheEngine)
{
    PluginRig rig;
    // 1001 rounds up to the next multiple of 8: 126 * 8 = 1008.
    rig.call(vst::effSetBlockSize, 0, 1001);
    EXPECT_EQ(object_of(rig).blockSize(), 1008);
    EXPECT_EQ(object_of(rig).engine().BlockSize, 1008);
    // The sample rate travels in the float opt argument, not in value.
    rig.call(vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(object_of(rig).sampleRate(), 48000.0f);
    EXPECT_EQ(object_of(rig).engine().SampleRate, 48000.0f);
}

TEST(PluginSettings, ResumeAsksForMidiAndSuspendSilences)
{
    int before = test::test_host().WantMidiCalls;
    // Each resume asks the host for MIDI once, counted in WantMidiCalls.
    PluginRig rig;  // resumes once
    EXPECT_EQ(test::test_host().WantMidiCalls, before + 1);
    rig.call(vst::effMainsChanged, 0, 0);
    // Busy reads 1 after suspend and 0 after resume.
    EXPECT_EQ(object_of(rig).engine().Busy.load(), 1);
    rig.call(vst::effMainsChanged, 0, 1);
    EXPECT_EQ(object_of(rig).engine().Busy.load(), 0);
    EXPECT_EQ(test::test_host().WantMidiCalls, before + 2);
}

TEST(PluginOutputSwitch, OutsModeSetsPairsAndTheStereoRowId)
{
    PluginRig rig;
    EngineState& engine = object_of(rig).engine();
    // The pair count goes through ptr as an int; the opcode answers 0.
    auto outs_mode = [&rig](int n) { return rig.call(vst::effVendorSpecific, 0x5354554F, 0x45444F4D, &n); };
    // 7 selects pairs 0 to 7: 8 stereo pairs, 16 outputs, another uniqueID, and an "8out" suffix
    // on the name.
    EXPECT_EQ(outs_mode(7), 0);
    EXPECT_EQ(rig.effect->numOutputs, 16);
    EXPECT_EQ(rig.effect->uniqueID, vst::four_cc('T', 'K', 'P', 'h'));
    EXPECT_EQ(engine.LastOutputPair, 7);
    EXPECT_EQ(engine.VariantOutputs, 7);
    EXPECT_EQ(rig.text_of(vst::effGetEffectName), "Tonekeeper 8out");

    // 0 leaves one pair: 2 outputs, with VariantSingleOutput set.
    outs_mode(0);
    EXPECT_EQ(rig.effect->numOutputs, 2);
    EXPECT_EQ(engine.VariantSingleOutput, 1);
    EXPECT_EQ(rig.effect->uniqueID, vst::four_cc('T', 'K', 'P', 'a'));
    EXPECT_EQ(rig.text_of(vst::effGetEffectName), "Tonekeeper 1out");

    // The workers keep 20 pairs: a larger request changes nothing.
    outs_mode(20);
    // Neither 20 nor -1 changes anything: the layout stays at 2 outputs and LastOutputPair at 0.
    outs_mode(-1);
    EXPECT_EQ(rig.effect->numOutputs, 2);
    EXPECT_EQ(engine.LastOutputPair, 0);
    // A null ptr has no count to read and returns 0.
    EXPECT_EQ(rig.call(vst::effVendorSpecific, 0x5354554F, 0x45444F4D, nullptr), 0);
}

TEST(PluginHostKinds, EmagicHostGetsEightMonoNamedPairs)
{
    // Set before construction because the host kind is chosen while the rig is built; restored
    // right after so later tests see the default host.
    test::test_host().Vendor = "Emagic Soft- und Hardware";
    PluginRig rig;
    test::test_host().Vendor = "Test Host";
    // The vendor string is kept in lower case.
    EXPECT_EQ(object_of(rig).host_vendor(), "emagic soft- und hardware");
    EXPECT_EQ(object_of(rig).engine().HostKind, 1);
    // This host gets 16 outputs shown as mono pairs, with the plain effect name.
    EXPECT_EQ(rig.effect->numOutputs, 16);
    EXPECT_EQ(object_of(rig).engine().ShowOutputsAsMonoPair, 1);
    EXPECT_EQ(rig.text_of(vst::effGetEffectName), "Tonekeeper");
}

}  // namespace
}  // namespace tk
