/*
 * Checks how single SFZ opcodes become staging-region values. load_regions writes one <region>
 * line per entry, each playing a.wav, loads the text through SfzFixture and requires no message,
 * so entry i is region i. The generator test compares converted SoundFont-style amounts, and the
 * second test shows which opcodes are ignored. The table test gives each row its own check over
 * ranges, loops, conditions and fades. A last test needs no fixture and maps key names and numbers
 * through sfz::key_number.
 */
#include "loading/sfz/sfz_opcodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "loading/sfz/sfz_fixture.h"

namespace tk {
namespace {

using test::condition_of;
using test::range_high;
using test::range_low;

class SfzOpcodes : public test::SfzFixture {
protected:
    // One region per entry, all playing a.wav, in order.
    void load_regions(const std::vector<std::string>& opcodes)
    {
        // Every line starts with "<region> sample=a.wav ", so each entry is read after a sample is
        // named; a message from any entry fails the test.
        std::string text;
        for (const std::string& line : opcodes) text += "<region> sample=a.wav " + line + "\n";
        ASSERT_TRUE(load(text));
        ASSERT_EQ(set.Regions.size(), opcodes.size());
        EXPECT_TRUE(prompts.Messages.empty());
    }
};

// Keeps the expected conversions below readable as formulas.
double log2_of(double v) { return std::log2(v); }

TEST_F(SfzOpcodes, GeneratorOpcodesConvertToSoundFontUnits)
{
    // One opcode, the generator it must set and the amount expected there.
    struct Row {
        const char* opcode;
        int generator;
        double value;
    };
    // Times in seconds become 1200·log2(seconds), so 0.5 gives -1200 and 4 gives 2400, and a zero
    // time is taken as 0.00001. Modulation-envelope sustain is (100 - percent) × 10, so 40 gives
    // 600. Volume sustain is attenuation from full level: 200·log10(100/50) ≈ 60.206 for 50, and a
    // fixed 1600 for silence.
    const double lfoScale = 0.1223091976516634;
    // Filter- and pitch-envelope opcodes write the same modulation-envelope generators, and amp_
    // names act like ampeg_ ones. Pan is multiplied by 5; resonance, amplfo_depth and the effect
    // sends are multiplied by 10. Cutoff becomes 1200·log2(Hz) - 3638 after clamping to 10 Hz..100
    // kHz.
    const std::vector<Row> rows = {
        {"transpose=-3", kGenCoarseTune, -3},
        {"tune=25", kGenFineTune, 25},
        {"pitch_keytrack=50", kGenScaleTuning, 50},
        {"volume=-6", kGenInitialAttenuation, 155.844156},
        {"pan=-40", kGenPan, -200},
        {"cutoff=1000", kGenInitialFilterFc, 1200 * log2_of(1000) - 3638},
        {"cutoff=2", kGenInitialFilterFc, 1200 * log2_of(10) - 3638},           // raised to 10 Hz
        {"cutoff=500000", kGenInitialFilterFc, 1200 * log2_of(100000) - 3638},  // lowered to 100 kHz
        {"resonance=6.5", kGenInitialFilterQ, 65},
        {"pitcheg_delay=0.5", kGenDelayModEnv, -1200},
        {"fileg_delay=2", kGenDelayModEnv, 1200},
        {"pitcheg_attack=0.25", kGenAttackModEnv, -2400},
        {"fileg_attack=4", kGenAttackModEnv, 2400},
        {"pitcheg_hold=1", kGenHoldModEnv, 0},
        {"fileg_hold=0.5", kGenHoldModEnv, -1200},
        {"pitcheg_decay=2", kGenDecayModEnv, 1200},
        {"fileg_decay=1", kGenDecayModEnv, 0},
        {"pitcheg_sustain=40", kGenSustainModEnv, 600},
        {"fileg_sustain=100", kGenSustainModEnv, 0},
        {"pitcheg_release=0", kGenReleaseModEnv, 1200 * log2_of(0.00001)},  // the shortest time
        {"fileg_release=8", kGenReleaseModEnv, 3600},
        {"pitcheg_depth=1200", kGenModEnvToPitch, 1200},
        {"fileg_depth=-2400", kGenModEnvToFilterFc, -2400},
        {"pitchlfo_delay=0.5", kGenDelayVibLfo, -1200},
        {"pitchlfo_freq=5", kGenFreqVibLfo, 1200 * log2_of(5 * lfoScale)},
        {"pitchlfo_depth=50", kGenVibLfoToPitch, 50},
        {"fillfo_delay=1", kGenDelayModLfo, 0},
        {"amplfo_delay=2", kGenDelayModLfo, 1200},
        {"fillfo_freq=4", kGenFreqModLfo, 1200 * log2_of(4 * lfoScale)},
        {"amplfo_freq=0", kGenFreqModLfo, 1200 * log2_of(0.00001 * lfoScale)},  // the slowest rate
        {"fillfo_depth=600", kGenModLfoToFilterFc, 600},
        {"amplfo_depth=3", kGenModLfoToVolume, 30},
        {"ampeg_delay=0.5", kGenDelayVolEnv, -1200},
        {"amp_delay=1", kGenDelayVolEnv, 0},
        {"ampeg_attack=0.001", kGenAttackVolEnv, 1200 * log2_of(0.001)},
        {"amp_attack=2", kGenAttackVolEnv, 1200},
        {"ampeg_hold=1", kGenHoldVolEnv, 0},
        {"amp_hold=4", kGenHoldVolEnv, 2400},
        {"ampeg_decay=2", kGenDecayVolEnv, 1200},
        {"amp_decay=0.5", kGenDecayVolEnv, -1200},
        {"ampeg_sustain=0", kGenSustainVolEnv, 1600},  // silent
        {"ampeg_sustain=50", kGenSustainVolEnv, 60.205999},
        {"amp_sustain=100", kGenSustainVolEnv, 0},
        {"ampeg_release=0.25", kGenReleaseVolEnv, -2400},
        {"amp_release=1", kGenReleaseVolEnv, 0},
        {"effect1=50", kGenReverbEffectsSend, 500},
        {"effect2=20", kGenChorusEffectsSend, 200},
        // Names in any case; numbers in every decimal form.
        {"Volume=-6", kGenInitialAttenuation, 155.844156},
        {"tune=1e2", kGenFineTune, 100},
        {"tune=+5.5", kGenFineTune, 5.5},
        {"transpose=.5", kGenCoarseTune, 0.5},
        {"tune=-1e400", kGenFineTune, -1e12},  // bounded, never infinite
    };
    std::vector<std::string> opcodes;
    for (const Row& row : rows) opcodes.push_back(row.opcode);
    load_regions(opcodes);

    const int alwaysGiven[] = {kGenKeyRange, kGenVelRange, kGenOverridingRootKey};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].opcode);
        const StagingRegion& r = region(i);
        ASSERT_TRUE(r.has(rows[i].generator));
        // The tolerance grows with the value, one part in a million, so the -1e12 row is not held
        // to an absolute 0.001.
        EXPECT_NEAR(r.value(rows[i].generator), rows[i].value, std::max(1e-3, std::fabs(rows[i].value) * 1e-6));
        int given = 0;
        for (int g = 0; g < kGeneratorCount; ++g) given += r.has(g);
        // Each opcode sets its generator and nothing else beyond the key range, velocity range and
        // root key every region has.
        EXPECT_EQ(given, 1 + static_cast<int>(std::size(alwaysGiven)));
    }
}

// Unknown names, controllers 200 and 1000, a bare name without '=', a 64-character name and a name
// run into volume=-6 without a space are all dropped without a message. They leave no condition
// and only the three generators every region has.
TEST_F(SfzOpcodes, OpcodesThatAreNotOursSetNothing)
{
    load_regions({"effect3=50 amp_veltrack=100 locc200=5 hicc1000=5 lokey",
                  std::string(64, 'a') + "=1 " + std::string(60, 'x') + "volume=-6"});
    for (std::size_t i = 0; i < 2; ++i) {
        const StagingRegion& r = region(i);
        EXPECT_EQ(r.ConditionCount, 0);
        for (int g = 0; g < kGeneratorCount; ++g)
            EXPECT_EQ(r.has(g), g == kGenKeyRange || g == kGenVelRange || g == kGenOverridingRootKey) << g;
    }
}

// Each row is one region, checked by its own lambda; condition matches a condition's low, high and
// third byte, and fades matches its four fade bounds.
TEST_F(SfzOpcodes, RangeLoopConditionAndFadeOpcodes)
{
    using Check = std::function<void(const StagingRegion&)>;
    struct Row {
        const char* opcodes;
        Check check;
    };
    auto condition = [](const StagingRegion& r, int kind, int low, int high, int byte3 = 0) {
        const ZoneCondition* c = condition_of(r, kind);
        ASSERT_TRUE(c) << "no condition of kind " << kind;
        EXPECT_EQ(c->Low, low);
        EXPECT_EQ(c->High, high);
        EXPECT_EQ(c->Reserved1, byte3);
    };
    auto fades = [](const ZoneCondition* c, int inLow, int inHigh, int outLow, int outHigh) {
        ASSERT_TRUE(c);
        EXPECT_EQ(c->FadeInStart, inLow);
        EXPECT_EQ(c->FadeInEnd, inHigh);
        EXPECT_EQ(c->FadeOutStart, outLow);
        EXPECT_EQ(c->FadeOutEnd, outHigh);
    };
    // A controller condition missing one end opens to 0 or 127, so hicc1=63 gives 0..63.
    // trigger=release is 64..127 with third byte 1, attack is 0..63 with 0, and legato adds
    // nothing. Random bounds are scaled by 128, so 0.5..0.75 gives 64..95 and lorand=0.75 alone
    // 96..127.
    const std::vector<Row> rows = {
        {"",
         [](const StagingRegion& r) {
             // With no opcodes a region covers every key and velocity, takes root 60, ends at the
             // last frame of a.wav and has no loop, condition or fade.
             EXPECT_EQ(range_low(r, kGenKeyRange), 0);
             EXPECT_EQ(range_high(r, kGenKeyRange), 127);
             EXPECT_EQ(range_low(r, kGenVelRange), 0);
             EXPECT_EQ(range_high(r, kGenVelRange), 127);
             EXPECT_EQ(r.value(kGenOverridingRootKey), 60);
             EXPECT_FALSE(r.has(kGenExclusiveClass));
             EXPECT_FALSE(r.has(kGenSampleModes));
             EXPECT_EQ(r.LoopMode, 0);
             EXPECT_FALSE(r.HasStartOffset);
             EXPECT_TRUE(r.HasEndFrame);
             EXPECT_EQ(r.EndFrame, test::kSfzTestFrames);  // the whole sample
             EXPECT_EQ(r.ConditionCount, 0);
             EXPECT_FALSE(r.KeyFadeIn.counts() || r.KeyFadeOut.counts());
             EXPECT_FALSE(r.VelocityFadeIn.counts() || r.VelocityFadeOut.counts());
         }},
        {"lokey=c4 hikey=72",
         [](const StagingRegion& r) {
             // lokey and hikey leave the root at 60, while key= sets both ends and the root.
             EXPECT_EQ(range_low(r, kGenKeyRange), 60);
             EXPECT_EQ(range_high(r, kGenKeyRange), 72);
             EXPECT_EQ(r.value(kGenOverridingRootKey), 60);
         }},
        {"key=d4",
         [](const StagingRegion& r) {
             EXPECT_EQ(range_low(r, kGenKeyRange), 62);
             EXPECT_EQ(range_high(r, kGenKeyRange), 62);
             EXPECT_EQ(r.value(kGenOverridingRootKey), 62);
         }},
        {"lovel=64 hivel=100",
         [](const StagingRegion& r) {
             EXPECT_EQ(range_low(r, kGenVelRange), 64);
             EXPECT_EQ(range_high(r, kGenVelRange), 100);
         }},
        {"pitch_keycenter=a3", [](const StagingRegion& r) { EXPECT_EQ(r.value(kGenOverridingRootKey), 57); }},
        {"group=3", [](const StagingRegion& r) { EXPECT_EQ(r.value(kGenExclusiveClass), 3); }},
        {"group=0", [](const StagingRegion& r) { EXPECT_FALSE(r.has(kGenExclusiveClass)); }},
        {"offset=10 end=49",
         [](const StagingRegion& r) {
             // Both offset fields hold the start frame.
             EXPECT_TRUE(r.HasStartOffset);
             EXPECT_EQ(r.StartOffset, 10);
             EXPECT_EQ(r.StartOffsetCopy, 10);
             EXPECT_EQ(r.EndFrame, 50);  // frame 49 is the last one played
         }},
        {"loop_mode=loop_continuous loop_start=10 loop_end=59",
         [](const StagingRegion& r) {
             // loop_continuous and loop_sustain set sample modes 1 and 3, in either spelling, and
             // loop_end is stored one past the last frame.
             EXPECT_EQ(r.value(kGenSampleModes), 1);
             EXPECT_EQ(r.LoopMode, kLoopContinuous);
             EXPECT_EQ(r.LoopStart, 10);
             EXPECT_EQ(r.LoopEnd, 60);  // frame 59 is the last one of the loop
         }},
        {"loopmode=loopsustain loopstart=5 loopend=20",
         [](const StagingRegion& r) {
             EXPECT_EQ(r.value(kGenSampleModes), 3);
             EXPECT_EQ(r.LoopMode, kLoopUntilRelease);
             EXPECT_EQ(r.LoopStart, 5);
             EXPECT_EQ(r.LoopEnd, 21);
         }},
        {"loop_mode=loop_sustain",
         [](const StagingRegion& r) {  // no loop in the file: the whole sample
             EXPECT_EQ(r.LoopMode, kLoopUntilRelease);
             EXPECT_EQ(r.LoopStart, 0);
             EXPECT_EQ(r.LoopEnd, test::kSfzTestFrames);
         }},
        {"loopmode=loopcontinuous", [](const StagingRegion& r) { EXPECT_EQ(r.LoopMode, kLoopContinuous); }},
        {"loop_mode=no_loop loop_start=10 loop_end=50",
         [](const StagingRegion& r) {
             // no_loop sets loop mode 1 and clears loop frames given with it, with no sample-modes
             // generator. An unknown mode such as sideways leaves 0 and, as load_regions requires,
             // no message.
             EXPECT_FALSE(r.has(kGenSampleModes));
             EXPECT_EQ(r.LoopMode, 1);
             EXPECT_EQ(r.LoopStart, 0);
             EXPECT_EQ(r.LoopEnd, 0);
         }},
        {"loop_mode=one_shot",
         [](const StagingRegion& r) {
             EXPECT_FALSE(r.has(kGenSampleModes));
             EXPECT_EQ(r.LoopMode, kLoopOneShot);
         }},
        {"loop_mode=sideways", [](const StagingRegion& r) { EXPECT_EQ(r.LoopMode, 0); }},
        {"locc64=64 hicc64=127", [=](const StagingRegion& r) { condition(r, 64, 64, 127); }},
        {"hicc1=63", [=](const StagingRegion& r) { condition(r, 1, 0, 63); }},
        {"lochanaft=10 hichanaft=20", [=](const StagingRegion& r) { condition(r, kCondChannelPressure, 10, 20); }},
        {"lopolyaft=30 hipolyaft=40", [=](const StagingRegion& r) { condition(r, kCondPolyPressure, 30, 40); }},
        {"trigger=release", [=](const StagingRegion& r) { condition(r, kCondReleaseTrigger, 64, 127, 1); }},
        {"trigger=attack", [=](const StagingRegion& r) { condition(r, kCondReleaseTrigger, 0, 63, 0); }},
        {"trigger=legato", [](const StagingRegion& r) { EXPECT_EQ(r.ConditionCount, 0); }},
        {"lorand=0.5 hirand=0.75", [=](const StagingRegion& r) { condition(r, kCondRandom, 64, 95); }},
        {"lorand=0.75", [=](const StagingRegion& r) { condition(r, kCondRandom, 96, 127); }},
        {"sw_last=36", [=](const StagingRegion& r) { condition(r, kCondKeyswitch, 36, 36); }},
        {"sw_last=c#2", [=](const StagingRegion& r) { condition(r, kCondKeyswitch, 37, 37); }},
        {"seq_position=2",
         [=](const StagingRegion& r) {
             // seq_position is zero-based in the condition, 2 giving 1 in low, high and third
             // byte, while robin=2 is taken as is. Neither sets a length, and seq_length alone
             // sets only the length.
             condition(r, kCondRoundRobin, 1, 1, 1);
             EXPECT_EQ(r.RoundRobinLength, 0);
         }},
        {"robin=2", [=](const StagingRegion& r) { condition(r, kCondRoundRobin, 2, 2, 2); }},
        {"seq_length=3",
         [](const StagingRegion& r) {
             EXPECT_EQ(r.RoundRobinLength, 3);
             EXPECT_FALSE(condition_of(r, kCondRoundRobin));
         }},
        {"xfin_lokey=40 xfin_hikey=50 xfout_lokey=80 xfout_hikey=90",
         [](const StagingRegion& r) {
             // Key fades with no lokey or hikey widen the key range from the fade-in start to the
             // fade-out end, 40..90.
             EXPECT_EQ(r.KeyFadeIn.From, 40);
             EXPECT_EQ(r.KeyFadeIn.To, 50);
             EXPECT_EQ(r.KeyFadeOut.From, 80);
             EXPECT_EQ(r.KeyFadeOut.To, 90);
             EXPECT_EQ(range_low(r, kGenKeyRange), 40);
             EXPECT_EQ(range_high(r, kGenKeyRange), 90);
         }},
        {"lokey=45 hikey=60 xfin_lokey=40 xfin_hikey=50 xfout_lokey=e4 xfout_hikey=g4",
         [](const StagingRegion& r) {
             EXPECT_EQ(range_low(r, kGenKeyRange), 45);   // only raised by the fade-in start
             EXPECT_EQ(range_high(r, kGenKeyRange), 60);  // only lowered by the fade-out end
             EXPECT_EQ(r.KeyFadeOut.From, 64);
             EXPECT_EQ(r.KeyFadeOut.To, 67);
         }},
        {"xfin_lovel=10 xfin_hivel=30 xfout_lovel=100 xfout_hivel=120",
         [](const StagingRegion& r) {
             // Velocity fades widen the velocity range the same way and leave the key fades empty.
             EXPECT_EQ(r.VelocityFadeIn.From, 10);
             EXPECT_EQ(r.VelocityFadeIn.To, 30);
             EXPECT_EQ(r.VelocityFadeOut.From, 100);
             EXPECT_EQ(r.VelocityFadeOut.To, 120);
             EXPECT_EQ(range_low(r, kGenVelRange), 10);
             EXPECT_EQ(range_high(r, kGenVelRange), 120);
             EXPECT_FALSE(r.KeyFadeIn.counts() || r.KeyFadeOut.counts());
         }},
        {"xfin_locc1=0 xfin_hicc1=64",
         [=](const StagingRegion& r) {
             condition(r, 1, 0, 127);  // made for the fade, open over the whole range
             // The fade-out at 127..127 leaves the top of the range unfaded.
             fades(condition_of(r, 1), 0, 64, 127, 127);
         }},
        {"locc11=10 xfout_locc11=64 xfout_hicc11=127",
         [=](const StagingRegion& r) {
             // An existing locc11=10 condition keeps its low end and gains the fade-out 64..127
             // with no fade-in.
             condition(r, 11, 10, 127);
             fades(condition_of(r, 11), 0, 0, 64, 127);
         }},
        {"locc7=10 xfin_hicc1=20",
         [=](const StagingRegion& r) {
             fades(condition_of(r, 7), 0, 0, 0, 0);  // a plain controller condition has no fade
             fades(condition_of(r, 1), 0, 20, 127, 127);
         }},
    };
    // Entries are loaded in row order so region(i) lines up with rows[i].
    std::vector<std::string> opcodes;
    for (const Row& row : rows) opcodes.push_back(row.opcodes);
    load_regions(opcodes);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].opcodes);
        rows[i].check(region(i));
    }
}

// Names are read case-blind with # and b, H counts as B, and e#3 is f3 (53). c4 is 60, so a bare c
// is octave 0 at 12. Results clamp to 0..127, numbers drop their fraction, and text that is no key
// gives 0.
TEST(SfzKeyNumbers, NoteNamesAndNumbersWithinTheKeyRange)
{
    struct Case {
        const char* text;
        int key;
    };
    const Case cases[] = {
        {"c4", 60}, {"C4", 60},   {"c#4", 61}, {"db4", 61},  {"Bb3", 58}, {"b3", 59},   {"H3", 59}, {"e#3", 53},
        {"a0", 21}, {"c-1", 0},   {"c#-1", 1}, {"c", 12},    {"g9", 127}, {"g#9", 127}, {"c-2", 0}, {"c99999999", 127},
        {"60", 60}, {"60.7", 60}, {"-5", 0},   {"200", 127}, {"x", 0},    {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(sfz::key_number(c.text), c.key) << c.text;
}

}  // namespace
}  // namespace tk
