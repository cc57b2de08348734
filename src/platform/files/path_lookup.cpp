#include "platform/files/path_lookup.h"
#include "platform/text/text.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace tk::platform {

namespace {

namespace fs = std::filesystem;

// Folding keeps the byte length, so folded names compare byte by byte.
std::string folded(std::string_view name)
{
    std::string out(name);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            // U+00C0..U+00DE (but not the multiplication sign) have their lower case 0x20 above.
            const auto d = static_cast<unsigned char>(out[i + 1]);
            if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
            if (d >= 0x80 && d <= 0xBF) ++i;
        }
    }
    return out;
}

// The names of one folder by their folded form; of several names that differ
// only in case, the smallest, so the answer does not depend on listing order.
struct FolderNames {
    fs::path Folder;
    fs::file_time_type Modified;
    std::unordered_map<std::string, std::string> ByFolded;
};

// A library keeps thousands of samples in one folder, so each folder is
// listed once while it stays unchanged rather than once per sample. Loads on
// several threads share it under the lock: a thread-local cache would keep a
// plug-in module from being unloaded until the thread that loaded ends.
constexpr std::size_t kFoldersKept = 4;
struct RecentFolders {
    std::mutex Lock;
    std::vector<FolderNames> Folders;
};

RecentFolders& recent_folders()
{
    static RecentFolders recent;
    return recent;
}

// The names of `folder`, listed anew only when it changed since. [recent.Lock held]
const FolderNames* list_folder(std::vector<FolderNames>& recentFolders, const fs::path& folder)
{
    std::error_code ec;
    const fs::path where = folder.empty() ? fs::path(".") : folder;
    const fs::file_time_type modified = fs::last_write_time(where, ec);
    if (ec) return nullptr;
    auto known = std::find_if(recentFolders.begin(), recentFolders.end(),
                              [&](const FolderNames& f) { return f.Folder == where; });
    if (known != recentFolders.end()) {
        if (known->Modified == modified) return &*known;
        recentFolders.erase(known);
    }
    FolderNames names{where, modified, {}};
    fs::directory_iterator it(where, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        auto [entry, added] = names.ByFolded.try_emplace(folded(name), name);
        if (!added && name < entry->second) entry->second = std::move(name);
    }
    if (recentFolders.size() >= kFoldersKept) recentFolders.erase(recentFolders.begin());
    recentFolders.push_back(std::move(names));
    return &recentFolders.back();
}

// The entry of `folder` named `name` in any case.
std::optional<std::string> find_ignoring_case(const fs::path& folder, std::string_view name)
{
    RecentFolders& recent = recent_folders();
    std::lock_guard lock(recent.Lock);
    const FolderNames* names = list_folder(recent.Folders, folder);
    if (!names) return std::nullopt;
    const auto found = names->ByFolded.find(folded(name));
    if (found == names->ByFolded.end()) return std::nullopt;
    return found->second;
}

}  // namespace

std::string lower_extension(std::string_view path)
{
    const std::size_t slash = path.find_last_of("\\/");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    return lower_case(name.substr(dot));
}

bool same_name_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && folded(a) == folded(b);
}

fs::path resolve_path(std::string_view stored, const fs::path& base)
{
    std::string text(stored);
    std::replace(text.begin(), text.end(), '\\', '/');
    const fs::path written(text);
    const fs::path full = written.is_absolute() ? written : base / written;
    // The system would read a name only up to a zero byte: no lookup can be right.
    if (text.find('\0') != std::string::npos) return full;
    std::error_code ec;
    if (fs::exists(full, ec)) return full;

    fs::path at = written.is_absolute() ? written.root_path() : base;
    for (const fs::path& part : written.relative_path()) {
        const std::string name = part.string();
        if (name.empty() || name == ".") continue;
        fs::path exact = at / part;
        if (name == ".." || fs::exists(exact, ec)) {
            at = std::move(exact);
            continue;
        }
        std::optional<std::string> match = find_ignoring_case(at, name);
        if (!match) return full;
        at /= *match;
    }
    return at;
}

}  // namespace tk::platform
