/*
 * Imports a Kontakt instrument into a StagingSet. The container text is parsed into programs,
 * groups and zones, and groups whose voice group has no exclusion group lose that voice group.
 * Each distinct zone path becomes one sample entry, and the library sample search resolves those
 * entries against candidate paths. Each entry then becomes a staging sample, found or marked not
 * found, in entry order so that the zones' sample indexes match. Finally, stage_kontakt turns the
 * records into presets, layers and regions.
 */
#include "loading/kontakt/kontakt_importer.h"

#include <filesystem>
#include <unordered_map>
#include <utility>
#include <vector>

#include "loading/kontakt/kontakt_container.h"
#include "loading/kontakt/kontakt_records.h"
#include "loading/kontakt/kontakt_staging.h"
#include "loading/sample_search/sample_header.h"
#include "loading/sample_search/sample_search.h"
#include "platform/files/path_lookup.h"
#include "platform/prompts/user_prompts.h"

namespace tk {

namespace {

using sample_search::SampleEntry;

constexpr std::size_t kDisplayNameChars = 120;
constexpr std::string_view kNotFound = "NOT FOUND [";

// Zones that name the same path, byte for byte, share one sample.
std::vector<SampleEntry> distinct_samples(kontakt::KontaktInstrument& k, ImportReport& report)
{
    std::vector<SampleEntry> entries;
    std::unordered_map<std::string, int> byPath;
    long long dropped = 0;
    for (kontakt::Zone& z : k.Zones) {
        const auto known = byPath.find(z.File);
        if (known != byPath.end()) {
            z.Sample = known->second;
        } else if (entries.size() < kontakt::kMaxSamples) {
            z.Sample = static_cast<int>(entries.size());
            byPath.emplace(z.File, z.Sample);
            entries.push_back(sample_search::make_entry(z.File));
        } else {
            ++dropped;
        }
    }
    if (dropped > 0)
        report.note(std::to_string(dropped) + " zones naming samples beyond the first " +
                    std::to_string(kontakt::kMaxSamples) + " were left out");
    return entries;
}

// Beside the instrument as written, then the path itself, then by file name
// beside the instrument (the later one found wins); again without a leading
// "..\" when none is found.
std::vector<std::string> kontakt_candidates(const std::string& folder, const SampleEntry& e)
{
    std::vector<std::string> out;
    std::string stored = e.StoredPath;
    for (int round = 0; round < 2; ++round) {
        // With folder F and stored path "..\a\b.wav", the list runs F + "..\a\b.wav", F + file
        // name, "..\a\b.wav", then F + "a\b.wav", F + file name, "a\b.wav". Only one leading "..\"
        // is ever stripped.
        out.insert(out.end(), {folder + stored, folder + e.FileName, stored});
        if (stored.rfind("..\\", 0) != 0) break;
        stored.erase(0, 3);
    }
    return out;
}

std::string without_sound_extension(std::string name)
{
    // The first pass drops any extension, and the second drops only a sound extension left beneath
    // it: "kick.wav.ncw" becomes "kick", while "pad.x.ncw" becomes "pad.x".
    for (int i = 0; i < 2; ++i) {
        const std::string ext = platform::lower_extension(name);
        if (i == 1 && ext != ".wav" && ext != ".aif" && ext != ".aiff") break;
        if (!ext.empty()) name.erase(name.size() - ext.size());
    }
    return name;
}

StagingSample make_sample(const SampleEntry& e, ImportReport& report)
{
    StagingSample s;
    if (!e.Found) {
        // The path is cut so that the whole name, closing bracket included, takes at most
        // kStagingNameUsed characters.
        s.Name = (std::string(kNotFound) + e.StoredPath).substr(0, kStagingNameUsed - 1) + "]";
        s.DisplayName = without_sound_extension(e.FileName).substr(0, kDisplayNameChars);
        s.Path = e.StoredPath;
        s.OwnFile = 1;
        return s;
    }
    s.Name = s.DisplayName = without_sound_extension(e.Path.filename().string()).substr(0, kStagingNameUsed);
    std::string problem;
    // A header that cannot be read keeps the sample and adds a note, rather than refusing the
    // instrument.
    if (!sample_search::read_sample_header(e.Path, s, &problem))
        report.note("sample " + printable(e.Path.string(), 200) + " cannot be played: " + problem);
    return s;
}

}  // namespace

bool import_kontakt(const platform::ByteSource& file, const std::string& path, StagingSet& set, ImportReport& report,
                    platform::UserPrompts& prompts)
{
    set.Presets.assign(1, StagingPreset{});
    set.Layers.clear();
    set.Regions.clear();
    set.Samples.clear();
    set.Info = {};
    kontakt::KontaktText text;
    if (!kontakt::read_kontakt_text(file, text, report)) return false;
    const auto dialect = text.Version == 1 ? kontakt::Dialect::Kontakt1 : kontakt::Dialect::Kontakt2;
    kontakt::KontaktInstrument k = kontakt::parse_kontakt(text.Text, dialect, report);
    // Frees the decoded text, which may reach kMaxTextBytes, before the sample search runs.
    text = {};

    // A voice group without an exclusion group does not silence its peers.
    for (kontakt::Group& g : k.Groups) {
        // Groups with no voice group or no program are left alone, and a voice group number that
        // the program does not list is kept as it is.
        if (g.VoiceGroup < 0 || g.Program < 0) continue;
        for (const kontakt::VoiceGroup& v : k.Programs[static_cast<std::size_t>(g.Program)].VoiceGroups)
            if (v.Index == g.VoiceGroup) {
                if (v.ExclusionGroup == -1) g.VoiceGroup = -1;
                break;
            }
    }

    std::vector<SampleEntry> entries = distinct_samples(k, report);
    sample_search::SampleSearch search({sample_search::LibraryKind::Kontakt, path, {}, {}, nullptr}, prompts);
    const std::string folder = search.instrument_folder();
    search.resolve(
        entries, [&](const SampleEntry& e) { return kontakt_candidates(folder, e); }, report);
    // Samples are pushed in entry order, so a zone's Sample index from distinct_samples names its
    // staging sample.
    for (const SampleEntry& e : entries) set.Samples.push_back(make_sample(e, report));

    // The file's stem, for example "Piano" for "Piano.nki", is handed to stage_kontakt.
    kontakt::stage_kontakt(k, std::filesystem::path(path).stem().string(), set, report);
    if (set.preset_count() == 0) {
        report.refuse("it holds no Kontakt program");
        return false;
    }
    return true;
}

}  // namespace tk
