/*
 * Runs the browser's item functions over the fixture library: scan_folder's order, tags and sizes,
 * size_text, the filters and the hidden-folder option, preset order, expanding and collapsing,
 * paths, parents and status texts, keys, wheel speed, the start root, letter jumps and per-part
 * memory. Listings are compared through Line, which keeps only tag, level and name, and through
 * item_list_text for whole-list snapshots. Line numbers are always looked up by name with
 * line_named, because each expansion shifts the lines below it.
 */
#include "editor/browser/browser_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/browser/browser_fixture.h"
#include "editor/browser/browser_view.h"
#include "loading/sf2/sf2_fixture_writer.h"
#include "persistence/settings_file.h"
#include "platform/ui/window.h"

namespace tk::editor {
namespace {

// The defaulted == lets whole vectors of lines be compared in a single EXPECT_EQ.
struct Line {
    std::string Tag;
    int Level;
    std::string Name;
    bool operator==(const Line&) const = default;
};

std::vector<Line> lines_of(const BrowserItems& items)
{
    std::vector<Line> lines;
    for (const BrowserItem& item : items) lines.push_back({item.Tag, item.Level, item.Name});
    return lines;
}

// Gives the first line with that name, or -1; the fixture's names are unique at each level.
int line_named(const BrowserItems& items, const std::string& name)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].Name == name) return static_cast<int>(i);
    return -1;
}

bool has_name(const BrowserItems& items, const std::string& name) { return line_named(items, name) >= 0; }

class BrowserItemsTest : public testing::Test {
protected:
    // Scans the root at level 1 with the filters of default settings.
    BrowserItems scan() const { return scan_folder(library.root(), 1, browser_filter(settings)); }

    test::BrowserLibrary library;
    EditorSettings settings;
};

TEST_F(BrowserItemsTest, RootListsSupportedTypesGroupedAndSorted)
{
    // Folders come first, then the file types in this group order; within a type, "broken.sf2"
    // precedes "My Piano.sf2", so names compare without regard to case. The fixture's hidden and
    // cache folders, the sample files, and readme.txt are absent.
    const std::vector<Line> expected{
        {"DIRE", 1, "Empty"},        {"DIR ", 1, "Samples"},
        {"DIR ", 1, "Strings"},      {"COL ", 1, "set.col"},
        {"BANK", 1, "kit.bank"},     {"SF2 ", 1, "broken.sf2"},
        {"SF2 ", 1, "My Piano.sf2"}, {"SF2 ", 1, "\xC3\x9Cnicode Bass.sf2"},
        {"SFZ ", 1, "pad.sfz"},      {"EXB ", 1, "lead.exb"},
        {"HAL ", 1, "prog.fxp"},     {"NKI ", 1, "inst.nki"},
        {"WAV ", 1, ".hidden.wav"},  {"WAV ", 1, "tiny.wav"},
        {"AIF ", 1, "loop.aif"},     {"AIF ", 1, "loop2.aiff"},
    };
    BrowserItems items = scan();
    EXPECT_EQ(lines_of(items), expected);
    EXPECT_EQ(items[line_named(items, "tiny.wav")].Value, 10u);
    // A bank's size is its own 1000 bytes plus 2 MiB and 1 MiB from its two sample files.
    EXPECT_EQ(items[line_named(items, "kit.bank")].Value, 1000u + 3u * 1048576u);  // with both sample files
    EXPECT_EQ(items[line_named(items, "Strings")].Value, 0u);
    // Each snapshot line puts the tag, level and fixed-width fields before the name and ends in CR
    // LF.
    EXPECT_EQ(item_list_text({items[0], items[13]}), "DIRE01000000000000Empty\r\nWAV 010000000a0000tiny.wav\r\n");
}

TEST_F(BrowserItemsTest, SizesAsShown)
{
    // Under 1024 bytes the size shows in bytes; from 1024 up it shows in MB with one decimal and
    // never below 0.1, so 40000 bytes (0.038 MB) shows as "0.1 MB" and 157286400 = 150 × 1048576
    // shows as "150.0 MB".
    const std::pair<std::uint64_t, const char*> cases[] = {
        {10, "10 bytes"},  {1023, "1023 bytes"},           {1024, "0.1 MB"},
        {40000, "0.1 MB"}, {1000 + 3 * 1048576, "3.0 MB"}, {157286400, "150.0 MB"},
    };
    for (auto [bytes, text] : cases) EXPECT_EQ(size_text(bytes), text) << bytes;
}

TEST_F(BrowserItemsTest, FiltersAndViewOptionsDecideWhatIsListed)
{
    struct Case {
        int Filter;  // turned off; -1 for none
        bool ShowHidden;
        std::vector<std::string> Gone;
        std::vector<std::string> Present;
    };
    // Each case turns off one filter; the sample-folder filter hides Samples, which holds only WAV
    // files, but keeps Strings and Empty, and defaults hide the hidden folder, giga_cache and text
    // files.
    const Case cases[] = {
        {kFilterWav, false, {"tiny.wav", ".hidden.wav"}, {"loop.aif", "Strings"}},
        {kFilterAiff, false, {"loop.aif", "loop2.aiff"}, {"tiny.wav"}},
        {kFilterSf2, false, {"My Piano.sf2", "broken.sf2"}, {"set.col"}},
        {kFilterFolders, false, {"Empty", "Samples", "Strings"}, {"kit.bank"}},
        {kFilterSampleFolders, false, {"Samples"}, {"Strings", "Empty"}},
        {kFilterCollection, false, {"set.col"}, {"kit.bank"}},
        {-1, true, {}, {".hidden", "Strings"}},
        {-1, false, {".hidden", "giga_cache", "readme.txt"}, {"Samples"}},
    };
    for (const Case& c : cases) {
        EditorSettings s;
        if (c.Filter >= 0) s.BrowserExtFilter[c.Filter] = 0;
        s.ShowHiddenDirs = c.ShowHidden;
        BrowserItems items = scan_folder(library.root(), 1, browser_filter(s));
        for (const std::string& name : c.Gone) EXPECT_FALSE(has_name(items, name)) << c.Filter << " " << name;
        for (const std::string& name : c.Present) EXPECT_TRUE(has_name(items, name)) << c.Filter << " " << name;
    }
    // A folder whose only files are filtered out shows as empty.
    settings.BrowserExtFilter[kFilterWav] = 0;
    BrowserItems items = scan();
    EXPECT_EQ(items[line_named(items, "Samples")].Tag, "DIRE");
}

// A font keeps its presets in any order; the browser lists them by bank and program,
// each still naming its position in the file.
TEST_F(BrowserItemsTest, PresetsAreListedByBankAndProgram)
{
    // The file holds Kit, Lead and Piano in that order; the list orders them by bank then program,
    // and shows program + 1, so Lead at program 5 reads "000:006".
    test::sf2w::Font font = test::sf2w::one_zone_font();  // "Lead", program 5
    font.Presets.insert(font.Presets.begin(), {"Kit", 0, 128, {{test::sf2w::instrument(0)}}});
    font.Presets.push_back({"Piano", 0, 0, {{test::sf2w::instrument(0)}}});
    test::write_file(library.root() + "Unsorted.sf2", font.bytes());
    BrowserItems items = scan();
    const int line = line_named(items, "Unsorted.sf2");
    ASSERT_TRUE(expand_item(items, line, library.root(), browser_filter(settings)));
    EXPECT_EQ(lines_of({items.begin() + line + 1, items.begin() + line + 4}),
              (std::vector<Line>{{"SF2P", 2, "000:001  Piano"}, {"SF2P", 2, "000:006  Lead"},
                                 {"SF2P", 2, "128:001  Kit"}}));
    // Value is the position in the file: Piano 2, Lead 1, Kit 0.
    for (int i : {0, 1, 2}) EXPECT_EQ(items[static_cast<std::size_t>(line + 1 + i)].Value, static_cast<std::uint64_t>(2 - i));
}

TEST_F(BrowserItemsTest, ExpandingAndCollapsingRoundTrips)
{
    BrowserFilter filter = browser_filter(settings);
    const std::string root = library.root();
    BrowserItems items = scan();
    // The snapshot is compared at the end, once every expansion is closed again.
    const std::string before = item_list_text(items);

    int strings = line_named(items, "Strings");
    ASSERT_TRUE(expand_item(items, strings, root, filter));
    // An opened folder's tag changes to "DIRO", and its children are inserted right below it, one
    // level deeper.
    EXPECT_EQ(items[strings].Tag, "DIRO");
    EXPECT_EQ(lines_of({items.begin() + strings + 1, items.begin() + strings + 3}),
              (std::vector<Line>{{"DIR ", 2, "inner"}, {"WAV ", 2, "Violin.wav"}}));
    // inner sits right under Strings; its children go in at strings + 2 and push Violin.wav down.
    ASSERT_TRUE(expand_item(items, strings + 1, root, filter));
    EXPECT_EQ(lines_of({items.begin() + strings + 2, items.begin() + strings + 4}),
              (std::vector<Line>{{"SFZ ", 3, "deep.sfz"}, {"WAV ", 3, "tone.wav"}}));

    int piano = line_named(items, "My Piano.sf2");
    ASSERT_TRUE(expand_item(items, piano, root, filter));
    EXPECT_EQ(items[piano].Tag, "SF2O");
    EXPECT_EQ(lines_of({items.begin() + piano + 1, items.begin() + piano + 3}),
              (std::vector<Line>{{"SF2P", 2, "000:006  Lead"}, {"SF2P", 2, "000:007  Pad"}}));
    // Pad comes after Lead in the file, at position 1.
    EXPECT_EQ(items[piano + 2].Value, 1u);  // the preset's position in its file

    int set = line_named(items, "set.col");
    ASSERT_TRUE(expand_item(items, set, root, filter));
    EXPECT_EQ(items[set].Tag, "COLO");
    EXPECT_EQ(items[set + 1].Tag, "COLP");

    // Nothing to open: an empty folder, a font of one preset, a file its lister refuses,
    // types that never open, preset lines.
    for (const char* name : {"Empty", "\xC3\x9Cnicode Bass.sf2", "broken.sf2", "lead.exb", "pad.sfz", "tiny.wav"})
        EXPECT_FALSE(expand_item(items, line_named(items, name), root, filter)) << name;
    // A preset line does not toggle.
    EXPECT_FALSE(toggle_item(items, piano + 1, root, filter));

    // Collapsing a folder takes its expanded sub-folder along.
    ASSERT_TRUE(collapse_item(items, line_named(items, "Strings")));
    // Toggling an open item closes it again.
    ASSERT_TRUE(toggle_item(items, line_named(items, "My Piano.sf2"), root, filter));
    ASSERT_TRUE(toggle_item(items, line_named(items, "set.col"), root, filter));
    EXPECT_EQ(item_list_text(items), before);
}

TEST_F(BrowserItemsTest, PathsParentsAndStatusTexts)
{
    BrowserFilter filter = browser_filter(settings);
    const std::string root = library.root();
    BrowserView view;
    view.Items = scan();
    // Every expansion shifts the lines under it, so each index is looked up after the expansions
    // above it.
    expand_item(view.Items, line_named(view.Items, "Strings"), root, filter);
    int inner = line_named(view.Items, "inner");
    expand_item(view.Items, inner, root, filter);
    expand_item(view.Items, line_named(view.Items, "set.col"), root, filter);
    int set = line_named(view.Items, "set.col");
    expand_item(view.Items, line_named(view.Items, "My Piano.sf2"), root, filter);
    int piano = line_named(view.Items, "My Piano.sf2");

    int deep = line_named(view.Items, "deep.sfz");
    // The path joins the names up the parent chain under the root.
    EXPECT_EQ(item_path(view.Items, root, deep), root + "Strings/inner/deep.sfz");
    EXPECT_EQ(parent_line(view.Items, deep), inner);
    EXPECT_EQ(parent_line(view.Items, inner), line_named(view.Items, "Strings"));
    // A top-level line has no parent.
    EXPECT_EQ(parent_line(view.Items, 0), -1);
    // A preset line's path is its file's path.
    EXPECT_EQ(item_path(view.Items, root, piano + 2), root + "My Piano.sf2");

    // The status text is a kind prefix and two spaces, then the path; a collection entry names the
    // file and preset it points to, and no cursor (-1) gives an empty text.
    const std::pair<int, std::string> status[] = {
        {deep, "FILE  " + root + "Strings/inner/deep.sfz"},
        {inner, "DIR  " + root + "Strings/inner"},
        {piano, "FILE  " + root + "My Piano.sf2"},
        {piano + 2, "PRESET  " + root + "My Piano.sf2/000:007  Pad"},
        {set + 1, "PRESET  " + root + "My Piano.sf2/000:001  Lead"},  // the file the entry names
        {-1, ""},
    };
    for (const auto& [line, text] : status) {
        view.Cursor = line;
        EXPECT_EQ(browser_status_text(view, root), text) << line;
    }
}

TEST_F(BrowserItemsTest, KeysMoveTheCursorAndOpenItems)
{
    settings.BrowserRootDir = library.root();
    BrowserView view;
    rescan_root(view, settings);
    // With four visible rows, cursor moves past the edge scroll the view.
    view.VisibleRows = 4;
    namespace vk = ui::vk;
    struct Step {
        int Key;
        int Cursor;
        int FirstVisible;
    };
    const Step steps[] = {
        {vk::Down, 0, 0}, {vk::Down, 1, 0},     {vk::Add, 2, 0},    {vk::Down, 3, 0},
        {vk::Down, 4, 2}, {vk::End, 15, 12},    {vk::Prior, 11, 8}, {vk::Home, 0, 0},
        {vk::Next, 4, 4}, {vk::Subtract, 3, 2}, {vk::Up, 2, 2},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(browser_key(view, s.Key, settings), BrowserKeyResult::Moved);
        EXPECT_EQ(view.Cursor, s.Cursor) << s.Key;
        EXPECT_EQ(view.FirstVisible, s.FirstVisible) << s.Key;
    }
    ASSERT_EQ(view.Items[2].Name, "Strings");
    // Right opens the folder under the cursor.
    browser_key(view, vk::Right, settings);
    EXPECT_EQ(view.Items[2].Tag, "DIRO");
    browser_key(view, vk::Down, settings);
    browser_key(view, vk::Left, settings);  // not open: to its parent
    EXPECT_EQ(view.Cursor, 2);
    browser_key(view, vk::Left, settings);  // open: collapses
    EXPECT_EQ(view.Items[2].Tag, "DIR ");
    // Return asks for a load, Tab hands focus to the parts, and keys with no meaning are reported
    // as Unused.
    EXPECT_EQ(browser_key(view, vk::Return, settings), BrowserKeyResult::Load);
    EXPECT_EQ(browser_key(view, vk::Tab, settings), BrowserKeyResult::FocusToParts);
    EXPECT_EQ(browser_key(view, 'Q', settings), BrowserKeyResult::Unused);
}

TEST_F(BrowserItemsTest, WheelLinesFollowTheSpeedSetting)
{
    // Each pair is a speed setting and the lines per notch with 30 passed as the second argument,
    // for example 4 gives 12 and 100 gives 30.
    const std::pair<int, int> cases[] = {{1, 3}, {4, 12}, {5, 5}, {20, 20}, {100, 30}, {101, 15}, {0, 3}, {7, 3}};
    for (auto [speed, lines] : cases) EXPECT_EQ(wheel_lines(speed, 30), lines) << speed;
}

TEST_F(BrowserItemsTest, AFreshStartOpensAtTheLastInstrumentFolderElseHome)
{
    const std::string home = (library / "Empty").string();
    // HOME is process-wide and start_root falls back to it, so the old value is kept and set back
    // afterwards.
    const char* before = std::getenv("HOME");
    const std::string kept = before ? before : "";
    ::setenv("HOME", home.c_str(), 1);
    struct Case {
        std::string Root, LastInstrumentDir, Expected;
    };
    // A chosen root wins; without one, the last instrument folder is used if it still exists,
    // otherwise home.
    const Case cases[] = {
        {library.root(), (library / "Strings").string(), library.root()},  // a chosen root stays
        {"", (library / "Strings").string(), (library / "Strings").string()},
        {"", (library / "Gone").string(), home},  // a folder that went away
        {"", "", home},
    };
    for (const Case& c : cases) {
        settings.BrowserRootDir = c.Root;
        settings.LastInstrumentDir = c.LastInstrumentDir;
        EXPECT_EQ(start_root(settings), c.Expected) << c.LastInstrumentDir;
    }
    ::setenv("HOME", kept.c_str(), 1);
}

TEST_F(BrowserItemsTest, TypedLettersJumpToTheNextLineStartingWithThem)
{
    settings.BrowserRootDir = library.root();
    BrowserView view;
    rescan_root(view, settings);
    view.VisibleRows = 4;
    auto name_at_cursor = [&] { return view.Items[static_cast<std::size_t>(view.Cursor)].Name; };
    std::vector<std::string> names;
    for (const BrowserItem& item : view.Items)
        if (item.Name[0] == 'S' || item.Name[0] == 's') names.push_back(item.Name);
    ASSERT_GE(names.size(), 3u);
    for (const std::string& expected : names) {
        EXPECT_EQ(browser_key(view, 'S', settings), BrowserKeyResult::Moved);
        EXPECT_EQ(name_at_cursor(), expected);
        // The jump must scroll far enough that the line is visible.
        EXPECT_GE(view.Cursor, view.FirstVisible);  // shown
        EXPECT_LT(view.Cursor, view.FirstVisible + view.VisibleRows);
    }
    browser_key(view, 'S', settings);  // round to the first again
    EXPECT_EQ(name_at_cursor(), names.front());
    EXPECT_EQ(browser_key(view, 'Q', settings), BrowserKeyResult::Unused);  // no line starts with it
    EXPECT_EQ(name_at_cursor(), names.front());
}

TEST_F(BrowserItemsTest, EachPartRemembersItsView)
{
    settings.BrowserRootDir = library.root();
    BrowserView view;
    rescan_root(view, settings);
    expand_item(view.Items, 2, settings.BrowserRootDir, browser_filter(settings));
    view.Cursor = 3;
    view.FirstVisible = 1;
    store_memory(view, 2, settings.BrowserRootDir);
    const std::string remembered = item_list_text(view.Items);

    // set_root adds the trailing separator and clears the cursor to -1.
    set_root(view, settings, (library / "Strings").string());
    EXPECT_EQ(settings.BrowserRootDir, (library / "Strings").string() + "/");
    EXPECT_EQ(view.Cursor, -1);
    EXPECT_FALSE(restore_memory(view, 5, settings));  // nothing stored: the view stays

    // Restoring part 2 brings back its root as well as its list, cursor and scroll.
    ASSERT_TRUE(restore_memory(view, 2, settings));
    EXPECT_EQ(settings.BrowserRootDir, library.root());
    EXPECT_EQ(item_list_text(view.Items), remembered);
    EXPECT_EQ(view.Cursor, 3);
    EXPECT_EQ(view.FirstVisible, 1);
}

}  // namespace
}  // namespace tk::editor
