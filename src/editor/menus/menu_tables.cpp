/*
 * Builds the seven pop-up menus out of the command table. item takes each command's text from its
 * row, and run lists every command of one row. The file, settings and instrument menus nest these
 * lists in sub-menus tagged with a SubmenuId, so later code can find a sub-menu again. find_item
 * and find_submenu search depth-first, and shown_text removes the mnemonic marks before drawing.
 */
#include "editor/menus/command_table.h"
#include "editor/menus/menu_model.h"

namespace tk::editor {

namespace {

using enum CommandId;

// The item of one command, with its text from the command table.
MenuItem item(CommandId id)
{
    // The id must have a row in the command table, because the row is dereferenced without a
    // check; Index picks this command's text within the row.
    FoundCommand found = find_command(id);
    return {found.Row->Texts[static_cast<std::size_t>(found.Index)], static_cast<int>(id), false, false, false, {}};
}

// Separators carry command 0, so they can never be chosen or found by find_item.
MenuItem separator() { return {"", 0, false, false, true, {}}; }

MenuItem submenu(SubmenuId id, std::string text, Menu items)
{
    // A sub-menu entry also has command 0; find_submenu matches it only while its item list is not
    // empty.
    return {std::move(text), 0, false, false, false, std::move(items), id};
}

// Every command of the row that `first` opens, in number order.
Menu run(CommandId first)
{
    Menu menu;
    // Every text of the row becomes an item, taken from consecutive commands through command_at; a
    // row with 13 texts gives 13 items. Which of them stay visible is decided later, in
    // preparation.
    int count = static_cast<int>(find_command(first).Row->Texts.size());
    for (int i = 0; i < count; ++i) menu.push_back(item(command_at(first, i)));
    return menu;
}

// The menu is taken by value, so the result is a new list with more appended after it.
Menu joined(Menu menu, const Menu& more)
{
    menu.insert(menu.end(), more.begin(), more.end());
    return menu;
}

Menu file_menu()
{
    return {
        item(OpenMulti),
        item(SaveMultiAs),
        item(ArchiveMulti),
        separator(),
        submenu(SubmenuId::Quality, "Quality", {item(QualityNormal), item(QualityMedium), item(QualityHigh)}),
        submenu(SubmenuId::MasterLevel, "Master Level", run(MasterLevelFirst)),
        submenu(SubmenuId::VelocitySensitivity, "Velocity Sensitivity", run(VelocitySensitivityFirst)),
        separator(),
        item(PolyphonyLimiter),
        item(MidiAutomation),
        item(MidiFilter),
        item(GeneralMidiAutoload),
        item(ReceiveProgramChanges),
        separator(),
        item(ResetMulti),
    };
}

Menu settings_menu()
{
    // Disk Streaming holds the preload choices, a separator, the reload command, another separator
    // and then the buffer-size sub-menu.
    Menu streaming = joined(run(PreloadFirst), {separator(), item(ReloadSamples), separator(),
                                                submenu(SubmenuId::BufferSize, "Buffer Size", run(StreamingSizeFirst))});
    return {
        submenu(SubmenuId::StereoOutputs, "Stereo Outputs", run(StereoOutputsFirst)),
        submenu(SubmenuId::DiskStreaming, "Disk Streaming", streaming),
        submenu(SubmenuId::Multiprocessing, "Multiprocessing", run(WorkersFirst)),
        separator(),
        submenu(SubmenuId::Colorize, "&Colorize", joined({item(CustomColours), separator()}, run(ColourSchemeFirst))),
        submenu(SubmenuId::Fonts, "Fonts", joined(run(FontFirst), {item(ResetFonts)})),
        submenu(SubmenuId::View, "View",
                {item(OutputsAsMonoPair), item(ShowHiddenFolders), item(ShowSystemFolders), separator(),
                 item(LargeBrowser), item(StatusBar), item(BrowserBackground), item(Keyboard), item(KeyboardZones),
                 item(TransparentKnobs), item(RedMute), separator(),
                 submenu(SubmenuId::MiddleC, "Middle C", run(MiddleCFirst))}),
        submenu(SubmenuId::WindowResize, "Window Resize", run(WindowSizeFirst)),
        separator(),
        submenu(SubmenuId::Keys, "Keys",
                {submenu(SubmenuId::KeyCommands, "Key Commands", {item(KeyCommandsOff)}),
                 submenu(SubmenuId::Enter, "Enter", {item(EnterOff), item(EnterOn)}),
                 submenu(SubmenuId::Tab, "Tab", {item(TabOff), item(TabOn)}),
                 submenu(SubmenuId::Capture, "Capture", run(CaptureFirst))}),
        submenu(SubmenuId::Mouse, "Mouse",
                {submenu(SubmenuId::MouseWheel, "Mouse Wheel",
                         joined({item(MouseWheelOff), separator()}, run(WheelSpeedFirst)))}),
        submenu(SubmenuId::Import, "Import", {item(ClearBeforePatchLoad), item(ClearBeforeSampleLoad)}),
        separator(),
        item(MidiMonitor),
        separator(),
        item(ResetSetup),
    };
}

Menu instrument_menu()
{
    return {
        item(LoadInstrument),
        item(ExportInstrument),
        item(UnloadInstrument),
        separator(),
        submenu(SubmenuId::Link, "&Link", run(LinkFirst)),
        separator(),
        item(ResetPart),
    };
}

}  // namespace

Menu menu_table(MenuId id)
{
    switch (id) {
    case MenuId::File:
        return file_menu();
    case MenuId::Settings:
        return settings_menu();
    case MenuId::Instrument:
        return instrument_menu();
    case MenuId::Channel:
        return run(ChannelFirst);
    case MenuId::Outputs:
        return run(OutputFirst);
    case MenuId::Filter:
        return run(FileFilterFirst);
    case MenuId::Directory:
        // The directory menu lists the whole place row here; preparation later drops the entries
        // past the number of places actually found.
        return joined({item(RootFolder), separator()}, run(PlaceFirst));
    }
    // This is reached only for a value outside the enumeration; the empty menu then makes
    // run_popup_menu return 0 without opening a window.
    return {};
}

// Depth-first and in menu order, so the first match wins.
MenuItem* find_item(Menu& menu, CommandId command)
{
    for (MenuItem& entry : menu) {
        // Only plain items match; separators and sub-menu entries are skipped even when their
        // command number is equal.
        if (entry.Command == static_cast<int>(command) && !entry.Separator && entry.Submenu.empty()) return &entry;
        if (MenuItem* inner = find_item(entry.Submenu, command)) return inner;
    }
    return nullptr;
}

// The const overload reuses the mutable search and hands back a const pointer.
const MenuItem* find_item(const Menu& menu, CommandId command) { return find_item(const_cast<Menu&>(menu), command); }

MenuItem* find_submenu(Menu& menu, SubmenuId id)
{
    for (MenuItem& entry : menu) {
        // Entries without items are not sub-menus; an entry's own id is checked before its
        // children are searched.
        if (entry.Submenu.empty()) continue;
        if (entry.Id == id) return &entry;
        if (MenuItem* inner = find_submenu(entry.Submenu, id)) return inner;
    }
    return nullptr;
}

std::string shown_text(const std::string& text)
{
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '&' skips itself and keeps the next character, so "&Link" becomes "Link" and "A&&B"
        // becomes "A&B"; a '&' at the very end is kept.
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

}  // namespace tk::editor
