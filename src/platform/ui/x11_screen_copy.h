#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include "platform/ui/canvas.h"

namespace tk::ui {

// Copies canvas pixels into a window: through a shared-memory image when the server is
// local and offers MIT-SHM, with XPutImage otherwise. TK_X11_NO_SHM=1 forces the latter.
// [user-interface thread]
class ScreenCopy {
public:
    ScreenCopy(Display* display, Window window, Visual* visual, int depth);
    ~ScreenCopy();
    ScreenCopy(const ScreenCopy&) = delete;
    ScreenCopy& operator=(const ScreenCopy&) = delete;

    // `area` of `image`, to the same place in the window.
    void copy(const Image& image, const Rect& area);
    bool shared_memory() const { return shmWanted_; }

private:
    bool attach(int width, int height);
    void detach();
    void put_plain(const Image& image, const Rect& area);

    Display* display_;
    Window window_;
    Visual* visual_;
    int depth_;
    GC gc_;
    bool usable_;  // the visual holds our pixels as they are
    bool shmWanted_;
    XShmSegmentInfo segment_{};
    XImage* shared_ = nullptr;
};

}  // namespace tk::ui
