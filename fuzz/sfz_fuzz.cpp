// Feeds SFZ text, the files it includes and the samples it names through the
// importer and the instrument building. One input holds them all: parts
// separated by "\n@@\n", the first being the main file. A file name that
// starts with a number n is part n; any other name picks a part by its hash,
// or none, so includes find files, miss them and run into cycles.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records.h"
#include "loading/building/instrument_builder.h"
#include "loading/building/staging.h"
#include "loading/sfz/sfz_importer.h"

namespace {

using namespace tk;

constexpr std::string_view kSeparator = "\n@@\n";

class FuzzFiles final : public SfzIncludeSource {
public:
    explicit FuzzFiles(std::string_view input)
    {
        for (std::size_t at = 0;;) {
            const std::size_t next = input.find(kSeparator, at);
            parts_.push_back(input.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
            if (next == std::string_view::npos) break;
            at = next + kSeparator.size();
        }
    }

    std::string_view main() const { return parts_[0]; }

    // Nothing reaches the file system.
    std::filesystem::path resolve(std::string_view written, const std::filesystem::path& base) const override
    {
        std::string path(written);
        std::replace(path.begin(), path.end(), '\\', '/');
        return (base / path).lexically_normal();
    }

    std::unique_ptr<platform::ByteSource> open(const std::filesystem::path& path, std::string& why) const override
    {
        const std::string name = path.filename().string();
        std::size_t index = 0;
        std::size_t digits = 0;
        while (digits < name.size() && digits < 6 && name[digits] >= '0' && name[digits] <= '9')
            index = index * 10 + static_cast<std::size_t>(name[digits++] - '0');
        if (digits == 0) {
            std::uint32_t hash = 2166136261u;
            for (char c : name) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
            index = hash % (parts_.size() + 1);
        }
        if (index >= parts_.size()) {
            why = "no such part of the input";
            return nullptr;
        }
        return std::make_unique<platform::MemorySource>(parts_[index].data(), parts_[index].size());
    }

private:
    std::vector<std::string_view> parts_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const FuzzFiles files(input);
    platform::MemorySource main(files.main().data(), files.main().size());
    StagingSet set;
    ImportReport report;
    if (!import_sfz(main, "/fuzz/main.sfz", set, report, &files)) return 0;
    Instrument instrument;
    instrument.FilePath = "/fuzz/main.sfz";
    build_instrument(instrument, set, 0, true);
    return 0;
}
