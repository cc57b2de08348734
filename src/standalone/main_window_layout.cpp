/*
 * Computes the main window's rectangles from its client size, and, going the other way, the client
 * size an editor needs and a centred window position.
 */
#include "standalone/main_window_layout.h"

#include <algorithm>

namespace tk {

MainLayout MainLayout::of(int width, int height)
{
    MainLayout layout;
    layout.MenuBar = {0, 0, width, kMenuBarHeight};
    // The status top never rises above the menu bar: at height 30 it stays at 20, leaving a
    // 10-pixel status bar.
    const int statusTop = std::max(kMenuBarHeight, height - kStatusBarHeight);
    layout.StatusBar = {0, statusTop, width, std::max(0, height - statusTop)};
    // The frame is kept at least 1 by 1, however small the window.
    layout.Frame = {kEdge, kMenuBarHeight + kEdge, std::max(1, width - 2 * kEdge),
                    std::max(1, statusTop - kMenuBarHeight - 2 * kEdge)};
    // The first two part edges are fixed; the last one is the window's right edge.
    layout.StatusEdges = {100, 400, width};
    return layout;
}

ui::Point MainLayout::client_for_frame(int width, int height)
{
    return {width + 2 * kEdge, height + kMenuBarHeight + kStatusBarHeight + 2 * kEdge};
}

ui::Point MainLayout::centred(const ui::Rect& screen, ui::Point size)
{
    return {std::max(0, screen.x + (screen.width - size.x) / 2), std::max(0, screen.y + (screen.height - size.y) / 2)};
}

}  // namespace tk
