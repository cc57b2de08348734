#pragma once

#include <functional>
#include <memory>
#include <string>

#include "editor/browser/browser_view.h"
#include "editor/part_panel/part_panel_state.h"
#include "editor/skin/colour_adjustment.h"
#include "editor/window/editor_layout.h"
#include "editor/window/input_routing.h"
#include "editor/window/paint_requests.h"
#include "persistence/settings_file.h"
#include "platform/ui/canvas.h"
#include "platform/ui/font.h"

namespace tk {
class PluginInstance;
struct EngineState;
}  // namespace tk

namespace tk::editor {

class MidiFilterWindow;
class MidiMonitorWindow;

enum class Focus { PartPanel, Browser };

// What a redraw covers.
enum class Redraw {
    Everything,
    BrowserList,
    StatusAndKeyboard,
    ParameterPage,
    PartRows,
    PanelsWithoutBrowser,
    Counters
};

// A header or panel button held down with the mouse.
enum class HeldButton { None, Multi, Setup };

// Everything the editor shows and edits; lives as long as its plug-in, while the window
// comes and goes. [user-interface thread]
struct EditorState {
    explicit EditorState(PluginInstance& plugin);
    ~EditorState();
    EditorState(const EditorState&) = delete;
    EditorState& operator=(const EditorState&) = delete;

    PluginInstance& Plugin;
    EngineState& Engine;
    EditorSettings Settings;
    EditorSize Size;
    EditorLayout Layout;
    int CurrentPart = 0;
    int Page = 0;
    Focus KeyFocus = Focus::PartPanel;
    InputSource KeySource = InputSource::None;
    InputSource WheelSource = InputSource::None;
    HeldButton Held = HeldButton::None;
    int Progress = -1;   // 0..1000 while a loader runs
    int WheelSteps = 0;  // scrolled but not yet taken by the browser
    std::unique_ptr<ui::Font> FolderFont;
    std::unique_ptr<ui::Font> FileFont;
    std::unique_ptr<ui::Font> InstrumentFont;
    PaintRequests Requests;
    std::vector<ColourScheme> Schemes;  // the "&Colorize" menu

    // The part list, parameter pages and keyboard; the about view over the editor.
    PartPanelState PartView;
    bool AboutShown = false;
    // The browser's tree, cursor, view and the views the parts remember.
    BrowserView Browser;
    std::string LastExportDir;                     // where "Export Instrument" last wrote, for this session
    std::unique_ptr<MidiFilterWindow> MidiFilter;  // while open
    std::unique_ptr<MidiMonitorWindow> MidiMonitor;  // while open
    // The on-screen keyboard's key (1..127) under a point, 0 for none: where a dragged
    // sample file lands. The keyboard's owner sets it.
    std::function<int(int x, int y)> KeyAt;

    LayoutOptions layout_options() const;
    KeyOptions key_options() const;
    // Fonts from the settings, then the layout from them and the size.
    void make_fonts();
    void compute_layout();
    // [user-interface thread] Rewrites the settings file with the editor's keys.
    void write_settings();
};

}  // namespace tk::editor
