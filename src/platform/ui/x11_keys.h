#pragma once

#include <string>

namespace tk::ui {

// The virtual-key number (window.h) of an X11 key symbol: letters and digits as upper-case
// ASCII, the keys the editor handles from vk::; 0 for keys it has no number for.
int virtual_key(unsigned long keySymbol);

// What typing the key enters, as UTF-8: `latin1` is what XLookupString gave; control
// characters are left out (their keys arrive as virtual keys).
std::string typed_text(const char* latin1, int length, unsigned long keySymbol);

}  // namespace tk::ui
