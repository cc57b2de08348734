/*
 * Copies rectangles of an in-memory image into an X11 window, either through an MIT-SHM segment
 * shared with the server or with plain XPutImage. The constructor decides once whether the visual
 * takes the pixels unchanged and whether shared memory is worth trying. copy then attaches a
 * segment the size of the whole image on first use and reattaches when the size changes. If
 * attaching fails, it falls back to XPutImage for good. Whether the server accepted the segment is
 * judged by x11_errors' counter, so the display must already be registered with watch_errors.
 */
#include "platform/ui/x11_screen_copy.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/ui/x11_errors.h"

namespace tk::ui {
namespace {

bool local_display(Display* display)
{
    std::string_view name = DisplayString(display);
    // A name beginning ":" or "unix:" means a Unix-socket connection to a server on this machine.
    // This code only tries shared memory then.
    return name.starts_with(":") || name.starts_with("unix:");
}

bool shm_allowed(Display* display)
{
    const char* off = std::getenv("TK_X11_NO_SHM");
    if (off && std::string_view(off) == "1") return false;
    return local_display(display) && XShmQueryExtension(display);
}

// Our pixels are 0x00RRGGBB in host order; a 24- or 32-bit true-colour visual with
// 32-bit pixels takes them unchanged.
bool takes_our_pixels(Display* display, Visual* visual, int depth)
{
    if (visual->c_class != TrueColor || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
        visual->blue_mask != 0xFF)
        return false;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool fits = false;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) fits = formats[i].bits_per_pixel == 32;
    XFree(formats);
    return fits;
}

}  // namespace

ScreenCopy::ScreenCopy(Display* display, Window window, Visual* visual, int depth)
    : display_(display),
      window_(window),
      visual_(visual),
      depth_(depth),
      gc_(XCreateGC(display, window, 0, nullptr)),
      usable_(takes_our_pixels(display, visual, depth)),
      shmWanted_(usable_ && shm_allowed(display))
{
    if (!usable_) std::fprintf(stderr, "tonekeeper: the window's visual is not 24-bit true colour; nothing is shown\n");
}

ScreenCopy::~ScreenCopy()
{
    detach();
    XFreeGC(display_, gc_);
}

bool ScreenCopy::attach(int width, int height)
{
    // An existing segment of the same size is reused, so only the first copy and copies after a
    // resize pay for attaching.
    if (shared_ && shared_->width == width && shared_->height == height) return true;
    detach();
    shared_ = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &segment_,
                              static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!shared_) return false;
    // The segment is sized from the server's row stride, which may exceed width*4. Mode 0600
    // limits it to this user.
    segment_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(shared_->bytes_per_line) * height, IPC_CREAT | 0600);
    // shmat reports failure as (void*)-1, so a failed shmget is folded into that value and both
    // are handled by one branch.
    void* memory = segment_.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(segment_.shmid, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        if (segment_.shmid >= 0) shmctl(segment_.shmid, IPC_RMID, nullptr);
        XDestroyImage(shared_);
        shared_ = nullptr;
        return false;
    }
    segment_.shmaddr = shared_->data = static_cast<char*>(memory);
    segment_.readOnly = True;
    // XShmAttach fails asynchronously: the count is compared only after XSync has made any error
    // arrive.
    unsigned long errors = error_count(display_);
    XShmAttach(display_, &segment_);
    XSync(display_, False);
    // Marked for removal now, so it goes away with the last user even after a crash.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (error_count(display_) == errors) return true;
    // The server cannot reach our memory (another machine or namespace).
    shmdt(segment_.shmaddr);
    shared_->data = nullptr;
    XDestroyImage(shared_);
    shared_ = nullptr;
    return false;
}

void ScreenCopy::detach()
{
    if (!shared_) return;
    XShmDetach(display_, &segment_);
    XSync(display_, False);
    shmdt(segment_.shmaddr);
    shared_->data = nullptr;
    XDestroyImage(shared_);
    shared_ = nullptr;
}

void ScreenCopy::copy(const Image& image, const Rect& area)
{
    Rect r = area.intersected(image.bounds());
    if (!usable_ || r.empty()) return;
    // One failed attach switches this object to XPutImage for the rest of its life.
    if (shmWanted_ && !attach(image.width(), image.height())) shmWanted_ = false;
    if (!shmWanted_) {
        put_plain(image, r);
        return;
    }
    // The segment has the image's full size, so offsets are the same in both. For example, area
    // {10,20,30,5} copies 5 rows of 120 bytes, each starting at byte 40 of its row.
    for (int y = r.y; y < r.bottom(); ++y)
        std::memcpy(shared_->data + static_cast<std::ptrdiff_t>(y) * shared_->bytes_per_line + r.x * 4,
                    image.row(y) + r.x, static_cast<std::size_t>(r.width) * 4);
    XShmPutImage(display_, window_, gc_, shared_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.width),
                 static_cast<unsigned>(r.height), False);
    // The next copy writes into the segment, so the server must be done reading it.
    XSync(display_, False);
}

void ScreenCopy::put_plain(const Image& image, const Rect& r)
{
    // The image only borrows the pixels; Xlib converts the byte order if the server's differs.
    XImage* plain = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                                 const_cast<char*>(reinterpret_cast<const char*>(image.pixels().data())),
                                 static_cast<unsigned>(image.width()), static_cast<unsigned>(image.height()), 32,
                                 image.width() * 4);
    if (!plain) return;
    // Declares the host's byte order for the 32-bit words, so the server or Xlib can reorder them.
    plain->byte_order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;
    XPutImage(display_, window_, gc_, plain, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.width),
              static_cast<unsigned>(r.height));
    // Cleared first because XDestroyImage would otherwise free the borrowed pixels along with the
    // image.
    plain->data = nullptr;
    XDestroyImage(plain);
    XFlush(display_);
}

}  // namespace tk::ui
