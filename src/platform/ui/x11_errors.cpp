/*
 * Keeps Xlib from ending the process on protocol errors by counting them per registered connection
 * through one process-wide handler. The handler is installed when the first connection is watched
 * and removed when the last one goes. Errors on connections nobody registered pass to the handler
 * that was there before.
 */
#include "platform/ui/x11_errors.h"

#include <algorithm>
#include <vector>

namespace tk::ui {
namespace {

struct Watched {
    Display* Connection;
    unsigned long Errors;
};

std::vector<Watched>& watched()
{
    static std::vector<Watched> list;
    return list;
}

XErrorHandler previous_handler = nullptr;

int count_error(Display* display, XErrorEvent* event)
{
    for (Watched& w : watched())
        if (w.Connection == display) {
            ++w.Errors;
            return 0;
        }
    // When no earlier handler exists, an error on an unregistered connection is simply dropped.
    return previous_handler ? previous_handler(display, event) : 0;
}

}  // namespace

void watch_errors(Display* display)
{
    if (watched().empty()) previous_handler = XSetErrorHandler(count_error);
    watched().push_back({display, 0});
}

void unwatch_errors(Display* display)
{
    auto& list = watched();
    std::erase_if(list, [display](const Watched& w) { return w.Connection == display; });
    if (!list.empty()) return;
    // Someone may have installed a handler after ours; theirs stays.
    XErrorHandler current = XSetErrorHandler(previous_handler);
    // XSetErrorHandler returns the handler it replaced, so a handler that is not ours is put
    // straight back.
    if (current != count_error) XSetErrorHandler(current);
    previous_handler = nullptr;
}

unsigned long error_count(Display* display)
{
    for (const Watched& w : watched())
        if (w.Connection == display) return w.Errors;
    return 0;
}

}  // namespace tk::ui
