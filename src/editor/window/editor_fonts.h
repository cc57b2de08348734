#pragma once

#include "platform/ui/font.h"

namespace tk::editor {

// The process-wide faces every editor draws its fixed texts with.
enum class EditorFont { TahomaBold11, TahomaBold9, TahomaBold17, TahomaBold13, SansSerif11, VerdanaBold9 };

// [user-interface thread] Made on first use, shared by all editors.
const ui::Font& editor_font(EditorFont font);
// With the last editor: they are made again when needed.
void release_editor_fonts();

}  // namespace tk::editor
