/*
 * Free functions that keep the file browser's tree, cursor and scroll position consistent. Keys,
 * letter search and the wheel go through move_cursor and scroll_by, which keep FirstVisible inside
 * the list. The root folder lives in the settings, so rescans and the per-part memories read or
 * write it there. Each of 16 part slots can hold the tree and view as they were, and get them back
 * later.
 */
#include "editor/browser/browser_view.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "loading/collections/collection.h"
#include "persistence/settings_file.h"
#include "platform/ui/window.h"

namespace tk::editor {

BrowserFilter browser_filter(const EditorSettings& settings)
{
    return {settings.BrowserExtFilter, settings.ShowHiddenDirs != 0, settings.ShowSystemDirs != 0};
}

void rescan_root(BrowserView& view, const EditorSettings& settings)
{
    // An empty root leaves the list empty. Either way the cursor and both scroll positions start
    // over, since the old lines are gone.
    view.Items.clear();
    if (!settings.BrowserRootDir.empty())
        view.Items = scan_folder(settings.BrowserRootDir, 1, browser_filter(settings));
    view.Cursor = -1;
    view.FirstVisible = 0;
    view.HScroll = 0;
}

void set_root(BrowserView& view, EditorSettings& settings, const std::string& folder)
{
    std::string root = folder;
    // An empty folder stays empty, so the rescan shows nothing. Any other folder gains one
    // trailing '/', so 'music' and 'music/' store the same root.
    if (!root.empty() && root.back() != '/') root += '/';
    settings.BrowserRootDir = root;
    rescan_root(view, settings);
}

void scroll_by(BrowserView& view, int lines)
{
    // The upper bound is the last line, not the last full page, so the list scrolls until a single
    // line shows. On an empty list both bounds are 0.
    view.FirstVisible = std::clamp(view.FirstVisible + lines, 0, std::max(view.line_count() - 1, 0));
}

void move_cursor(BrowserView& view, int line)
{
    if (view.Items.empty()) return;
    view.Cursor = std::clamp(line, 0, view.line_count() - 1);
    int rows = std::max(view.VisibleRows, 1);
    if (view.Cursor >= view.FirstVisible && view.Cursor < view.FirstVisible + rows) return;
    // Worked case with 10 rows and FirstVisible 20: a cursor at 19 gives min(15, 19) = 15, and a
    // cursor at 30 gives max(25, 21) = 25.
    int half = std::max(rows / 2, 1);
    if (view.Cursor < view.FirstVisible)
        view.FirstVisible = std::min(view.FirstVisible - half, view.Cursor);
    else
        view.FirstVisible = std::max(view.FirstVisible + half, view.Cursor - rows + 1);
    // Half a page can pass either end of the list; scrolling by zero clamps it back.
    scroll_by(view, 0);
}

BrowserKeyResult browser_key(BrowserView& view, int key, const EditorSettings& settings)
{
    namespace vk = ui::vk;
    int rows = std::max(view.VisibleRows, 1);
    int last = view.line_count() - 1;
    switch (key) {
    case vk::Return:
        return BrowserKeyResult::Load;
    case vk::Tab:
        return BrowserKeyResult::FocusToParts;
    case vk::Prior:
    case vk::Next: {
        // Page keys move the view and the cursor by the same amount, so the cursor keeps its
        // screen row unless a clamp stops one of them.
        int step = key == vk::Prior ? -rows : rows;
        scroll_by(view, step);
        view.Cursor = std::clamp(view.Cursor + step, 0, std::max(last, 0));
        break;
    }
    case vk::Home:
        // Home also runs on an empty list; the check after the switch puts the cursor back to -1
        // there.
        view.Cursor = view.FirstVisible = 0;
        break;
    case vk::End:
        move_cursor(view, last);
        break;
    case vk::Up:
    case vk::Subtract:
        move_cursor(view, view.Cursor - 1);
        break;
    case vk::Down:
    case vk::Add:
        move_cursor(view, view.Cursor + 1);
        break;
    case vk::Right:
        expand_item(view.Items, view.Cursor, settings.BrowserRootDir, browser_filter(settings));
        break;
    case vk::Left:
        // Left first folds an open item; only when nothing folds does the cursor climb to the
        // parent line.
        if (!collapse_item(view.Items, view.Cursor)) {
            int parent = parent_line(view.Items, view.Cursor);
            if (parent >= 0) move_cursor(view, parent);
        }
        break;
    default:
        // Typing a letter or digit jumps to the next line starting with it.
        if (!std::isalnum(key) || key > 'Z' || !find_by_letter(view, static_cast<char>(key)))
            return BrowserKeyResult::Unused;
        break;
    }
    if (view.Items.empty()) view.Cursor = -1;
    return BrowserKeyResult::Moved;
}

int wheel_lines(int speed, int visibleRows)
{
    constexpr int kSystemWheelLines = 3;
    // Speeds 1 to 4 are multiples of three lines, so speed 2 scrolls 6. Speeds 5, 10, 15 and 20
    // are line counts. Speed 100 is a page and 101 half a page, at least one line each.
    if (speed >= 1 && speed <= 4) return speed * kSystemWheelLines;
    if (speed == 5 || speed == 10 || speed == 15 || speed == 20) return speed;
    if (speed == 100) return std::max(visibleRows, 1);
    if (speed == 101) return std::max(visibleRows / 2, 1);
    // Never chosen (a fresh start), or not one of the menu's: what lists elsewhere do.
    return kSystemWheelLines;
}

std::string start_root(const EditorSettings& settings)
{
    if (!settings.BrowserRootDir.empty()) return settings.BrowserRootDir;
    // The error_code overload keeps an unreadable folder from throwing; such a folder just fails
    // the test.
    std::error_code error;
    if (!settings.LastInstrumentDir.empty() && std::filesystem::is_directory(settings.LastInstrumentDir, error))
        return settings.LastInstrumentDir;
    const char* home = std::getenv("HOME");
    return home && *home ? home : "";
}

bool find_by_letter(BrowserView& view, char letter)
{
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    const int count = view.line_count();
    for (int step = 1; step <= count; ++step) {
        // The search starts on the line after the cursor and wraps: with 5 lines and the cursor on
        // 3 it tries 4, 0, 1, 2, then 3. A cursor of -1 starts at 0, and with no lines the loop
        // never runs.
        const int line = (std::max(view.Cursor, -1) + step + count) % count;
        const std::string& name = view.Items[static_cast<std::size_t>(line)].Name;
        if (!name.empty() && lower(name[0]) == lower(letter)) {
            move_cursor(view, line);
            return true;
        }
    }
    return false;
}

void store_memory(BrowserView& view, int part, const std::string& root)
{
    // Part numbers outside the 16 slots are ignored.
    if (part < 0 || part >= 16) return;
    view.Memory[static_cast<std::size_t>(part)] = {true,        root,        view.Items, view.FirstVisible,
                                                   view.Cursor, view.HScroll};
}

bool restore_memory(BrowserView& view, int part, EditorSettings& settings)
{
    if (part < 0 || part >= 16) return false;
    const BrowserMemory& memory = view.Memory[static_cast<std::size_t>(part)];
    if (!memory.Stored) return false;
    // The stored root replaces the setting without a rescan; the remembered lines come back as
    // stored.
    settings.BrowserRootDir = memory.Root;
    view.Items = memory.Items;
    view.FirstVisible = memory.FirstVisible;
    view.Cursor = memory.Cursor;
    view.HScroll = memory.HScroll;
    return true;
}

std::string browser_status_text(const BrowserView& view, const std::string& root)
{
    // No cursor, or a cursor past the list, gives an empty status text.
    if (view.Cursor < 0 || view.Cursor >= view.line_count()) return {};
    const BrowserItem& item = view.Items[static_cast<std::size_t>(view.Cursor)];
    std::string path = item_path(view.Items, root, view.Cursor);
    if (is_folder(item)) return "DIR  " + path;
    if (!is_preset(item)) return is_loadable(item, true) ? "FILE  " + path : std::string();
    if (item.Tag == "COLP") path = collection_entry_path(path, static_cast<int>(item.Value));
    return "PRESET  " + path + "/" + item.Name;
}

}  // namespace tk::editor
