/*
 * Builds the editor's long-lived state from its plug-in: the constructor reads the settings and
 * sets the size and browser root from them. Helpers turn settings into layout and key options and
 * fonts. compute_layout opens the fonts if they are missing, because the browser's row height
 * depends on them. write_settings copies the current size back before the settings file is
 * written.
 */
#include "editor/window/editor_state.h"

#include <algorithm>

#include "editor/dialogs/midi_filter_window.h"
#include "editor/dialogs/midi_monitor_window.h"
#include "engine/engine_state.h"
#include "persistence/multi_document.h"
#include "plugin/module_resources.h"
#include "plugin/plugin_instance.h"

namespace tk::editor {

namespace {

ui::FontSpec font_spec(const FontSetting& setting)
{
    // Weights of 600 and above are treated as bold.
    return {setting.Name, setting.Size, setting.Weight >= 600, setting.Italic != 0};
}

SettingsOwners owners(EditorState& state)
{
    // The settings file is read from and written to these four owners together.
    return {&state.Plugin.module().document(), &state.Engine, &state.Settings, &state.Plugin.module().globals()};
}

}  // namespace

// Requests is built from Engine, so Engine must stay declared before Requests in EditorState.
EditorState::EditorState(PluginInstance& plugin) : Plugin(plugin), Engine(plugin.engine()), Requests(Engine)
{
    read_settings(owners(*this));
    // A stored size is raised to the minimum but is not snapped to the grid.
    Size = {std::max(Settings.EditorWidth, kMinimumSize.Width), std::max(Settings.EditorHeight, kMinimumSize.Height)};
    set_root(Browser, Settings, start_root(Settings));
}

EditorState::~EditorState() = default;

LayoutOptions EditorState::layout_options() const
{
    return {Settings.BrowserBig != 0, Settings.ShowStatusBar != 0, Settings.ShowKeyboard != 0,
            Settings.ShowKeyboardZones != 0};
}

KeyOptions EditorState::key_options() const
{
    // Any stored mouse mode outside 1..3 is clamped before it becomes a CaptureMode.
    return {Settings.UseKeyCommandsOff != 0, static_cast<CaptureMode>(std::clamp(Settings.UseKeyMouseMode, 1, 3)),
            Settings.UseTabKeyMode != 0, Settings.UseEnterMode != 0};
}

void EditorState::make_fonts()
{
    // Each call opens all three fonts again, replacing any older ones.
    FolderFont = ui::Font::open(font_spec(Settings.DirFont));
    FileFont = ui::Font::open(font_spec(Settings.FileFont));
    InstrumentFont = ui::Font::open(font_spec(Settings.InstrFont));
}

void EditorState::compute_layout()
{
    // FolderFont stands in for all three, since make_fonts opens them together.
    if (!FolderFont) make_fonts();
    Layout = editor::compute_layout(Size, layout_options(), FolderFont->height(), FileFont->height());
}

void EditorState::write_settings()
{
    Settings.EditorWidth = Size.Width;
    Settings.EditorHeight = Size.Height;
    tk::write_settings(owners(*this));
}

}  // namespace tk::editor
