/*
 * Places and writes cache files of decoded sample frames. writable_cache_folder picks a
 * per-library folder under the user's cache root, or a folder beside the library when that fails,
 * and clears stale temporaries there. write_cache_file lays out a guard followed by each stream
 * and its own guard. cached_stream_bytes reverses that layout from the file size alone.
 */
#include "loading/decoding/decoded_sample_cache.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/files/output_file.h"

namespace tk {

namespace fs = std::filesystem;

namespace {

bool usable_folder(const fs::path& folder)
{
    // Errors from create_directories are ignored. Only the checks that follow decide whether the
    // folder is usable.
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The folder must be a directory that this process can both write into and enter.
    return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

fs::path user_cache_root()
{
    // XDG_CACHE_HOME takes precedence over HOME. An unset or empty variable is passed over.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return fs::path(xdg) / "tonekeeper";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".cache" / "tonekeeper";
    // An empty root means there is no user cache folder, so only the folder beside the library is
    // tried.
    return {};
}

// The library's name for the user to recognise, and a hash of its whole path
// (FNV-1a, the same in every build) so that two libraries of one name stay apart.
std::string library_key(const fs::path& library)
{
    std::error_code ec;
    fs::path whole = fs::weakly_canonical(fs::absolute(library, ec), ec);
    // On any error the path is hashed as given, so one file reached by two spellings can get two
    // keys.
    if (ec) whole = library;
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : whole.string()) hash = (hash ^ c) * 1099511628211ull;
    char key[24];
    // A dash plus 16 hex digits plus the terminator needs 18 bytes, which fits in the 24.
    std::snprintf(key, sizeof key, "-%016llx", static_cast<unsigned long long>(hash));
    return library.stem().string() + key;
}

}  // namespace

bool write_cache_file(const fs::path& cache, std::span<const std::span<const std::uint8_t>> streams, std::string& why)
{
    platform::OutputFile out;
    const std::vector<std::uint8_t> guard(static_cast<std::size_t>(kCacheGuardBytes), 0);
    bool ok = out.create(cache.string(), why, platform::OutputFile::Kind::Cache) &&
              out.write(guard.data(), guard.size(), why);
    for (std::size_t s = 0; ok && s < streams.size(); ++s)
        ok = out.write(streams[s].data(), streams[s].size(), why) && out.write(guard.data(), guard.size(), why);
    return ok && out.close(why);
}

std::int64_t cached_stream_bytes(const fs::path& cache, int streams)
{
    std::error_code ec;
    const auto size = static_cast<std::int64_t>(fs::file_size(cache, ec));
    if (ec || streams < 1) return -1;
    // The file holds streams + 1 guards. For example, 2 streams in a file of 3 × 2048 + 2000 bytes
    // leave 2000 bytes, or 1000 per stream. A negative or uneven remainder means the file does not
    // fit the layout.
    const std::int64_t frames = size - (streams + 1) * kCacheGuardBytes;
    if (frames < 0 || frames % streams != 0) return -1;
    return frames / streams;
}

fs::path writable_cache_folder(const fs::path& library, const std::string& name, std::string& why)
{
    const fs::path root = user_cache_root();
    const fs::path mine = root.empty() ? fs::path() : root / name / library_key(library);
    const fs::path beside = library.parent_path() / name;
    // The user's cache folder is tried first and the folder beside the library second. An empty
    // candidate is skipped.
    for (const fs::path& folder : {mine, beside})
        if (!folder.empty() && usable_folder(folder)) {
            // Stale temporaries are cleared each time a folder is chosen, before any new cache
            // file is written into it.
            platform::remove_stale_temporaries(folder.string());
            return folder;
        }
    why = "neither " + (mine.empty() ? std::string("the user's cache folder") : mine.string()) + " nor " +
          beside.string() + " can be written";
    return {};
}

}  // namespace tk
