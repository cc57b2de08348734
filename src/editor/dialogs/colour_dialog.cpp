/*
 * A "Colorize" dialog that edits a copy of the skin's colour adjustment. Each track bar writes its
 * field and pushes the whole adjustment to the editors at once; Reset and Random do the same for
 * all four values. Store writes the adjustment to a .color file beside the module and reloads the
 * scheme list.
 */
#include "editor/dialogs/colour_dialog.h"

#include <cstdlib>
#include <filesystem>

#include "editor/skin/skin.h"
#include "editor/window/editor_window.h"
#include "editor/window/open_editors.h"
#include "persistence/multi_document.h"
#include "platform/files/output_file.h"
#include "platform/prompts/user_prompts.h"
#include "plugin/module_resources.h"

namespace tk::editor {

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 232;

}  // namespace

ColourDialog::ColourDialog(EditorWindow& editor)
    : editor_(editor), dialog_("Colorize", kWidth, kHeight, editor.window_id()), adjustment_(Skin::shared().adjustment())
{
    // One row per bar: its label, range and tick spacing, where to keep the created bar, and how
    // its value goes into the adjustment. Lightness is an int field, the other three floats.
    struct Row {
        const char* Label;
        int Minimum, Maximum, Tick;
        DialogTrackBar** Bar;
        std::function<void(int)> Store;
    };
    const Row rows[] = {
        {"Hue", -180, 180, 20, &hue_, [this](int v) { adjustment_.Hue = static_cast<float>(v); }},
        {"Saturation", -255, 255, 32, &saturation_, [this](int v) { adjustment_.Saturation = static_cast<float>(v); }},
        {"Luminance", -64, 64, 8, &luminance_, [this](int v) { adjustment_.Luminance = static_cast<float>(v); }},
        {"Lightness", -128, 128, 16, &lightness_, [this](int v) { adjustment_.Lightness = v; }},
    };
    int y = 14;
    for (const Row& row : rows) {
        dialog_.add<DialogLabel>(ui::Rect{14, y, 90, 28}, row.Label);
        // The store function is copied into the callback because the row table is local and ends
        // with the constructor.
        auto store = row.Store;
        *row.Bar = &dialog_.add<DialogTrackBar>(ui::Rect{104, y, 242, 28}, row.Minimum, row.Maximum, row.Tick,
                                                [this, store](int v) {
                                                    store(v);
                                                    apply();
                                                });
        // Rows sit 40 pixels apart from y 14, so the last one ends at 162, above the buttons at
        // 186.
        y += 40;
    }
    dialog_.add<DialogButton>(ui::Rect{14, 186, 76, 28}, "Reset", [this] { reset(); });
    dialog_.add<DialogButton>(ui::Rect{98, 186, 76, 28}, "Random", [this] { randomise(); });
    dialog_.add<DialogButton>(ui::Rect{182, 186, 76, 28}, "Store...", [this] { store(); });
    dialog_.add<DialogButton>(ui::Rect{270, 186, 76, 28}, "OK", [this] { dialog_.close(); });
    // The bars start at the skin's current values.
    show_values();
}

void ColourDialog::run()
{
    // Each pass of the dialog's loop lets every open editor idle, so they keep painting while run
    // does not return.
    dialog_.run([] { for_each_open_editor([](EditorWindow& editor) { editor.idle(); }); });
}

void ColourDialog::show_values()
{
    hue_->set_value(static_cast<int>(adjustment_.Hue));
    saturation_->set_value(static_cast<int>(adjustment_.Saturation));
    luminance_->set_value(static_cast<int>(adjustment_.Luminance));
    lightness_->set_value(adjustment_.Lightness);
    dialog_.redraw();
}

void ColourDialog::apply()
{
    apply_colour_adjustment(editor_, adjustment_);
    dialog_.redraw();  // the dialog wears the skin's colours too
}

void ColourDialog::reset()
{
    adjustment_ = {};
    show_values();
    apply();
}

void ColourDialog::randomise()
{
    // rand() % 360 - 180 yields -180 to 179, inside the Hue bar; each of the other three ranges
    // also stays inside its bar's limits.
    adjustment_.Hue = static_cast<float>(std::rand() % 360 - 180);
    adjustment_.Saturation = static_cast<float>(std::rand() % 510 - 255);
    adjustment_.Luminance = static_cast<float>(std::rand() % 128 - 64);
    adjustment_.Lightness = std::rand() % 256 - 128;
    show_values();
    apply();
}

void ColourDialog::store()
{
    EditorState& state = editor_.state();
    std::filesystem::path folder = std::filesystem::path(state.Plugin.module().document().ModulePath).parent_path();
    std::string path = state.Plugin.prompts().choose_save_file("Store predefined Color", folder.string(),
                                                               "Color Set (*.color)|*.color");
    if (path.empty()) return;
    // A name without an extension gets '.color', matching the prompt's filter.
    if (std::filesystem::path(path).extension().empty()) path += ".color";
    std::string problem;
    if (!platform::write_whole_file(path, colour_file_text(adjustment_), problem))
        state.Plugin.prompts().message("Tonekeeper", "Can't store the color set.\n" + problem,
                                       platform::MessageKind::Error);
    // The scheme list is reloaded even when writing failed.
    state.Schemes = colour_schemes(state.Plugin.module().document().ModulePath);
}

}  // namespace tk::editor
