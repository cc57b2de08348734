#include "loading/sfz/sfz_importer.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "loading/sfz/sfz_regions.h"
#include "loading/sfz/sfz_text.h"
#include "platform/files/path_lookup.h"

namespace tk {

namespace {

// Why `path` gave no file, in the words of the system where it has them.
std::string not_opened(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return "no such file";
    if (error) return error.message();
    if (!std::filesystem::is_regular_file(status)) return "not a regular file";
    if (::access(path.c_str(), R_OK) != 0) return std::generic_category().message(errno);
    return "it cannot be opened";
}

}  // namespace

std::filesystem::path SfzIncludeSource::resolve(std::string_view written, const std::filesystem::path& base) const
{
    return platform::resolve_path(written, base);
}

std::unique_ptr<platform::ByteSource> SfzIncludeSource::open(const std::filesystem::path& path, std::string& why) const
{
    auto file = platform::FileSource::open(path);
    if (!file) why = not_opened(path);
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
