/*
 * Builds a menu from its table and fits each item to the editor state by the rules of the command
 * table's rows. prepared_menu resolves the part, falling back to the current part when the given
 * one is not valid, and fills the places list only for the directory menu. It then lets prepare
 * walk the items recursively, and finally renames the stereo-outputs sub-menu for engine variants
 * with fixed outputs. root_places gathers the folders that the directory menu lists.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "editor/menus/command_table.h"
#include "editor/menus/editor_menus.h"
#include "editor/menus/menu_values.h"
#include "editor/window/editor_state.h"
#include "engine/engine_state.h"
#include "persistence/multi_document.h"
#include "plugin/module_resources.h"
#include "plugin/plugin_instance.h"
#include "plugin/plugin_variants.h"

namespace tk::editor {

namespace {

// Items carry their row's rules out; commands beyond what a row shows are dropped.
void prepare(const MenuContext& context, Menu& menu)
{
    // The kept items go into a new list, so entries past what a row shows can be dropped without
    // erasing from the list being walked.
    Menu prepared;
    for (MenuItem& item : menu) {
        // Sub-menus are prepared before their entry is looked at, so their commands are checked
        // and trimmed at every depth.
        prepare(context, item.Submenu);
        FoundCommand found = find_command(static_cast<CommandId>(item.Command));
        // Separators and items whose command has no row in the command table pass through
        // unchanged.
        if (item.Separator || !found.Row) {
            prepared.push_back(std::move(item));
            continue;
        }
        const CommandRow& row = *found.Row;
        int i = found.Index;
        // Shown gives how many commands of the row are visible; when it returns 3, row indexes 0
        // to 2 stay and 3 onward are dropped.
        if (row.Shown && i >= row.Shown(context)) continue;
        // Flag points at a stored integer in the state, and any nonzero value checks the item; a
        // Checked rule on the same row runs next and overrides it.
        if (row.Flag) item.Checked = *row.Flag(const_cast<EditorState&>(context.State)) != 0;
        if (row.Checked) item.Checked = row.Checked(context, i);
        if (row.Disabled) item.Disabled = row.Disabled(context, i);
        if (row.Text) item.Text = row.Text(context, i);
        prepared.push_back(std::move(item));
    }
    menu = std::move(prepared);
}

}  // namespace

// The root "/" always comes first, then the home folder when HOME is set and not empty, then the
// sound folder when it exists, then volume folders; the size check caps the whole list at 24.
std::vector<std::string> root_places()
{
    std::vector<std::string> places{"/"};
    if (const char* home = std::getenv("HOME"); home && *home) places.push_back(std::string(home) + "/");
    // Where Debian installs sound fonts.
    if (std::error_code error; std::filesystem::is_directory("/usr/share/sounds", error))
        places.emplace_back("/usr/share/sounds/");
    const char* user = std::getenv("USER");
    std::vector<std::string> volumes{"/mnt", "/media"};
    if (user) {
        volumes.push_back(std::string("/media/") + user);
        volumes.push_back(std::string("/run/media/") + user);
    }
    // Each parent may be missing; the error_code overloads turn that into an ended loop instead of
    // an exception.
    for (const std::string& parent : volumes) {
        std::error_code error;
        for (std::filesystem::directory_iterator it(parent, error), end; !error && it != end; it.increment(error))
            if (it->is_directory(error) && places.size() < 24) places.push_back(it->path().string() + "/");
    }
    return places;
}

Menu prepared_menu(const EditorState& state, MenuId id, int part)
{
    Menu menu = menu_table(id);
    // A part of -1, the default, means the current part.
    MenuContext context{state, valid_part(part) ? part : state.CurrentPart, {}};
    if (id == MenuId::Directory) context.Places = root_places();
    prepare(context, menu);
    const EngineState& engine = state.Engine;
    // The sub-menu entry has command 0, so prepare leaves its title alone and it is set here when
    // either variant output field is nonzero.
    if (MenuItem* outputs = find_submenu(menu, SubmenuId::StereoOutputs);
        outputs && (engine.VariantOutputs != 0 || engine.VariantSingleOutput != 0))
        outputs->Text = "Stereo Fixed Outputs";
    return menu;
}

}  // namespace tk::editor
