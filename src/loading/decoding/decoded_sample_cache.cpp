#include "loading/decoding/decoded_sample_cache.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <system_error>
#include <vector>

namespace tk {

namespace fs = std::filesystem;

namespace {

bool usable_folder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

fs::path user_cache_root()
{
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return fs::path(xdg) / "tonekeeper";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".cache" / "tonekeeper";
    return {};
}

}  // namespace

bool write_cache_file(const fs::path& cache, std::span<const std::span<const std::uint8_t>> streams, std::string& why)
{
    // Unique to the writer, so that two loads of one library cannot mix their bytes.
    static std::atomic<unsigned long> written{0};
    const fs::path partial =
        cache.string() + "." + std::to_string(::getpid()) + "." + std::to_string(++written) + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        const std::vector<char> guard(static_cast<std::size_t>(kCacheGuardBytes), 0);
        out.write(guard.data(), static_cast<std::streamsize>(guard.size()));
        for (const auto& stream : streams) {
            out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
            out.write(guard.data(), static_cast<std::streamsize>(guard.size()));
        }
        if (!out.flush()) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            why = cache.string() + " cannot be written";
            return false;
        }
    }
    std::error_code ec;
    fs::rename(partial, cache, ec);
    if (ec) {
        fs::remove(partial, ec);
        why = cache.string() + " cannot be written";
        return false;
    }
    return true;
}

std::int64_t cached_stream_bytes(const fs::path& cache, int streams)
{
    std::error_code ec;
    const auto size = static_cast<std::int64_t>(fs::file_size(cache, ec));
    if (ec || streams < 1) return -1;
    const std::int64_t frames = size - (streams + 1) * kCacheGuardBytes;
    if (frames < 0 || frames % streams != 0) return -1;
    return frames / streams;
}

fs::path writable_cache_folder(const fs::path& library, const std::string& name, std::string& why)
{
    const fs::path beside = library.parent_path() / name;
    if (usable_folder(beside)) return beside;
    const fs::path root = user_cache_root();
    char folderKey[24];
    std::snprintf(folderKey, sizeof folderKey, "%016zx", std::hash<std::string>{}(library.parent_path().string()));
    const fs::path elsewhere = root.empty() ? fs::path() : root / name / folderKey;
    if (!elsewhere.empty() && usable_folder(elsewhere)) return elsewhere;
    why = "neither " + beside.string() + " nor a folder under the user's cache folder can be written";
    return {};
}

}  // namespace tk
