/*
 * Connects the SFZ text reader to region staging: import_sfz reads the main file and its includes
 * into sections through the given include source, or a default one that uses the disk, then stages
 * the sections' regions into the set.
 */
#include "loading/sfz/sfz_importer.h"

#include <system_error>

#include "loading/sfz/sfz_regions.h"
#include "loading/sfz/sfz_text.h"
#include "platform/files/path_lookup.h"

namespace tk {

std::filesystem::path SfzIncludeSource::resolve(std::string_view written, const std::filesystem::path& base) const
{
    return platform::resolve_path(written, base);
}

std::unique_ptr<platform::ByteSource> SfzIncludeSource::open(const std::filesystem::path& path, std::string& why) const
{
    auto file = platform::FileSource::open(path, &why);
    std::error_code error;
    // A missing path gets a plain reason in place of whatever FileSource wrote; the error_code
    // overload of exists does not throw.
    if (!file && !std::filesystem::exists(path, error)) why = "no such file";
    return file;
}

bool import_sfz(const platform::ByteSource& file, const std::string& path, StagingSet& set, ImportReport& report,
                const SfzIncludeSource* includes)
{
    const SfzIncludeSource fileSystem{};
    const SfzIncludeSource& files = includes ? *includes : fileSystem;
    sfz::SectionCollector sections(report);
    if (!sfz::read_sfz_text(file, path, files, sections, report)) return false;
    sections.finish();
    set.FormatType = FormatType::Sfz;
    sfz::stage_regions(sections, path, files, set, report);
    return true;
}

}  // namespace tk
