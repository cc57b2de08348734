#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "loading/building/staging.h"
#include "loading/import_report.h"
#include "platform/files/byte_source.h"

// SFZ text instruments: one preset named after the file, a layer per group,
// the referenced WAV and AIFF files as samples.
namespace tk {

// Bounds on what one SFZ load may read, so that a hostile file cannot make it
// hang or allocate without end.
namespace sfz_limits {
constexpr int kMaxIncludeDepth = 16;  // the main file is depth 0
constexpr int kMaxIncludes = 4096;    // #include lines followed in one load
constexpr std::int64_t kMaxFileBytes = 32 << 20;
constexpr std::int64_t kMaxTotalBytes = 64 << 20;  // all files read, counting repeats
constexpr std::size_t kMaxPathChars = 1999;
constexpr std::size_t kMaxValueChars = 1999;  // any value after #define substitution
constexpr std::size_t kMaxNameChars = 63;     // longer opcode names are ignored
constexpr std::size_t kMaxDefineNameChars = 63;
constexpr std::int64_t kMaxExpandedBytes = 64 << 20;  // text that #define substitution adds
constexpr int kMaxRegions = 1 << 17;
constexpr int kMaxSamples = 65536;  // sample indexes are 16-bit
constexpr int kMaxLayers = 65536;   // so are layer list entries
}  // namespace sfz_limits

// Where the files that an SFZ file names come from: included text and
// samples. The default reads the file system, finding paths written on
// Windows (see platform::resolve_path); tests and the fuzzer supply files
// from memory.
class SfzIncludeSource {
public:
    virtual ~SfzIncludeSource() = default;
    // The file that `written` names, relative to the folder `base`.
    virtual std::filesystem::path resolve(std::string_view written, const std::filesystem::path& base) const;
    // nullptr, with the reason in `why`, when no file could be opened there.
    virtual std::unique_ptr<platform::ByteSource> open(const std::filesystem::path& path, std::string& why) const;
};

// [user-interface thread] Reads the SFZ file `file`, found at `path`, into
// `set` (appending one preset with its layers, regions and samples) and
// describes its samples from their files. What cannot be read is skipped;
// errors in the text are noted in `report` with their file, line and column.
// Returns false, leaving `set` as it was and `report` refused, only when the
// file itself cannot be read.
bool import_sfz(const platform::ByteSource& file, const std::string& path, StagingSet& set, ImportReport& report,
                const SfzIncludeSource* includes = nullptr);

}  // namespace tk
