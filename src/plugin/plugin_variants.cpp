/*
 * Derives the engine's output settings and the announced unique ID from the module file's name and
 * the host's vendor string. A rule table built once is matched against the lower-cased base name,
 * and each match writes VariantOutputs, VariantSingleOutput or VariantId. configure_outputs turns
 * those fields into output pairs after the settings are read, and switch_output_pairs applies a
 * host's run-time request in the same way.
 */
#include "plugin/plugin_variants.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine_limits.h"
#include "engine/engine_state.h"
#include "platform/text/text.h"

namespace tk {

namespace {

constexpr int kUnchanged = -1;

// One pattern of the module name. Index kUnchanged leaves the outputs alone; IdLetter 0
// leaves the ID alone.
struct VariantRule {
    std::string Pattern;
    int Index = kUnchanged;
    int Single = 0;
    char IdLetter = 0;
};

// The number as text, with a leading zero below `width` 2.
std::string number_text(int n, int width)
{
    // Eight bytes hold any number used here, at most two digits, with its terminator.
    char text[8];
    std::snprintf(text, sizeof text, "%0*d", width, n);
    return text;
}

std::string with_suffix(std::string text, const char* suffix) { return text.append(suffix); }

// Tested in this order, every match applied, so a longer pattern listed later overrides
// the shorter one it contains ("11stereo" after "1stereo", "10out" after "0out").
std::vector<VariantRule> make_variant_rules()
{
    std::vector<VariantRule> rules;
    rules.push_back({"0out", 0, 1});
    for (int n = 1; n <= 9; ++n) rules.push_back({with_suffix(number_text(n, 1), "out"), n});
    rules.push_back({"17out", 17});
    rules.push_back({"00out", 0, 1});
    // The order in this list does not change the result, since no two-digit "NNout" pattern
    // contains another one.
    for (int n : {6, 2, 12, 7, 19, 10, 1, 15, 8, 14, 18, 9, 4, 3, 11, 5, 16, 13})
        rules.push_back({with_suffix(number_text(n, 2), "out"), n});
    auto stereo = [&rules](int count, int width) {
        // Example: "03stereo" gives index 2, not single, letter 'c'; "1stereo" and "01stereo" give
        // index 0, single, letter 'a'.
        rules.push_back({with_suffix(number_text(count, width), "stereo"), count - 1, count == 1 ? 1 : 0,
                         static_cast<char>('a' + count - 1)});
    };
    for (int n = 1; n <= 9; ++n) stereo(n, 1);
    for (int n = 1; n <= 9; ++n) stereo(n, 2);
    for (int n = 10; n <= 20; ++n) stereo(n, 2);
    for (int n = 1; n <= 8; ++n)
        rules.push_back({with_suffix("#", number_text(n, 1).c_str()), kUnchanged, 0, static_cast<char>('A' + n - 1)});
    return rules;
}

const std::vector<VariantRule>& variant_rules()
{
    static const std::vector<VariantRule> rules = make_variant_rules();
    return rules;
}

// The file name without folder and extension.
std::string_view base_name(std::string_view path)
{
    // Only '/' separates folders: "/x/synth 08out.so" gives "synth 08out", and a name whose only
    // dot is its first character keeps that dot.
    std::size_t slash = path.find_last_of('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    std::size_t dot = path.find_last_of('.');
    if (dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
    return path;
}

// Example: lastPair 2 gives the letter 'c', the same letter the "3stereo" pattern sets.
vst::VstInt32 stereo_row_id(int lastPair) { return vst::four_cc('T', 'K', 'P', static_cast<char>('a' + lastPair)); }

void set_output_pairs(EngineState& engine, int last)
{
    engine.LastOutputPair = last;
    engine.StereoOutputs = last;
}

}  // namespace

int host_kind(std::string_view vendor)
{
    static constexpr std::array<std::string_view, 4> kNames = {"emagic", "image-line", "steinberg", "twelve tone"};
    int kind = kHostOther;
    // Each kind is the table position plus one, so the table must stay in the HostKinds order.
    for (std::size_t k = 0; k < kNames.size(); ++k)
        if (vendor.find(kNames[k]) != std::string_view::npos) kind = static_cast<int>(k) + 1;
    return kind;
}

void apply_host_defaults(EngineState& engine, int hostKind)
{
    if (hostKind != kHostEmagic) return;
    set_output_pairs(engine, 7);
    engine.ShowOutputsAsMonoPair = 1;
}

void apply_module_variant(EngineState& engine, std::string_view moduleFile)
{
    std::string name = lower_case(base_name(moduleFile));
    for (const VariantRule& rule : variant_rules()) {
        if (name.find(rule.Pattern) == std::string::npos) continue;
        if (rule.Index != kUnchanged) {
            engine.VariantOutputs = rule.Index;
            engine.VariantSingleOutput = rule.Single;
        }
        if (rule.IdLetter) {
            engine.VariantId[0] = 'T';
            engine.VariantId[1] = 'K';
            engine.VariantId[2] = 'P';
            engine.VariantId[3] = rule.IdLetter;
        }
    }
}

vst::VstInt32 configure_outputs(EngineState& engine, int hostKind, bool ignoreVstId)
{
    // Single output wins because it runs second: a name with both an index and the single flag
    // ends with pair 0 only.
    if (engine.VariantOutputs != 0) set_output_pairs(engine, engine.VariantOutputs);
    if (engine.VariantSingleOutput) set_output_pairs(engine, 0);
    if (hostKind == kHostEmagic) {
        // For this host kind every pair count is clamped, so a "17out" name gives pairs 0..15.
        engine.LastOutputPair = std::min(engine.LastOutputPair, kEmagicMaxOutputPair);
        engine.StereoOutputs = std::min(engine.StereoOutputs, kEmagicMaxOutputPair);
        engine.VariantOutputs = std::min(engine.VariantOutputs, kEmagicMaxOutputPair);
    }
    engine.HostKind = hostKind;
    // The variant ID is used only when the settings allow it and some rule has set its first
    // letter.
    if (ignoreVstId || engine.VariantId[0] == 0) return kStandardUniqueId;
    return vst::four_cc(engine.VariantId[0], engine.VariantId[1], engine.VariantId[2], engine.VariantId[3]);
}

vst::VstInt32 switch_output_pairs(EngineState& engine, int last, bool ignoreVstId, vst::VstInt32 currentId)
{
    if (last < 0 || last >= kMaxOutputPairs) return currentId;  // the workers keep 20 pairs
    engine.VariantOutputs = last;
    set_output_pairs(engine, last);
    // Pair 0 also turns single output on; a non-zero last leaves VariantSingleOutput as it was.
    if (last == 0) engine.VariantSingleOutput = 1;
    // The ID follows the new pair count, not any ID the module name gave.
    return ignoreVstId ? currentId : stereo_row_id(last);
}

}  // namespace tk
