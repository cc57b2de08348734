/*
 * Reads Kontakt XML text as a stream of pieces from for_each_piece. A Parser keeps the current
 * program, group, zone and block flags and fills a KontaktInstrument as it goes. Each piece's
 * attributes are read first. Opening and closing tags then move the context, and "<V name"
 * parameter pieces go to the handler for the innermost open block. Counts are capped at the record
 * limits, and whatever is skipped is noted once at the end.
 */
#include <algorithm>
#include <cstdint>
#include <string>

#include "loading/kontakt/kontakt_records.h"
#include "loading/kontakt/kontakt_tags.h"
#include "platform/text/text.h"

namespace tk::kontakt {

namespace {

// A prefix test; substr keeps a piece shorter than the prefix from being read past its end.
bool starts(std::string_view piece, std::string_view prefix) { return piece.substr(0, prefix.size()) == prefix; }

// The same tag prefixes in the two dialects. The closing prefixes are tested after the opening
// ones, which they cannot match because their second character is '/'.
struct TagNames {
    std::string_view Program, ProgramEnd, Group, GroupEnd, Zone, ZoneEnd, Modulator, ModulatorEnd;
};

constexpr TagNames kKontakt1{"<NiSS_Program", "</NiSS_Program", "<NiSS_Group",  "</NiSS_Group",
                             "<NiSS_Zone",    "</NiSS_Zone",    "<NiSS_IntMod", "</NiSS_IntMod"};
constexpr TagNames kKontakt2{"<K2_Program", "</K2_Program", "<K2_Group",  "</K2_Group",
                             "<K2_Zone",    "</K2_Zone",    "<K2_IntMod", "</K2_IntMod"};

// Clamps to the 32-bit int range; for example, 5000000000 becomes 2147483647.
int saturated(long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }

// An internal modulator while it is read: an envelope aimed at a target.
struct Modulator {
    std::string Target, Bypass, EnvelopeType;
    // These defaults apply when the text omits a value: full intensity and full sustain.
    double Intensity = 1.0;
    double Attack = 0, Hold = 0, Decay = 0, Release = 0, Sustain = 1.0;
};

class Parser {
public:
    // The dialect fixes the tag names and also the value rules below for pan, sample paths and
    // masterTune.
    Parser(Dialect dialect, ImportReport& report)
        : names_(dialect == Dialect::Kontakt1 ? kKontakt1 : kKontakt2), report_(report)
    {
        out_.TextDialect = dialect;
    }

    void piece(std::string_view p)
    {
        // a_ is refilled from every piece, so the handlers below always see the attributes of the
        // piece in hand.
        read_attributes(p, a_);
        const bool k2 = out_.TextDialect == Dialect::Kontakt2;
        if (k2 && starts(p, "<K2_Container")) inContainer_ = true;
        if (k2 && starts(p, "</K2_Container")) {
            inContainer_ = false;
            inPolyphony_ = false;
        }
        // In the Kontakt 2 dialect only pieces inside a K2_Container count, and leaving the
        // container also ends a polyphony block.
        if (k2 && !inContainer_) return;
        // A polyphony block takes every piece until it ends, so its parameters never reach
        // parameter().
        if (inPolyphony_) return polyphony(p);
        if (starts(p, names_.Program)) return program();
        if (starts(p, names_.ProgramEnd)) return leave_program();
        // Before the first program, or inside a program past the limit, every piece except a new
        // program is ignored.
        if (program_ < 0) return;
        if (starts(p, names_.Group)) return group();
        if (starts(p, names_.GroupEnd)) return leave_group();
        if (starts(p, names_.Zone)) return zone();
        if (starts(p, names_.ZoneEnd)) {
            zone_ = -1;
            return;
        }
        // Modulators count only inside a group, and modulator_ starts from its defaults each time
        // one opens.
        if (group_ >= 0 && starts(p, names_.Modulator)) {
            inModulator_ = true;
            modulator_ = {};
            return;
        }
        if (group_ >= 0 && starts(p, names_.ModulatorEnd)) return leave_modulator();
        if (starts(p, "<Envelope")) {
            inEnvelope_ = true;
            modulator_.EnvelopeType = a_.Type;
        } else if (starts(p, "</Envelope")) {
            inEnvelope_ = false;
        } else if (starts(p, "<StartCriteria")) {
            // Steps from -1 to 0 at the first block and wraps at kMaxStartCriteria, so a further
            // block reuses slot 0.
            criterion_ = (criterion_ + 1) % kMaxStartCriteria;
            inCriteria_ = true;
        } else if (starts(p, "</StartCriteria>")) {
            inCriteria_ = false;
        } else if (starts(p, "<Filter") && p.size() >= 2 && p.substr(p.size() - 2) != "/>") {
            inFilter_ = true;
        } else if (starts(p, "</Filter")) {
            // A filter that closes inside a group marks the group's filter present even when it
            // has no parameters; a filter inside a modulator does not.
            if (group_ >= 0 && !inModulator_) current_group().Filter.Present = true;
            inFilter_ = false;
        } else if (starts(p, "<Polyphony") && group_ < 0 && zone_ < 0) {
            inPolyphony_ = true;
            return;
        }
        // Every piece not returned above arrives here, including the block tags just handled.
        if (starts(p, "<V name") && a_.HasName) parameter(a_.Name, a_);
        // Any piece inside a group's filter block marks that filter present.
        if (inFilter_ && group_ >= 0 && !inModulator_) current_group().Filter.Present = true;
    }

    KontaktInstrument finish()
    {
        // A single note sums every program, group and zone that the limits left out.
        if (skipped_ > 0)
            report_.note(std::to_string(skipped_) +
                         " programs, groups or zones beyond the importer's bounds were left out");
        return std::move(out_);
    }

private:
    Group& current_group() { return out_.Groups[static_cast<std::size_t>(group_)]; }
    Zone& current_zone() { return out_.Zones[static_cast<std::size_t>(zone_)]; }

    // Resets all context below the program, leaving program_ and inContainer_ as they are.
    void clear_context()
    {
        group_ = zone_ = -1;
        inFilter_ = inModulator_ = inEnvelope_ = inCriteria_ = inPolyphony_ = inVoiceGroup_ = false;
        criterion_ = -1;
    }

    void program()
    {
        clear_context();
        // A program past kMaxPrograms sets program_ to -1, so piece() ignores its entire contents.
        if (out_.Programs.size() >= kMaxPrograms) {
            ++skipped_;
            program_ = -1;
            return;
        }
        Program record;
        // Default names count from 1 across the whole file; for example, the third program becomes
        // "Empty 3".
        record.Name = "Empty " + std::to_string(out_.Programs.size() + 1);
        if (a_.HasName) record.Name = decode_entities(a_.Name);
        out_.Programs.push_back(std::move(record));
        program_ = static_cast<int>(out_.Programs.size()) - 1;
    }

    void leave_program()
    {
        clear_context();
        program_ = -1;
    }

    void group()
    {
        zone_ = -1;
        inFilter_ = inModulator_ = inEnvelope_ = inCriteria_ = false;
        criterion_ = -1;
        // A group past kMaxGroups leaves group_ at -1, so its parameters and modulators reach no
        // group.
        if (out_.Groups.size() >= kMaxGroups) {
            ++skipped_;
            group_ = -1;
            return;
        }
        Group record;
        // "Group N" counts across all programs; the Index below comes from the attribute, or 0
        // when it is absent.
        record.Name = "Group " + std::to_string(out_.Groups.size() + 1);
        if (a_.HasName) record.Name = decode_entities(a_.Name);
        record.Program = program_;
        record.Index = a_.HasIndex ? a_.Index : 0;
        out_.Groups.push_back(std::move(record));
        group_ = static_cast<int>(out_.Groups.size()) - 1;
    }

    void leave_group()
    {
        group_ = -1;
        inFilter_ = inModulator_ = inEnvelope_ = inCriteria_ = false;
    }

    // A zone records the open program and its own groupIndex attribute, not the group element it
    // sits in, so it is kept even when that group was skipped.
    void zone()
    {
        if (out_.Zones.size() >= kMaxZones) {
            ++skipped_;
            zone_ = -1;
            return;
        }
        Zone record;
        record.Program = program_;
        record.GroupIndex = a_.HasGroupIndex ? a_.GroupIndex : 0;
        out_.Zones.push_back(std::move(record));
        zone_ = static_cast<int>(out_.Zones.size()) - 1;
    }

    void leave_modulator()
    {
        inModulator_ = inEnvelope_ = false;
        // Only ahdsr envelopes aimed at volume, filterCutoff or pitch are kept, and a later one
        // for the same target replaces the earlier one.
        if (modulator_.EnvelopeType != "ahdsr") return;
        Group& g = current_group();
        Envelope* target = nullptr;
        if (modulator_.Target == "volume") target = &g.Amplitude;
        if (modulator_.Target == "filterCutoff") target = &g.FilterEnvelope;
        if (modulator_.Target == "pitch") target = &g.Pitch;
        if (!target) return;
        const Modulator& m = modulator_;
        *target = {true, m.Bypass == "yes", m.Attack, m.Hold, m.Decay, m.Release, m.Sustain, m.Intensity};
        // The amplitude sustain folds in the intensity: sustain 0.8 at intensity 0.5 gives 0.4.
        // Other targets keep the intensity as a separate value.
        if (target == &g.Amplitude) target->Sustain = m.Sustain * m.Intensity;
    }

    // program_ is valid here, because a polyphony block opens only inside a program and leaving a
    // program clears the block.
    void polyphony(std::string_view p)
    {
        for (std::string_view end :
             {"</Polyphony>", "</NiSS_Program>", "</K2_Program>", "</Programs>", "</K2_Container>"})
            if (starts(p, end)) {
                inPolyphony_ = inVoiceGroup_ = false;
                // A program end met inside the block also closes the program.
                if (end == "</NiSS_Program>" || end == "</K2_Program>") leave_program();
                return;
            }
        std::vector<VoiceGroup>& groups = out_.Programs[static_cast<std::size_t>(program_)].VoiceGroups;
        if (starts(p, "<VoiceGroup")) {
            // Voice groups past kMaxVoiceGroups are not recorded, and their parameters are
            // skipped. The exclusion group of a new voice group starts at -1.
            inVoiceGroup_ = groups.size() < kMaxVoiceGroups;
            if (inVoiceGroup_) groups.push_back({a_.HasIndex ? a_.Index : 0, -1});
        } else if (starts(p, "</VoiceGroup>")) {
            inVoiceGroup_ = false;
        } else if (inVoiceGroup_ && starts(p, "<V name") && a_.Name == "exclusiongroup") {
            groups.back().ExclusionGroup = saturated(a_.Integer);
        }
    }

    // The innermost open block wins, in this order: start criteria, modulator, filter, zone, then
    // group. program_ is valid here, because piece() returns earlier when no program is open.
    void parameter(const std::string& name, const TagAttributes& v)
    {
        if (inCriteria_ && group_ >= 0) return criterion_parameter(name, v);
        if (inModulator_ && group_ >= 0) return modulator_parameter(name, v);
        if (inFilter_ && group_ >= 0) return filter_parameter(name, v);
        if (zone_ >= 0) return zone_parameter(name, v);
        if (group_ >= 0) return group_parameter(name, v);
        // masterTune reaches the program only in the Kontakt 1 dialect, and only outside any group
        // or zone.
        if (out_.TextDialect == Dialect::Kontakt1 && name == "masterTune")
            out_.Programs[static_cast<std::size_t>(program_)].Tune = v.Number;
    }

    double pan_of(const TagAttributes& v) const
    {
        // A Kontakt 2 pan is shifted by 0.5, so 0 becomes 0.5; Kontakt 1 values pass unchanged.
        return out_.TextDialect == Dialect::Kontakt2 ? v.Number + 0.5 : v.Number;
    }

    // keyTracking is kept as its raw text, and releaseTrigger is on only for "yes".
    void group_parameter(const std::string& name, const TagAttributes& v)
    {
        Group& g = current_group();
        if (name == "volume")
            g.Volume = v.Number;
        else if (name == "pan")
            g.Pan = pan_of(v);
        else if (name == "tune")
            g.Tune = v.Number;
        else if (name == "keyTracking")
            g.KeyTracking = v.Value;
        else if (name == "voiceGroup")
            g.VoiceGroup = saturated(v.Integer);
        else if (name == "releaseTrigger")
            g.ReleaseTrigger = v.Value == "yes";
    }

    // Target, intensity and bypass apply anywhere in the modulator, but stage times apply only
    // inside its Envelope block.
    void modulator_parameter(const std::string& name, const TagAttributes& v)
    {
        Modulator& m = modulator_;
        if (name == "target")
            m.Target = v.Value;
        else if (name == "intensity")
            m.Intensity = v.Number;
        else if (name == "bypass")
            m.Bypass = v.Value;
        else if (!inEnvelope_)
            return;
        else if (name == "attack")
            m.Attack = v.Number;
        else if (name == "hold")
            m.Hold = v.Number;
        else if (name == "decay")
            m.Decay = v.Number;
        else if (name == "release")
            m.Release = v.Number;
        else if (name == "sustain")
            m.Sustain = v.Number;
    }

    void filter_parameter(const std::string& name, const TagAttributes& v)
    {
        GroupFilter& f = current_group().Filter;
        // Any parameter inside the filter, even an unknown one, marks the filter present.
        f.Present = true;
        if (name == "type")
            f.Type = v.Value;
        else if (name == "bypass")
            f.Bypass = v.Value;
        else if (name == "cutoff")
            f.Cutoff = v.Number;
        else if (name == "resonance")
            f.Resonance = v.Number;
    }

    void criterion_parameter(const std::string& name, const TagAttributes& v)
    {
        // Guards the slot index, which is -1 until a StartCriteria block has opened in this group.
        if (criterion_ < 0) return;
        Group& g = current_group();
        StartCriterion& c = g.Criteria[static_cast<std::size_t>(criterion_)];
        if (name == "mode") {
            static constexpr std::string_view kModes[] = {"on_key", "on_controller", "cycle_round_robin",
                                                          "cycle_random", "slice_trigger"};
            // Modes map to 1 through 5 in list order, so cycle_random gives 4, and an unknown mode
            // leaves Mode unchanged. Only a mode parameter sets the count, to the slot number plus
            // one.
            for (int i = 0; i < 5; ++i)
                if (v.Value == kModes[i]) c.Mode = i + 1;
            g.CriteriaCount = criterion_ + 1;
        } else if (name == "controller") {
            c.Controller = saturated(v.Integer);
        } else if (name == "cc_min" || name == "key_min") {
            c.Minimum = saturated(v.Integer);
        } else if (name == "cc_max" || name == "key_max") {
            c.Maximum = saturated(v.Integer);
        } else if (name == "cycleClass") {
            // A cycle class is a single value, so it is stored as both bounds.
            c.Minimum = c.Maximum = saturated(v.Integer);
        } else if (name == "nextCriteria") {
            // "and" gives 0, "or" gives 1 and "and_not" gives 2; any other value keeps the
            // previous combination.
            if (v.Value == "and") c.Combination = 0;
            if (v.Value == "or") c.Combination = 1;
            if (v.Value == "and_not") c.Combination = 2;
        }
    }

    // For sample paths, "file" is taken as written. file_ex, and file_ex2 in the Kontakt 2 dialect
    // only, is entity-decoded and then path-decoded. Whichever of these comes last wins.
    void zone_parameter(const std::string& name, const TagAttributes& v)
    {
        Zone& z = current_zone();
        // Keys and velocities keep only their low seven bits, so 130 becomes 2 and -1 becomes 127.
        const int key = static_cast<int>(v.Integer & 127);
        if (name == "lowVelocity")
            z.LowVelocity = key;
        else if (name == "highVelocity")
            z.HighVelocity = key;
        else if (name == "lowKey")
            z.LowKey = key;
        else if (name == "highKey")
            z.HighKey = key;
        else if (name == "rootKey")
            z.RootKey = key;
        else if (name == "zoneVolume")
            z.Volume = v.Number;
        else if (name == "zonePan")
            z.Pan = pan_of(v);
        else if (name == "zoneTune")
            z.Tune = v.Number;
        else if (name == "loopStart") {
            z.LoopStart = v.Integer;
            // Records that the text gave a loop start, so a start of 0 can be told apart from no
            // start at all.
            z.LoopStartGiven = true;
        } else if (name == "loopLength")
            z.LoopLength = v.Integer;
        else if (name == "xfadeLength")
            z.CrossfadeLength = v.Integer;
        else if (name == "mode")
            z.Mode = v.Value;
        else if (name == "sampleStart")
            z.SampleStart = v.Integer;
        else if (name == "sampleEnd")
            z.SampleEnd = v.Integer;
        else if (name == "fadeLowVelo")
            z.FadeLowVelocity = saturated(v.Integer);
        else if (name == "fadeHighVelo")
            z.FadeHighVelocity = saturated(v.Integer);
        else if (name == "fadeLowKey")
            z.FadeLowKey = saturated(v.Integer);
        else if (name == "fadeHighKey")
            z.FadeHighKey = saturated(v.Integer);
        else if (name == "file")
            z.File = v.Value;
        else if (name == "file_ex" || (name == "file_ex2" && out_.TextDialect == Dialect::Kontakt2))
            z.File = decode_sample_path(decode_entities(v.Value));
    }

    TagNames names_;
    ImportReport& report_;
    KontaktInstrument out_;
    // The attributes of the piece in hand.
    TagAttributes a_;
    // Each is -1 when no such element is open. Otherwise program_, group_ and zone_ index out_'s
    // Programs, Groups and Zones, and criterion_ indexes the current group's Criteria.
    int program_ = -1, group_ = -1, zone_ = -1, criterion_ = -1;
    bool inContainer_ = false, inFilter_ = false, inModulator_ = false, inEnvelope_ = false, inCriteria_ = false,
         inPolyphony_ = false, inVoiceGroup_ = false;
    Modulator modulator_;
    long long skipped_ = 0;
};

}  // namespace

// Pieces are fed in text order, and the parser holds all state between them.
KontaktInstrument parse_kontakt(std::string_view text, Dialect dialect, ImportReport& report)
{
    Parser parser(dialect, report);
    for_each_piece(text, [&](std::string_view p) { parser.piece(p); });
    return parser.finish();
}

}  // namespace tk::kontakt
