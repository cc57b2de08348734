#include "loading/sfz/sfz_importer.h"

#include "loading/sfz/sfz_regions.h"
#include "loading/sfz/sfz_text.h"
#include "platform/files/path_lookup.h"
#include "platform/prompts/user_prompts.h"

namespace tk {

std::filesystem::path SfzIncludeSource::resolve(std::string_view written, const std::filesystem::path& base) const
{
    return platform::resolve_path(written, base);
}

std::unique_ptr<platform::ByteSource> SfzIncludeSource::open(const std::filesystem::path& path) const
{
    return platform::FileSource::open(path);
}

bool import_sfz(const platform::ByteSource& file, const std::string& path, StagingSet& set,
                platform::UserPrompts& prompts, const SfzIncludeSource* includes)
{
    const SfzIncludeSource fileSystem{};
    const SfzIncludeSource& files = includes ? *includes : fileSystem;
    sfz::Messages messages;
    sfz::SectionCollector sections(messages);
    const bool read = sfz::read_sfz_text(file, path, files, sections, messages);
    if (read) {
        sections.finish();
        set.FormatType = FormatType::Sfz;
        sfz::stage_regions(sections, path, files, set, messages);
    }
    if (!messages.empty()) {
        const std::string heading = read ? "Parts of " + sfz::shown(path, 200) + " could not be read:\n"
                                         : sfz::shown(path, 200) + " could not be loaded:\n";
        prompts.message("Tonekeeper", heading + messages.text(),
                        read ? platform::MessageKind::Warning : platform::MessageKind::Error);
    }
    return read;
}

}  // namespace tk
