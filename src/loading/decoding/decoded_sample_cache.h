#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

// Files holding decoded sample frames, so that a compressed sample is played,
// streamed and exported like any other: zero guard bytes, the frames of each
// stream with a guard after each, all streams of one length.
namespace tk {

constexpr std::int64_t kCacheGuardBytes = 2048;

// Writes `streams` (each the same length) to `cache` under a temporary name
// first, so that a cache file that exists is always complete. False with `why`
// (the path and the system's reason).
bool write_cache_file(const std::filesystem::path& cache, std::span<const std::span<const std::uint8_t>> streams,
                      std::string& why);

// The byte length of each stream of an existing cache file of `streams`
// streams, or -1 when there is none.
std::int64_t cached_stream_bytes(const std::filesystem::path& cache, int streams);

// The folder of `library`'s caches named `name`, created when missing: in the
// user's cache folder ($XDG_CACHE_HOME/tonekeeper or ~/.cache/tonekeeper), one
// folder per library file, so that nothing is written among installed
// libraries. Beside `library` only where the user has no usable cache folder.
// Empty with `why` when neither can be made.
std::filesystem::path writable_cache_folder(const std::filesystem::path& library, const std::string& name,
                                            std::string& why);

}  // namespace tk
