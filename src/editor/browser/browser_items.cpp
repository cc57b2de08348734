/*
 * Builds and edits the browser's flat list of tree lines, using four-character tags to mark each
 * line as a folder, a file or a preset. kFileTypes maps each extension to its tags, filter flag
 * and display group. scan_folder lists one folder's lines, and the expand, collapse and toggle
 * functions insert or erase the lines that sit below a line. An open line's children are the
 * following lines with a greater Level, so parent_line and item_path rebuild the tree by reading
 * Levels upward. A tag's first three characters pick its FileType row, and the fourth tells
 * closed, open or preset apart.
 */
#include "editor/browser/browser_items.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "loading/collections/collection.h"
#include "loading/instrument_loader.h"
#include "loading/native/native_bank_format.h"
#include "platform/files/byte_source.h"
#include "platform/files/path_lookup.h"

namespace tk::editor {

namespace {

namespace fs = std::filesystem;

// One row per extension; several extensions can share one tag set, and lookups by tag return the
// first matching row.
struct FileType {
    const char* Extension;
    const char* Tag;
    const char* OpenTag;    // empty: the type never opens
    const char* PresetTag;  // for the lines of its presets
    int Filter;
    int Group;  // display order; folders are group 0
};

// Compressed samples show under the wave filter, SoundFont 3 under SoundFont.
constexpr auto kFileTypes = std::to_array<FileType>({
    {".col", "COL ", "COLO", "COLP", kFilterCollection, 1},
    {".bank", "BANK", "BANO", "BANP", kFilterBank, 2},
    {".sf2", "SF2 ", "SF2O", "SF2P", kFilterSf2, 3},
    {".sf3", "SF2 ", "SF2O", "SF2P", kFilterSf2, 3},
    {".gig", "GIG ", "GIGO", "GIGP", kFilterGig, 4},
    {".sfz", "SFZ ", "", "", kFilterSfz, 5},
    {".exb", "EXB ", "EXBO", "EXBP", kFilterExb, 6},
    {".fxp", "HAL ", "", "", kFilterHalion, 7},
    {".fxb", "HAL ", "", "", kFilterHalion, 7},  // a bank, loaded whole: no lister reads its programs
    {".nki", "NKI ", "", "", kFilterKontakt, 8},
    {".nkm", "NKI ", "", "", kFilterKontakt, 8},
    {".wav", "WAV ", "", "", kFilterWav, 9},
    {".aif", "AIF ", "", "", kFilterAiff, 10},
    {".aiff", "AIF ", "", "", kFilterAiff, 10},
    {".flac", "WAV ", "", "", kFilterWav, 9},
    {".ogg", "WAV ", "", "", kFilterWav, 9},
    {".oga", "WAV ", "", "", kFilterWav, 9},
    {".opus", "WAV ", "", "", kFilterWav, 9},
});

// Exact match against a lower-cased extension such as ".sf2"; an unknown extension gives nullptr,
// so the file is not listed.
const FileType* type_of_extension(const std::string& extension)
{
    for (const FileType& type : kFileTypes)
        if (extension == type.Extension) return &type;
    return nullptr;
}

// Tags compare on their first three characters: "SF2 ", "SF2O" and "SF2P" are one type.
const FileType* type_of_tag(const std::string& tag)
{
    // Returns the first row whose tag matches, so ".sf3" lines resolve to the ".sf2" row and
    // ".fxb" lines to the ".fxp" row; folder tags ("DIR…") give nullptr.
    for (const FileType& type : kFileTypes)
        if (tag.compare(0, 3, type.Tag, 3) == 0) return &type;
    return nullptr;
}

// A null Extensions array means every filter is on; otherwise the flag at `index` decides.
bool filter_on(const BrowserFilter& filter, int index) { return !filter.Extensions || filter.Extensions[index] != 0; }

// Applies the same extension-and-filter test that scan_folder uses for files, so
// folder_has_content counts exactly what an expansion would show.
bool listed_file(const BrowserFilter& filter, const std::string& name)
{
    const FileType* type = type_of_extension(platform::lower_extension(name));
    return type && filter_on(filter, type->Filter);
}

bool same_ignoring_case(const std::string& a, const char* b) { return platform::same_name_ignoring_case(a, b); }

// Cache folders are always hidden. Sample pool folders are hidden only while the sample-folder
// filter is off, and dot-named folders only while ShowHidden is false.
bool listed_folder(const BrowserFilter& filter, const std::string& name)
{
    if (!filter_on(filter, kFilterFolders) || same_ignoring_case(name, "giga_cache") ||
        same_ignoring_case(name, "decoded_cache"))
        return false;
    if (!filter_on(filter, kFilterSampleFolders))
        for (const char* pool : {"samples", "waves", "samplepool"})
            if (same_ignoring_case(name, pool)) return false;
    // Linux marks no folder as a system folder; hidden ones are those whose name starts with a dot.
    return filter.ShowHidden || name.empty() || name[0] != '.';
}

// "." and ".." count as two, so a folder showing nothing counts exactly 2.
bool folder_has_content(const fs::path& folder, const BrowserFilter& filter)
{
    // Starts at 2 and the loop stops as soon as one subfolder or listed file raises it to 3. A
    // folder holding only unlisted files, such as text files, stays at 2 and is tagged "DIRE".
    int count = 2;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end && count <= 2; it.increment(error)) {
        std::string name = it->path().filename().string();
        // Any subfolder counts, even one that listed_folder would hide, so "DIR " can lead to an
        // expansion that shows nothing.
        if (it->is_directory(error) || listed_file(filter, name)) ++count;
    }
    return count > 2;
}

// Unreadable or missing files count as 0 bytes, so sizes never fail a scan.
std::uint64_t size_or_zero(const fs::path& path)
{
    std::error_code error;
    auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

// A native bank shows with its sample files: "<base>.smpl", then "<base>01.smpl" onwards.
std::uint64_t bank_size(const fs::path& bank)
{
    // Part 0 is added even when it is missing, as 0 bytes. Numbered parts are summed from 1 up to
    // the first missing one, with 999 as the limit.
    std::uint64_t total = size_or_zero(bank);
    std::string base = (bank.parent_path() / bank.stem()).string();
    total += size_or_zero(native::sample_file_path(base, 0));
    for (int n = 1; n <= 999; ++n) {
        std::error_code error;
        fs::path part = native::sample_file_path(base, n);
        if (!fs::exists(part, error)) break;
        total += size_or_zero(part);
    }
    return total;
}

// Letters compare as upper case; a name that is the start of another sorts first.
bool name_before(const std::string& a, const std::string& b)
{
    // Compares only up to the shorter length. ASCII letters fold to upper case and other bytes
    // compare as unsigned, so "_x" sorts after "Ax" because '_' (95) is above 'A' (65).
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        char x = fold(a[i]);
        char y = fold(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    // When the folded prefixes are equal, the shorter name wins; equal lengths fall back to a
    // plain byte compare, so "Ab" sorts before "ab" and the order stays strict.
    return a.size() < b.size() || (a.size() == b.size() && a < b);
}

// Group is kept beside the item only for sorting and is dropped when the items are returned.
struct ScannedEntry {
    int Group = 0;
    BrowserItem Item;
};

// Collections use their own lister; other files are opened and their format detected. Each entry's
// Name is replaced by its display text, which becomes the preset line's name.
PresetList display_presets(const std::string& path, const FileType& type)
{
    if (std::string(type.Extension) == ".col") return list_collection(path, true);
    auto file = platform::FileSource::open(path);
    if (!file) return {};
    PresetList presets = list_presets(*file, detect_format(*file, path), true);
    for (PresetListEntry& entry : presets) entry.Name = preset_display_text(entry);
    return presets;
}

// A file with fewer than two presets is left closed and false is returned. Each preset becomes a
// line one level deeper, and its Value holds the preset index that cursor_source later passes to
// the loader.
bool expand_file(BrowserItems& items, int line, const std::string& path, const FileType& type)
{
    PresetList presets = display_presets(path, type);
    if (presets.size() < 2) return false;
    BrowserItems added;
    for (const PresetListEntry& entry : presets)
        added.push_back({type.PresetTag, items[line].Level + 1, static_cast<std::uint64_t>(entry.Index), entry.Name});
    items.insert(items.begin() + line + 1, added.begin(), added.end());
    // Indexed again rather than held by reference, because the insert above may reallocate the
    // vector.
    items[line].Tag = type.OpenTag;
    return true;
}

// Every public entry point checks the line first, so -1 and out-of-range lines do nothing.
bool valid_line(const BrowserItems& items, int line) { return line >= 0 && line < static_cast<int>(items.size()); }

}  // namespace

bool is_folder(const BrowserItem& item) { return item.Tag.compare(0, 3, "DIR") == 0; }

bool is_open(const BrowserItem& item)
{
    // "DIRO" is an opened "DIR " folder and "DIRF" an opened "DIRE" folder; files are open only
    // when they carry their row's OpenTag.
    if (item.Tag == "DIRO" || item.Tag == "DIRF") return true;
    const FileType* type = type_of_tag(item.Tag);
    return type && item.Tag == type->OpenTag;
}

bool is_preset(const BrowserItem& item)
{
    const FileType* type = type_of_tag(item.Tag);
    return type && item.Tag == type->PresetTag;
}

bool is_sample_file(const BrowserItem& item) { return item.Tag == "WAV " || item.Tag == "AIF "; }

// An open file counts only with openToo, which lets a click or a drag load it while arrow stepping
// skips it.
bool is_loadable(const BrowserItem& item, bool openToo)
{
    const FileType* type = type_of_tag(item.Tag);
    if (!type) return false;
    return item.Tag == type->Tag || item.Tag == type->PresetTag || (openToo && item.Tag == type->OpenTag);
}

BrowserItems scan_folder(const std::string& folder, int level, const BrowserFilter& filter)
{
    std::vector<ScannedEntry> entries;
    std::error_code error;
    // A directory iteration error ends the loop quietly, returning whatever was read so far.
    for (fs::directory_iterator it(fs::path(folder), error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            if (!listed_folder(filter, name)) continue;
            const char* tag = folder_has_content(it->path(), filter) ? "DIR " : "DIRE";
            entries.push_back({0, {tag, level, 0, name}});
            continue;
        }
        const FileType* type = type_of_extension(platform::lower_extension(name));
        if (!type || !filter_on(filter, type->Filter)) continue;
        // Bank sizes include their sample parts. Any other file whose size cannot be read gets 0
        // through typeError.
        std::uint64_t size = type->Filter == kFilterBank ? bank_size(it->path()) : it->file_size(typeError);
        entries.push_back({type->Group, {type->Tag, level, typeError ? 0 : size, name}});
    }
    // Folders (group 0) come first, then the file groups in table order, each sorted by
    // name_before.
    std::sort(entries.begin(), entries.end(), [](const ScannedEntry& a, const ScannedEntry& b) {
        return a.Group != b.Group ? a.Group < b.Group : name_before(a.Item.Name, b.Item.Name);
    });
    BrowserItems items;
    items.reserve(entries.size());
    for (ScannedEntry& entry : entries) items.push_back(std::move(entry.Item));
    return items;
}

bool expand_item(BrowserItems& items, int line, const std::string& root, const BrowserFilter& filter)
{
    // Open lines and bad lines are refused here, so collapse is done only through collapse_item.
    if (!valid_line(items, line) || is_open(items[line])) return false;
    BrowserItem& item = items[line];
    // A "DIRE" folder is scanned too, because the filter may have changed since it was tagged. If
    // the scan finds nothing, the tag stays as it was and false is returned.
    if (item.Tag == "DIR " || item.Tag == "DIRE") {
        BrowserItems content = scan_folder(item_path(items, root, line), item.Level + 1, filter);
        if (content.empty()) return false;
        // The tag is changed before the insert, while `item` still points at valid storage; the
        // open tag records which closed tag to restore on collapse.
        item.Tag = item.Tag == "DIR " ? "DIRO" : "DIRF";
        items.insert(items.begin() + line + 1, content.begin(), content.end());
        return true;
    }
    const FileType* type = type_of_tag(item.Tag);
    // Only a closed file whose type has an OpenTag can expand, so sample, SFZ, HALion and Kontakt
    // files never do.
    if (!type || item.Tag != type->Tag || !*type->OpenTag) return false;
    return expand_file(items, line, item_path(items, root, line), *type);
}

bool collapse_item(BrowserItems& items, int line)
{
    if (!valid_line(items, line) || !is_open(items[line])) return false;
    BrowserItem& item = items[line];
    auto first = items.begin() + line + 1;
    // The children run until the first line at the same or a lower level, which covers nested open
    // folders under this one as well.
    auto last = std::find_if(first, items.end(), [&](const BrowserItem& i) { return i.Level <= item.Level; });
    // Erasing after `line` leaves `item` valid, so its tag can still be changed below.
    items.erase(first, last);
    if (item.Tag == "DIRO")
        item.Tag = "DIR ";
    else if (item.Tag == "DIRF")
        item.Tag = "DIRE";
    else
        item.Tag = type_of_tag(item.Tag)->Tag;
    return true;
}

bool toggle_item(BrowserItems& items, int line, const std::string& root, const BrowserFilter& filter)
{
    if (!valid_line(items, line)) return false;
    return is_open(items[line]) ? collapse_item(items, line) : expand_item(items, line, root, filter);
}

int parent_line(const BrowserItems& items, int line)
{
    if (!valid_line(items, line)) return -1;
    // Walks upward to the first line one level lower. A level-1 line looks for level 0, which
    // never exists, so it gives -1.
    for (int i = line - 1; i >= 0; --i)
        if (items[i].Level == items[line].Level - 1) return i;
    return -1;
}

std::string item_path(const BrowserItems& items, const std::string& root, int line)
{
    if (!valid_line(items, line)) return {};
    // A preset line names a preset, not a file, so its path is its file's path.
    if (is_preset(items[line])) line = parent_line(items, line);
    if (line < 0) return {};
    std::string path = items[line].Name;
    // Prepends each ancestor's name. With root "/r/", folder "A" at level 1 and "b.sf2" at level
    // 2, the file line gives "/r/A/b.sf2".
    for (int up = parent_line(items, line); up >= 0; up = parent_line(items, up)) path = items[up].Name + "/" + path;
    return root + path;
}

std::string item_list_text(const BrowserItems& items)
{
    std::string text;
    for (const BrowserItem& item : items) {
        char head[32];
        // Value is capped at 0xFFFFFFFF so it always fits the eight hex digits; the trailing four
        // digits are always zero.
        auto value = static_cast<unsigned>(std::min<std::uint64_t>(item.Value, 0xFFFFFFFFu));
        std::snprintf(head, sizeof head, "%s%02i%08x%04x", item.Tag.c_str(), item.Level, value, 0u);
        text += head + item.Name + "\r\n";
    }
    return text;
}

std::string size_text(std::uint64_t bytes)
{
    char text[32];
    if (bytes < 1024) {
        // The cast is safe here because bytes is below 1024.
        std::snprintf(text, sizeof text, "%i bytes", static_cast<int>(bytes));
        return text;
    }
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
    // Sizes that round to 0.0 show as "0.1 MB": 1024 bytes is 0.00098 MB, printed "0.0", so "0.1
    // MB" is returned.
    if (std::string(text).starts_with("0.0")) return "0.1 MB";
    return text;
}

}  // namespace tk::editor
