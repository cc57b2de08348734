#pragma once

#include <X11/Xlib.h>

namespace tk::ui {

// Xlib's default error handler ends the process, which must never happen inside a host
// (a host may destroy our parent window before it closes the editor, say). Errors on a
// registered connection are counted instead; errors on the host's own connections still
// go to the handler that was there before. [user-interface thread]
void watch_errors(Display* display);
void unwatch_errors(Display* display);
// Errors seen on `display` so far.
unsigned long error_count(Display* display);

}  // namespace tk::ui
