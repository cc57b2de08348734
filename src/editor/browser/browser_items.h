#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tk::editor {

// One line of the browser's tree: a folder, an instrument file or a preset inside one.
struct BrowserItem {
    std::string Tag;          // four characters: "DIR ", "SF2O", "SF2P"...
    int Level = 1;            // items directly in the root have level 1
    std::uint64_t Value = 0;  // file size, or a preset's position in its file
    std::string Name;         // file or folder name, or the preset's display text
};

using BrowserItems = std::vector<BrowserItem>;

// What a scan lists.
struct BrowserFilter {
    const int* Extensions = nullptr;  // the 32 extension filter flags
    bool ShowHidden = false;
    bool ShowSystem = false;
};

// Extension filter numbers.
enum BrowserFilterIndex {
    kFilterBank,
    kFilterSf2,
    kFilterGig,
    kFilterSfz,
    kFilterExb,
    kFilterHalion,
    kFilterKontakt,
    kFilterWav,
    kFilterAiff,
    kFilterFolders,
    kFilterSampleFolders,
    kFilterCollection,
    kUsedFilterCount
};

bool is_folder(const BrowserItem& item);
bool is_open(const BrowserItem& item);
bool is_preset(const BrowserItem& item);
bool is_sample_file(const BrowserItem& item);
// A file or preset that loads into a part; `openToo` counts open multi-preset files.
bool is_loadable(const BrowserItem& item, bool openToo);

// The lines of a folder's content at `level`, in display order: folders first, then the
// file types in their fixed order, each group sorted by name ignoring case.
BrowserItems scan_folder(const std::string& folder, int level, const BrowserFilter& filter);

// A closed folder or multi-preset file opens (its content inserted after it), an open one
// closes. False when nothing changed (an empty folder, a file of one preset).
bool toggle_item(BrowserItems& items, int line, const std::string& root, const BrowserFilter& filter);
bool expand_item(BrowserItems& items, int line, const std::string& root, const BrowserFilter& filter);
bool collapse_item(BrowserItems& items, int line);

// The line's full path from `root` (which ends with a separator); a preset line gives its
// file's path.
std::string item_path(const BrowserItems& items, const std::string& root, int line);
// The nearest line above `line` one level lower; -1 at the top level.
int parent_line(const BrowserItems& items, int line);

// The list as one text, one "%s%02i%08x%04x%s\r\n" line per item.
std::string item_list_text(const BrowserItems& items);
// "%.1f MB" from 1024 bytes on (never "0.0 MB"), "%i bytes" below.
std::string size_text(std::uint64_t bytes);

}  // namespace tk::editor
