// A voice's parameters become SoundFont 2 generator values; cords are
// frozen at the preset's initial controller positions.
#include "loading/exb/exb_layers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "loading/exb/exb_envelopes.h"
#include "loading/exb/exb_voice.h"

namespace tk::exb {

namespace {

// Upper limit in seconds for every envelope stage time, applied after cords are frozen.
constexpr double kMaxStageSeconds = 163.6;
// Stage times below this count as absent. set_times leaves their generators unset, and decays are
// raised to this value so the logarithm stays finite.
constexpr double kShortestStage = 0.000001;
constexpr double kDecibelsToCentibels = -25.974025974;
// region_budget clamps fileSize / 16 between these two bounds: 8192 and 1048576 regions.
constexpr std::int64_t kMinRegions = 1 << 13;
constexpr std::int64_t kMaxRegions = 1 << 20;
// A voice filter type of this value means the voice has no filter.
constexpr int kNoFilter = 127;

// Cord sources that read the assignable controllers A..P, in that order.
constexpr int kControllerSources[kInitialControllers] = {20, 21, 32, 33, 34, 35, 36, 37,
                                                         40, 41, 42, 43, 44, 45, 46, 47};

// Controller-window codes 17..47 as condition kinds (MIDI controllers; 131 channel pressure).
int condition_kind(int code)
{
    static constexpr std::uint8_t kKinds[] = {1,  131, 4,  21, 22, 12, 13, 64, 65, 0,  0,  0,  0,  0,  0, 0,
                                              23, 24,  25, 26, 27, 28, 66, 67, 70, 71, 72, 73, 91, 93, 82, 83};
    // Codes outside 17..47 give kind 0. Code 18, for example, reads kKinds[1] and gives 131.
    return code >= 17 && code <= 47 ? kKinds[code - 17] : 0;
}

// One second gives 0, two seconds give 1200 and half a second gives -1200. Zero has no finite
// value, so callers raise their input first.
double timecents(double seconds) { return 1200.0 * std::log2(seconds); }

// The value is rounded before it is clamped, so 40000.4 becomes 32767 and -3.5 becomes -4.
std::int16_t to_int16(double v) { return static_cast<std::int16_t>(std::clamp(std::round(v), -32768.0, 32767.0)); }

// A link record: what the voice that links a preset adds to every voice it plays.
struct Link {
    // The linking voice's windows, which convert_voice intersects with each played voice's own
    // windows.
    Window Key, Velocity;
    // Tunes, pan and volume are added to the played voice's values, and KeyTrackingOff is or-ed
    // in; of Mode, only the value 1 is carried over.
    int CoarseTune = 0;
    float FineTune = 0;
    bool KeyTrackingOff = false;
    int Mode = 0;
    int Pan = 0;
    float Volume = 0;
};

struct Filter {
    bool Present = false;
    // These defaults keep a filter of an untabled type open: 20000 Hz and no resonance.
    double Cutoff = 20000, Resonance = 0;  // Hz, dB
};

Filter voice_filter(const VoiceParams& v)
{
    // Only these types take the stored cutoff and resonance. Any other type except kNoFilter
    // counts as present but keeps the defaults.
    static constexpr int kTabled[] = {0, 1, 2, 8, 9, 16, 17};
    Filter f;
    if (v.FilterType == kNoFilter) return f;
    f.Present = true;
    if (std::find(std::begin(kTabled), std::end(kTabled), v.FilterType) != std::end(kTabled)) {
        if (v.HasCutoff) f.Cutoff = cutoff_hz(static_cast<double>(v.Cutoff));
        // A stored resonance of 0.5 becomes 12 dB.
        f.Resonance = static_cast<double>(v.Resonance) * 24.0;
    }
    return f;
}

// Cords from an assignable controller move the cutoff and the amplitude envelope's times.
void freeze_cords(const VoiceParams& v, const PresetRecord& preset, Filter& filter, ReducedEnvelope& amp)
{
    for (const Cord& cord : v.Cords) {
        const int* source = std::find(std::begin(kControllerSources), std::end(kControllerSources), cord.Source);
        if (source == std::end(kControllerSources)) continue;
        // The source's position in kControllerSources picks the preset's controller. A cord whose
        // controller is unset has no effect.
        const int value = preset.Controllers[static_cast<std::size_t>(source - kControllerSources)];
        if (value == kControllerUnset) continue;
        // A value of 127 counts as 128, so a full controller gives x = 1; a value of 64 gives 0.5.
        const double x = (value == 127 ? 128 : value) / 128.0;
        const auto a = static_cast<double>(cord.Amount);
        if (cord.Destination == 56) {
            // A negative amount scales the cutoff down, and a positive one moves it toward 20000
            // Hz. From 1000 Hz with x = 1, an amount of -50 gives 500 Hz and +50 gives 10500 Hz.
            filter.Cutoff += a < 0 ? x * filter.Cutoff * a * 0.01 : (20000 - filter.Cutoff) * x * a * 0.01;
            continue;
        }
        // Destinations 73, 74 and 75 move the attack, decay and release times; any other
        // destination is ignored.
        double* time = cord.Destination == 73   ? &amp.Attack
                       : cord.Destination == 74 ? &amp.Decay
                       : cord.Destination == 75 ? &amp.Release
                                                : nullptr;
        // A positive amount shortens the time in proportion, and a negative one lengthens it
        // toward 100 s. With x = 1, 2 s and +50 give 1 s, while 1 s and -50 give 50.5 s.
        if (time) *time -= a < 0 ? (100 - *time) * x * a * 0.01 : x * *time * a * 0.01;
    }
}

void cap_times(ReducedEnvelope& e)
{
    // Only the stage times are capped; the sustain level is left as it is.
    for (double* t : {&e.Delay, &e.Attack, &e.Hold, &e.Decay, &e.Release}) *t = std::min(*t, kMaxStageSeconds);
}

struct Envelopes {
    ReducedEnvelope Amp, Mod;
};

void set_times(StagingRegion& r, const ReducedEnvelope& e, int delay, int attack, int hold, int release)
{
    // Decay is not in this list, because set_envelopes writes it together with sustain.
    const std::pair<int, double> times[] = {{delay, e.Delay}, {attack, e.Attack}, {hold, e.Hold}, {release, e.Release}};
    for (const auto& [gen, t] : times)
        if (t >= kShortestStage) r.set(gen, static_cast<float>(timecents(t)));
}

// A sustain of 100 with no decay time holds the peak, so no decay generator is needed.
bool has_decay(const ReducedEnvelope& e) { return e.Decay >= kShortestStage || e.Sustain != 100; }

void set_envelopes(StagingRegion& r, const Envelopes& e)
{
    set_times(r, e.Amp, kGenDelayVolEnv, kGenAttackVolEnv, kGenHoldVolEnv, kGenReleaseVolEnv);
    if (has_decay(e.Amp)) {
        // Volume sustain is written as attenuation: 50 gives about 60.2, 100 gives 0, and a level
        // near zero gives 1000 instead of the logarithm of zero.
        r.set(kGenSustainVolEnv,
              static_cast<float>(e.Amp.Sustain < 1e-9 ? 1000.0 : -200.0 * std::log10(e.Amp.Sustain * 0.01)));
        // The decay is raised to kShortestStage, so a zero decay still has a finite timecent
        // value.
        r.set(kGenDecayVolEnv, static_cast<float>(timecents(std::max(e.Amp.Decay, kShortestStage))));
    } else {
        // Without a decay, sustain is set to 0 and the decay generator stays unset.
        r.set(kGenSustainVolEnv, 0);
    }
    set_times(r, e.Mod, kGenDelayModEnv, kGenAttackModEnv, kGenHoldModEnv, kGenReleaseModEnv);
    if (has_decay(e.Mod)) {
        // Modulation sustain falls linearly: 50 gives 500, and 100 gives 0.
        r.set(kGenSustainModEnv, static_cast<float>(1000.0 - e.Mod.Sustain * 10.0));
        r.set(kGenDecayModEnv, static_cast<float>(timecents(std::max(e.Mod.Decay, kShortestStage))));
    } else {
        r.set(kGenSustainModEnv, 0);
    }
}

void set_filter_and_lfos(StagingRegion& r, const Filter& f, const VoiceParams& v)
{
    if (f.Present) {
        // The cutoff is clamped to 57..20000 Hz before conversion, so cords that pushed it out of
        // range are held back.
        r.set(kGenInitialFilterFc, static_cast<float>(timecents(std::clamp(f.Cutoff, 57.0, 20000.0)) - 3638.0));
        // Resonance in dB is multiplied by 10, so 12 dB becomes 120.
        r.set(kGenInitialFilterQ, static_cast<float>(f.Resonance * 10.0));
    } else {
        // Without a filter, the cutoff gets the same value as an open 20000 Hz filter.
        r.set(kGenInitialFilterFc, static_cast<float>(timecents(20000.0) - 3638.0));
    }
    // Index 0 of each array is the modulation LFO and index 1 the vibrato LFO, matching v.Lfos.
    const int delays[2] = {kGenDelayModLfo, kGenDelayVibLfo};
    const int rates[2] = {kGenFreqModLfo, kGenFreqVibLfo};
    for (std::size_t i = 0; i < 2; ++i) {
        // A delay at or below 0.00001 s leaves the generator unset.
        if (v.Lfos[i].Delay > 0.00001f) r.set(delays[i], static_cast<float>(timecents(static_cast<double>(v.Lfos[i].Delay))));
        // The floor keeps the logarithm finite when the rate is zero or negative.
        const double rate = std::max(static_cast<double>(v.Lfos[i].Rate), 0.001);
        r.set(rates[i], static_cast<float>(timecents(rate * 0.1223091976516634)));
    }
}

void set_key_fades(FadeRange& in, FadeRange& out, const Window& w)
{
    // A fade is written only when the window has one. Low 40 with FadeInEnd 50 gives a fade-in
    // over 40..50, while FadeInEnd equal to Low leaves the range untouched.
    if (w.FadeInEnd > w.Low) in = {static_cast<std::uint8_t>(w.Low), static_cast<std::uint8_t>(w.FadeInEnd)};
    if (w.FadeOutStart < w.High) out = {static_cast<std::uint8_t>(w.FadeOutStart), static_cast<std::uint8_t>(w.High)};
}

void add_conditions(StagingRegion& r, const VoiceParams& v, int mode)
{
    auto add = [&r](const ZoneCondition& c) { r.Conditions[r.ConditionCount++] = c; };
    // Modes 9 and 10 put a release-trigger condition ahead of the controller conditions.
    if (mode == 9 || mode == 10) add({.Kind = kCondReleaseTrigger, .Low = 64, .High = 127, .Reserved1 = 1});
    for (const ControllerWindow& cw : v.ControllerWindows) {
        const Window& w = cw.Range;
        auto b = [](int x) { return static_cast<std::uint8_t>(x); };
        // Each controller window becomes one condition, and an unknown code gives kind 0.
        add({.Kind = b(condition_kind(cw.Code)),
             .Low = b(w.Low),
             .High = b(w.High),
             .FadeInStart = b(w.Low),
             .FadeInEnd = b(w.FadeInEnd),
             .FadeOutStart = b(w.FadeOutStart),
             .FadeOutEnd = b(w.High)});
    }
}

class Converter {
public:
    Converter(const Bank& bank, const BankContents& contents, const std::vector<std::uint16_t>& ids, StagingSet& set,
              std::int64_t& scanBudget, ImportReport& report)
        : bank_(bank), contents_(contents), set_(set), scanBudget_(scanBudget), report_(report),
          regionBudget_(region_budget(bank.size()))
    {
        // Each id is paired with its staging index. The stable sort keeps equal ids in staging
        // order, so a stereo file's left half stays first.
        for (std::size_t i = 0; i < ids.size(); ++i) samplesById_.emplace_back(ids[i], static_cast<int>(i));
        std::stable_sort(samplesById_.begin(), samplesById_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    void run()
    {
        // Every staging preset is created before any layer, so staging_preset(k) is valid even for
        // links to later presets.
        for (const PresetRecord& p : contents_.Presets) {
            StagingPreset preset;
            preset.Name = p.Name;
            preset.Bank = static_cast<std::uint16_t>(p.Bank);
            preset.Program = static_cast<std::uint16_t>(p.Program);
            set_.add_preset(std::move(preset));
        }
        // The own voices of all presets are converted before any link, so linked layers take
        // indices after every voice layer.
        for (std::size_t k = 0; k < contents_.Presets.size(); ++k) add_voice_layers(k);
        for (std::size_t k = 0; k < contents_.Presets.size(); ++k) add_linked_layers(k);
        // The regions replace set_.Regions as a whole.
        set_.Regions = std::move(regions_);
    }

private:
    // Bank preset k is staging preset k + 1.
    StagingPreset& staging_preset(std::size_t k) { return set_.Presets[k + 1]; }

    int new_layer(std::size_t k, std::string name)
    {
        const int index = static_cast<int>(set_.Layers.size());
        StagingLayer layer;
        layer.Name = std::move(name);
        // 127 << 8 is the range 0..127, with the high end in the upper byte. Layers start open,
        // and set_layer_values narrows them.
        layer.set(kGenKeyRange, 127 << 8);
        layer.set(kGenVelRange, 127 << 8);
        layer.set(kGenInstrument, to_int16(index));
        set_.Layers.push_back(std::move(layer));
        staging_preset(k).add_layer(index);
        return index;
    }

    int numbered_layer(std::size_t k, int first)
    {
        char number[16];
        // Numbers count from 1 within the preset, so its first layer is "<name> 1".
        std::snprintf(number, sizeof number, " %d", static_cast<int>(set_.Layers.size()) - first + 1);
        return new_layer(k, contents_.Presets[k].Name + number);
    }

    // Runs of single-zone voices share a layer; every other voice has one of its own.
    void add_voice_layers(std::size_t k)
    {
        const PresetRecord& p = contents_.Presets[k];
        const int first = static_cast<int>(set_.Layers.size());
        int shared = -1;  // the open run's layer, -1 outside a run
        for (const VoiceRecord& voice : p.Voices) {
            int layer = 0;
            // Voices with zone counts 1, 1, 3, 1 give three layers: one for the first two voices,
            // then one each for the other two. A multi-zone voice ends the run.
            if (voice.Zones.size() == 1) {
                if (shared < 0) shared = numbered_layer(k, first);
                layer = shared;
            } else {
                shared = -1;
                layer = numbered_layer(k, first);
            }
            // A linking voice still takes a layer here but is converted later, in
            // add_linked_layers.
            if (!voice.Linked) convert_voice(p, voice, layer, nullptr);
        }
    }

    // A linking voice plays another preset's own voices (one level deep) in a layer of its own.
    void add_linked_layers(std::size_t k)
    {
        const PresetRecord& p = contents_.Presets[k];
        for (const VoiceRecord& voice : p.Voices) {
            if (!voice.Linked) continue;
            const auto target = static_cast<std::size_t>(voice.LinkedPreset);
            // A link to a preset number the bank lacks leaves an empty layer named with that
            // number.
            if (target >= contents_.Presets.size()) {
                new_layer(k, "Linked preset #" + std::to_string(voice.LinkedPreset));
                continue;
            }
            const PresetRecord& linked = contents_.Presets[target];
            const int layer = new_layer(k, "Linked " + linked.Name);
            // Reading the linking voice costs scan budget; once the budget is spent, the layer
            // stays empty.
            if (!spend_scan(scanBudget_, chunk_at(bank_, voice.At).Length, report_)) continue;
            const VoiceParams v = read_voice(bank_, voice.At);
            const Link link{v.Key, v.Velocity, v.CoarseTune, v.FineTune, v.KeyTrackingOff, v.Mode, v.Pan, v.Volume};
            // Only the target's unlinked voices are played, so links never chain.
            for (const VoiceRecord& played : linked.Voices)
                if (!played.Linked) convert_voice(linked, played, layer, &link);
        }
    }

    void set_layer_values(StagingLayer& layer, const PresetRecord& p, const VoiceRecord& voice, const VoiceParams& v)
    {
        // Only multi-zone voices narrow the layer's ranges; a run of single-zone voices shares one
        // layer and keeps it open.
        if (voice.Zones.size() > 1) {
            layer.set(kGenKeyRange, to_int16(v.Key.High * 256 + v.Key.Low));
            layer.set(kGenVelRange, to_int16(v.Velocity.High * 256 + v.Velocity.Low));
        }
        if (p.Transpose != 0) layer.set(kGenCoarseTune, to_int16(p.Transpose));
        // Preset volume in dB becomes attenuation, so -6 dB gives about 156.
        if (p.Volume != 0) layer.set(kGenInitialAttenuation, to_int16(static_cast<double>(p.Volume) * kDecibelsToCentibels));
    }

    void convert_voice(const PresetRecord& p, const VoiceRecord& voice, int layer, const Link* link)
    {
        // Each voice read is charged to the shared scan budget; once the budget runs out, the
        // voice adds no regions.
        if (!spend_scan(scanBudget_, chunk_at(bank_, voice.At).Length, report_)) return;
        VoiceParams v = read_voice(bank_, voice.At);
        Filter filter = voice_filter(v);
        Envelopes env{reduce_envelope(v.Envelopes[0]), reduce_envelope(v.Envelopes[1])};
        // Cords are frozen before the caps, so a lengthened stage is still held to
        // kMaxStageSeconds.
        freeze_cords(v, p, filter, env.Amp);
        cap_times(env.Amp);
        cap_times(env.Mod);
        // Layer values come from the voice's own parameters, before the link is merged in.
        set_layer_values(set_.Layers[static_cast<std::size_t>(layer)], p, voice, v);
        if (link) {
            // Windows are intersected, while tunes, pan and volume are added. Key tracking turns
            // off if either side turns it off, and the link can only force Mode 1.
            v.Key = v.Key & link->Key;
            v.Velocity = v.Velocity & link->Velocity;
            v.KeyTrackingOff = v.KeyTrackingOff || link->KeyTrackingOff;
            if (link->Mode == 1) v.Mode = 1;
            v.FineTune += link->FineTune;
            v.Pan += link->Pan;
            v.CoarseTune += link->CoarseTune;
            v.Volume += link->Volume;
        }
        for (std::int64_t zoneAt : voice.Zones) convert_zone(read_zone(bank_, zoneAt), v, filter, env, layer);
    }

    void convert_zone(const ZoneParams& z, const VoiceParams& v, const Filter& filter, const Envelopes& env, int layer)
    {
        // A zone sounds only where its windows overlap the voice's. An empty overlap or an unknown
        // sample id makes no region.
        const Window key = z.Key & v.Key;
        const Window velocity = z.Velocity & v.Velocity;
        const int sample = first_sample(z.SampleId);
        if (key.empty() || velocity.empty() || sample < 0) return;
        // Two slots are kept free, so a stereo left half always has room for its right half. The
        // note is written only once.
        if (regions_.size() + 2 > static_cast<std::size_t>(regionBudget_)) {
            if (!regionsCut_) report_.note("it makes more zones than any real bank; the rest were left out");
            regionsCut_ = true;
            return;
        }
        StagingRegion r;
        // The high end goes in the upper byte, so keys 36..60 give 60 * 256 + 36 = 15396.
        r.set(kGenKeyRange, static_cast<float>(key.High * 256 + key.Low));
        r.set(kGenVelRange, static_cast<float>(velocity.High * 256 + velocity.Low));
        r.set(kGenOverridingRootKey, static_cast<float>(z.RootKey));
        const StagingSample& s = set_.Samples[static_cast<std::size_t>(sample)];
        set_sample(r, sample, s);
        set_key_fades(r.KeyFadeIn, r.KeyFadeOut, key);
        set_key_fades(r.VelocityFadeIn, r.VelocityFadeOut, velocity);
        if (v.CoarseTune != 0 || v.Transpose != 0)
            r.set(kGenCoarseTune, static_cast<float>(v.CoarseTune + v.Transpose));
        const float fine = z.FineTune + v.FineTune;
        // Cents are truncated toward zero, so 12.7 becomes 12 and -12.7 becomes -12.
        if (fine != 0) r.set(kGenFineTune, std::trunc(fine));
        if (v.KeyTrackingOff) r.set(kGenScaleTuning, 0);
        if (v.Mode == 1) r.set(kGenExclusiveClass, 1);
        const int pan = z.Pan + v.Pan;
        // A pan sum of 64 becomes 500, and -64 becomes -500.
        if (pan != 0) r.set(kGenPan, static_cast<float>(pan * 7.8125));
        const float volume = z.Volume + v.Volume;
        if (volume != 0) r.set(kGenInitialAttenuation, static_cast<float>(static_cast<double>(volume) * kDecibelsToCentibels));
        add_conditions(r, v, v.Mode);
        set_envelopes(r, env);
        set_filter_and_lfos(r, filter, v);
        set_start(r, s, v.StartPercent);
        store(r, layer);
        // A left half adds its right half, which split_stereo placed at the next staging index.
        if (s.SampleType == kSampleTypeLeft) add_right_half(r, sample, layer);
    }

    // The first staging sample with the id, or -1.
    int first_sample(std::uint16_t id) const
    {
        const auto it = std::lower_bound(samplesById_.begin(), samplesById_.end(), id,
                                         [](const auto& entry, std::uint16_t key) { return entry.first < key; });
        // Gives the lowest staging index for the id, which is the left half for a stereo file.
        return it != samplesById_.end() && it->first == id ? it->second : -1;
    }

    void set_sample(StagingRegion& r, int sample, const StagingSample& s)
    {
        r.set(kGenSampleId, static_cast<float>(sample));
        r.SampleIndex = static_cast<std::uint16_t>(sample);
        if (s.LoopFlag) r.set(kGenSampleModes, 1);
        r.LoopStart = s.LoopStart;
        r.LoopEnd = s.LoopEnd;
    }

    static void set_start(StagingRegion& r, const StagingSample& s, float percent)
    {
        // The test is written as a negation, so NaN is skipped along with zero and negative
        // percentages.
        if (!(percent > 0)) return;
        // Bytes become frames using the sample width, with a floor of one byte. 200000 bytes at 16
        // bits are 100000 frames, and 25 % starts at frame 25000.
        const std::int64_t frames = s.DataLength / std::max(s.Bits / 8, 1);
        const std::int64_t start =
            std::min<std::int64_t>(std::llround(static_cast<double>(frames) * static_cast<double>(percent) * 0.01), frames);
        if (start <= 0) return;
        r.StartOffset = r.StartOffsetCopy = static_cast<std::int32_t>(start);
        r.HasStartOffset = 1;
    }

    // Each half of a stereo file plays through its own region, panned apart.
    void add_right_half(StagingRegion left, int sample, int layer)
    {
        // left is a copy of the region just stored, which regions_.back() still holds.
        StagingRegion right = left;
        const double p = left.has(kGenPan) ? left.value(kGenPan) : 0.0;
        // The two halves are spread 500 either way from the zone's pan, then clamped. Pan 0 gives
        // -500 and 500; pan 200 gives -300 and 500.
        regions_.back().set(kGenPan, static_cast<float>(std::max(p - 500, -500.0)));
        set_sample(right, sample + 1, set_.Samples[static_cast<std::size_t>(sample) + 1]);
        right.set(kGenPan, static_cast<float>(std::min(p + 500, 500.0)));
        store(right, layer);
    }

    void store(const StagingRegion& r, int layer)
    {
        // The new region's index is the list size before the push.
        set_.Layers[static_cast<std::size_t>(layer)].add_region(static_cast<int>(regions_.size()));
        regions_.push_back(r);
    }

    const Bank& bank_;
    const BankContents& contents_;
    StagingSet& set_;
    std::int64_t& scanBudget_;
    ImportReport& report_;
    std::int64_t regionBudget_;
    std::vector<std::pair<std::uint16_t, int>> samplesById_;  // sample id, staging index; by id
    std::vector<StagingRegion> regions_;
    bool regionsCut_ = false;
};

}  // namespace

// A 1 MB file allows 65536 regions. Files under 128 KB get the floor of 8192, and files of 16 MB
// or more get the cap of 1048576.
std::int64_t region_budget(std::int64_t fileSize) { return std::clamp(fileSize / 16, kMinRegions, kMaxRegions); }

void add_presets(const Bank& bank, const BankContents& contents, const std::vector<std::uint16_t>& sampleIds,
                 StagingSet& set, std::int64_t& scanBudget, ImportReport& report)
{
    // The converter lives only for this call, and the references it holds must outlive the call.
    Converter(bank, contents, sampleIds, set, scanBudget, report).run();
}

}  // namespace tk::exb
