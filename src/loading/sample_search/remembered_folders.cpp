/*
 * A bounded list of (instrument, folder) pairs behind one mutex, plus the two process-wide lists.
 * Every member takes lock_, so all() and of_instrument() return copies made under the lock.
 */
#include "loading/sample_search/remembered_folders.h"

#include <algorithm>
#include <utility>

namespace tk::sample_search {

bool RememberedFolders::remember(const std::string& instrumentPath, std::string folder)
{
    // The empty check comes before the slash is added, so "" is refused rather than stored as "/".
    if (folder.empty()) return false;
    if (folder.back() != '/') folder += '/';
    std::lock_guard guard(lock_);
    // Once full, the list refuses even new pairs; nothing is ever evicted.
    if (folders_.size() >= capacity_) return false;
    // A linear scan over all pairs, done under the lock.
    const bool known = std::any_of(folders_.begin(), folders_.end(), [&](const RememberedFolder& f) {
        return f.Folder == folder && f.InstrumentPath == instrumentPath;
    });
    if (known) return false;
    folders_.push_back({instrumentPath, std::move(folder)});
    return true;
}

std::vector<RememberedFolder> RememberedFolders::all() const
{
    std::lock_guard guard(lock_);
    return folders_;
}

std::vector<std::string> RememberedFolders::of_instrument(const std::string& instrumentPath) const
{
    std::lock_guard guard(lock_);
    std::vector<std::string> out;
    for (const RememberedFolder& f : folders_)
        if (f.InstrumentPath == instrumentPath) out.push_back(f.Folder);
    return out;
}

bool RememberedFolders::empty() const
{
    std::lock_guard guard(lock_);
    return folders_.empty();
}

RememberedFolders& remembered_folders(LibraryKind kind)
{
    // Function-local statics are built on first use, and that construction is thread-safe.
    static RememberedFolders kontakt(2048);
    static RememberedFolders halion(2264);
    return kind == LibraryKind::Kontakt ? kontakt : halion;
}

}  // namespace tk::sample_search
