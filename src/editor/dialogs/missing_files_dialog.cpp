/*
 * Shows the parts whose files are missing in a modal list and lets the user relocate them one at a
 * time. run_missing_files_dialog loops: show_rows builds and runs a fresh dialog from the current
 * rows. Pressing a row's "..." closes that dialog and returns the row's part. The caller then asks
 * for a replacement file, using a filter from select_filter, and shows the rows returned by the
 * relocate callback next. The loop ends only when a dialog closes without a "..." press, and the
 * answer it left is returned.
 */
#include <filesystem>
#include <optional>
#include <string>

#include "editor/dialogs/dialog_window.h"
#include "editor/dialogs/editor_dialogs.h"
#include "platform/files/path_lookup.h"

namespace tk::editor {

namespace {

// Each part has a fixed slot: part p's row starts at 25 + p * 21, so part 15 starts at 340 and the
// 16 slots end at 361, above the buttons at 371.
constexpr int kRowTop = 25;
constexpr int kRowHeight = 21;

// A cell's text after its leading space.
std::string cell(const std::string& text)
{
    std::string shown(1, ' ');
    shown.append(text);
    return shown;
}

// Builds a file-dialog filter of description|pattern pairs. A listed extension puts its own pair
// first, e.g. "kit.gig" gives "Giga (*.gig)|*.gig|All files (*.*)|*.*". An unlisted or absent
// extension gives only the All files pair.
std::string select_filter(const std::string& path)
{
    struct Type {
        const char* Extension;
        const char* Filter;
    };
    static constexpr Type kTypes[] = {
        {".sf2", "SoundFont (*.sf2)|*.sf2"},
        {".sf3", "SoundFont (*.sf3)|*.sf3"},
        {".flac", "FLAC (*.flac)|*.flac"},
        {".ogg", "Ogg (*.ogg)|*.ogg"},
        {".opus", "Opus (*.opus)|*.opus"},
        {".gig", "Giga (*.gig)|*.gig"},
        {".sfz", "Sfz (*.sfz)|*.sfz"},
        {".wav", "Wave (*.wav)|*.wav"},
        {".aif", "Aiff (*.aif)|*.aif"},
        {".aiff", "Aiff (*.aiff)|*.aiff"},
        {".exb", "EmulatorX (*.exb)|*.exb"},
        {".fxp", "Halion (*.fxp)|*.fxp"},
        {".fxb", "Halion (*.fxb)|*.fxb"},
        {".nki", "Kontakt (*.nki)|*.nki"},
        {".nkm", "Kontakt (*.nkm)|*.nkm"},
        {".bank", "Tonekeeper (*.bank)|*.bank"},
        {".col", "Tonekeeper Collection (*.col)|*.col"},
    };
    std::string extension = platform::lower_extension(path);
    for (const Type& type : kTypes)
        if (extension == type.Extension) return std::string(type.Filter) + "|All files (*.*)|*.*";
    return "All files (*.*)|*.*";
}

// One showing of the list; the part whose "..." was pressed, or nothing when the dialog
// ended with `answer`.
std::optional<int> show_rows(const std::vector<platform::MissingFileRow>& rows, platform::PromptAnswer& answer,
                             const std::function<void()>& idle, unsigned long owner)
{
    DialogWindow dialog("Tonekeeper - Missing Files", 640, kRowTop + 16 * kRowHeight + 45, owner);
    bool anyUnresolved = false;
    std::optional<int> picked;
    const std::pair<int, const char*> headers[] = {
        {3, " PART:"}, {49, "  INSTR NAME:"}, {203, "  INSTR NR:"}, {271, "  FILE:"}};
    for (auto [x, text] : headers) dialog.add<DialogLabel>(ui::Rect{x, 4, 150, 19}, text);
    // The "..." buttons come first, so Tab walks them before OK and Cancel.
    for (const platform::MissingFileRow& row : rows) {
        // Placement follows the row's Part, not its position in `rows`, so a missing part leaves
        // its slot empty.
        int y = kRowTop + row.Part * kRowHeight;
        dialog.add<DialogLabel>(ui::Rect{3, y, 43, 19}, std::to_string(row.Part + 1));
        dialog.add<DialogLabel>(ui::Rect{49, y, 151, 19}, cell(row.PresetName));
        // The number is shown one higher only when the row has a file path: PresetNr 0 shows as 1
        // with a path and as 0 without.
        int shown = row.PresetNr + (row.FilePath.empty() ? 0 : 1);
        dialog.add<DialogLabel>(ui::Rect{203, y, 65, 19}, cell(std::to_string(shown)));
        dialog.add<DialogLabel>(ui::Rect{271, y, 321, 19}, cell(row.FilePath));
        if (!row.Unresolved) continue;
        anyUnresolved = true;
        // The part is copied into the lambda so the button still reports it after the loop has
        // moved on.
        int part = row.Part;
        dialog.add<DialogButton>(ui::Rect{595, y, 35, 20}, "...", [&dialog, &picked, part] {
            picked = part;
            dialog.close();
        });
    }
    int buttonsY = kRowTop + 16 * kRowHeight + 10;
    // OK stays without effect while any part is unresolved.
    dialog.add<DialogButton>(ui::Rect{420, buttonsY, 100, 25}, anyUnresolved ? "(OK)" : "OK", [&] {
        if (anyUnresolved) return;
        answer = platform::PromptAnswer::Ok;
        dialog.close();
    });
    dialog.add<DialogButton>(ui::Rect{530, buttonsY, 100, 25}, "Cancel", [&dialog] { dialog.close(); });
    dialog.run(idle);
    return picked;
}

}  // namespace

platform::PromptAnswer run_missing_files_dialog(std::vector<platform::MissingFileRow> rows,
                                                const platform::RelocateMissingFile& relocate, const ChooseFile& choose,
                                                const std::function<void()>& idle, unsigned long owner)
{
    // The answer is reset to Cancel on each pass, since show_rows writes it only on OK.
    for (;;) {
        platform::PromptAnswer answer = platform::PromptAnswer::Cancel;
        std::optional<int> part = show_rows(rows, answer, idle, owner);
        if (!part) return answer;
        // `rows` is indexed by the part number here, so the caller must give one row per part in
        // part order. `current` is used before `rows` is reassigned below.
        const std::string& current = rows[static_cast<std::size_t>(*part)].FilePath;
        std::string chosen = choose("Select", current, select_filter(current));
        // An empty choice leaves the rows as they were and shows the same list again.
        if (!chosen.empty()) rows = relocate(*part, chosen);
    }
}

}  // namespace tk::editor
