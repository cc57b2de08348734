#pragma once

#include <array>

#include "platform/ui/canvas.h"

namespace tk {

// The main window's client area: the program-drawn menu bar on top, the frame that holds
// the editor inside a two-pixel sunken edge, the three-part status bar at the bottom.
struct MainLayout {
    static constexpr int kMenuBarHeight = 20;
    static constexpr int kStatusBarHeight = 22;
    static constexpr int kEdge = 2;
    static constexpr ui::Rect kMenuTitle{0, 0, 58, kMenuBarHeight};

    ui::Rect MenuBar;
    ui::Rect Frame;  // the editor's frame window, inside the edge
    ui::Rect StatusBar;
    std::array<int, 3> StatusEdges{};  // right edges of the three parts

    static MainLayout of(int width, int height);
    // The client size that shows an editor of `width` x `height` whole.
    static ui::Point client_for_frame(int width, int height);
    // Top-left corner that centres `size` on `screen`, never off its top or left.
    static ui::Point centred(const ui::Rect& screen, ui::Point size);
};

}  // namespace tk
