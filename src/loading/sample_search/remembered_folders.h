#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace tk::sample_search {

// The library formats whose samples are searched for; each keeps its own
// remembered folders.
enum class LibraryKind { Kontakt, Halion };

struct RememberedFolder {
    std::string InstrumentPath;  // the instrument being imported when the folder was added
    std::string Folder;          // ends with '/'
};

// Folders in which samples of earlier imports were found, or that the user
// chose. The lists live as long as the process, are shared by every plug-in
// instance in it, and only grow. [any thread]
class RememberedFolders {
public:
    explicit RememberedFolders(std::size_t capacity) : capacity_(capacity) {}

    // Adds (instrument, folder), a '/' appended to the folder when missing,
    // unless that pair is there already (both compared exactly) or the list
    // is full. True when it was added.
    bool remember(const std::string& instrumentPath, std::string folder);
    // In the order they were added.
    std::vector<RememberedFolder> all() const;
    std::vector<std::string> of_instrument(const std::string& instrumentPath) const;
    bool empty() const;

private:
    mutable std::mutex lock_;
    std::size_t capacity_;
    std::vector<RememberedFolder> folders_;
};

// The process-wide list of `kind`: room for 2048 pairs for Kontakt, 2264 for Halion.
RememberedFolders& remembered_folders(LibraryKind kind);

}  // namespace tk::sample_search
