/*
 * Three modal settings dialogs run from the editor's menu commands, each blocking in dialog.run
 * while the editor's idle work keeps running. The polyphony and automation dialogs write every
 * slider move straight into the engine state under with_engine_held, so they have no Cancel. The
 * font dialog edits a copy and writes it back only when accepted. Saving the results is left to
 * the calling commands.
 */
#include <algorithm>
#include <cstdlib>
#include <string>

#include "editor/dialogs/dialog_controls.h"
#include "editor/dialogs/editor_dialogs.h"
#include "editor/part_panel/panel_input.h"
#include "editor/window/editor_window.h"
#include "engine/engine_state.h"
#include "persistence/settings_file.h"
#include "platform/ui/font_lookup.h"

namespace tk::editor {

namespace {

std::string voices_text(int voices) { return std::to_string(voices) + " voices"; }
std::string ms_text(int ms) { return std::to_string(ms) + " ms"; }

}  // namespace

void run_polyphony_dialog(EditorWindow& editor)
{
    EngineState& engine = editor.state().Engine;
    DialogWindow dialog("Polyphony Limiter", 600, 120, editor.window_id());
    dialog.add<DialogLabel>(ui::Rect{10, 12, 95, 18}, "Max. Polyphony");
    auto& voices = dialog.add<DialogLabel>(ui::Rect{10, 32, 95, 18}, "");
    // A slider value of 0 is stored as 1, and the label shows the stored value rather than the
    // slider's.
    auto& bar = dialog.add<DialogTrackBar>(ui::Rect{110, 10, 480, 30}, 0, 256, 8, [&](int value) {
        with_engine_held(editor, [&] { engine.PolyphonyLimiter = std::max(value, 1); });
        voices.set_text(voices_text(engine.PolyphonyLimiter));
    });
    // A stored 0 is shown with the slider at its top, 256; the polyphony_limiter command turns a
    // stored 256 back into 0 after the dialog closes.
    bar.set_value(engine.PolyphonyLimiter == 0 ? 256 : engine.PolyphonyLimiter);
    voices.set_text(voices_text(bar.value()));
    dialog.add<DialogButton>(ui::Rect{260, 80, 80, 25}, "OK", [&dialog] { dialog.close(); });
    dialog.run([&editor] { editor.idle(); });
}

void run_automation_dialog(EditorWindow& editor)
{
    EngineState& engine = editor.state().Engine;
    DialogWindow dialog("MIDI Automation...", 650, 200, editor.window_id());
    dialog.add<DialogLabel>(ui::Rect{10, 8, 620, 18}, "Smooth controller/automation values");
    struct Row {
        const char* Label;
        int* Value;
        int Y;
    };
    for (Row row : {Row{"Volume / Pan:", &engine.SmoothVolumeController, 40},
                    Row{"Controller Crossfade:", &engine.SmoothCrossfadeController, 85}}) {
        dialog.add<DialogLabel>(ui::Rect{15, row.Y + 6, 150, 18}, row.Label);
        auto& text = dialog.add<DialogLabel>(ui::Rect{580, row.Y + 6, 60, 18}, ms_text(*row.Value));
        // The pointer is copied out because `row` is a per-iteration copy; the lambda keeps it and
        // a reference to the dialog's label, both of which outlive the loop.
        int* value = row.Value;
        auto& bar = dialog.add<DialogTrackBar>(ui::Rect{170, row.Y, 400, 30}, 0, 100, 2, [&editor, value, &text](int v) {
            with_engine_held(editor, [&] { *value = v; });
            text.set_text(ms_text(*value));
        });
        bar.set_value(*row.Value);
    }
    dialog.add<DialogButton>(ui::Rect{285, 144, 80, 25}, "OK", [&dialog] { dialog.close(); });
    dialog.run([&editor] { editor.idle(); });
}

bool run_font_dialog(EditorWindow& editor, FontSetting& font)
{
    std::vector<std::string> families = ui::installed_families();
    DialogWindow dialog("Font", 420, 360, editor.window_id());
    FontSetting chosen = font;
    bool accepted = false;
    dialog.add<DialogLabel>(ui::Rect{10, 6, 200, 18}, "Font:");
    auto& list = dialog.add<DialogList>(
        ui::Rect{10, 26, 400, 240}, [&](int row) { chosen.Name = families[static_cast<std::size_t>(row)]; },
        [&](int) {
            accepted = true;
            dialog.close();
        });
    dialog.add<DialogLabel>(ui::Rect{10, 276, 60, 22}, "Size:");
    auto& size = dialog.add<DialogEdit>(ui::Rect{70, 276, 60, 22}, [&] {
        accepted = true;
        dialog.close();
    });
    size.set_text(std::to_string(std::abs(font.Size)));
    // show_bold reads `bold` through its capture, so it may run only after the assignment below;
    // both of its calls come after that assignment.
    DialogButton* bold = nullptr;
    auto show_bold = [&] { bold->set_caption(chosen.Weight >= 600 ? "Bold: on" : "Bold: off"); };
    bold = &dialog.add<DialogButton>(ui::Rect{150, 276, 100, 22}, "", [&] {
        // Any weight of 600 or more counts as bold and toggles to 400; anything lighter becomes
        // 700.
        chosen.Weight = chosen.Weight >= 600 ? 400 : 700;
        show_bold();
    });
    show_bold();
    dialog.add<DialogButton>(ui::Rect{230, 320, 85, 25}, "OK", [&] {
        accepted = true;
        dialog.close();
    });
    dialog.add<DialogButton>(ui::Rect{325, 320, 85, 25}, "Cancel", [&dialog] { dialog.close(); });
    // The list opens on the current family, or on row 0 when that family is not installed.
    auto current = std::find(families.begin(), families.end(), font.Name);
    list.set_rows(families, current == families.end() ? 0 : static_cast<int>(current - families.begin()));
    dialog.run([&editor] { editor.idle(); });
    if (!accepted) return false;
    // atoi gives 0 for non-numeric text, so empty, zero, negative or unreadable input falls back
    // to the old size. The result is clamped to 6..40 and stored negated: "12" becomes -12 and
    // "100" becomes -40.
    int points = std::atoi(size.text().c_str());
    chosen.Size = -std::clamp(points > 0 ? points : std::abs(font.Size), 6, 40);
    font = chosen;
    return true;
}

}  // namespace tk::editor
