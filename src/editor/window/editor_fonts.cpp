#include "editor/window/editor_fonts.h"

#include <array>
#include <memory>

namespace tk::editor {

const ui::Font& editor_font(EditorFont font)
{
    static const ui::FontSpec specs[] = {
        {"Tahoma", -11, true}, {"Tahoma", -9, true},          {"Tahoma", -17, true},
        {"Tahoma", -13, true}, {"MS Sans Serif", -11, false}, {"Verdana", -9, true},
    };
    static std::array<std::unique_ptr<ui::Font>, std::size(specs)> fonts;
    auto index = static_cast<std::size_t>(font);
    if (!fonts[index]) fonts[index] = ui::Font::open(specs[index]);
    return *fonts[index];
}

}  // namespace tk::editor
