/*
 * Keeps one lazily opened font per EditorFont, shared by the whole process. kSpecs lists the specs
 * in the enum's order, so the enum value is the index. release_editor_fonts empties the slots, and
 * the next editor_font call opens the font again.
 */
#include "editor/window/editor_fonts.h"

#include <array>
#include <memory>

namespace tk::editor {

namespace {

const ui::FontSpec kSpecs[] = {
    {"Tahoma", -11, true}, {"Tahoma", -9, true},          {"Tahoma", -17, true},
    {"Tahoma", -13, true}, {"MS Sans Serif", -11, false}, {"Verdana", -9, true},
};

std::array<std::unique_ptr<ui::Font>, std::size(kSpecs)>& fonts()
{
    static std::array<std::unique_ptr<ui::Font>, std::size(kSpecs)> made;
    return made;
}

}  // namespace

const ui::Font& editor_font(EditorFont font)
{
    auto index = static_cast<std::size_t>(font);
    auto& slot = fonts()[index];
    // An empty slot, either never opened or released, is opened on demand.
    if (!slot) slot = ui::Font::open(kSpecs[index]);
    return *slot;
}

void release_editor_fonts()
{
    for (auto& font : fonts()) font.reset();
}

}  // namespace tk::editor
