#include "editor/skin/skin.h"

// The generator's output, placed in the binary by the assembler.
__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    "tk_skin_data_begin:\n"
    ".incbin \"" TK_SKIN_FILE
    "\"\n"
    "tk_skin_data_end:\n"
    ".previous\n");

extern "C" const unsigned char tk_skin_data_begin[];
extern "C" const unsigned char tk_skin_data_end[];

namespace tk::editor {

std::span<const unsigned char> embedded_skin_data()
{
    return {tk_skin_data_begin, static_cast<std::size_t>(tk_skin_data_end - tk_skin_data_begin)};
}

}  // namespace tk::editor
