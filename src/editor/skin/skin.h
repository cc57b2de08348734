#pragma once

#include <array>
#include <map>
#include <span>

#include "editor/skin/colour_adjustment.h"
#include "platform/ui/canvas.h"

namespace tk::editor {

// The colours the editor draws with besides its bitmaps, by role.
enum class SkinColour {
    Backdrop,
    Panel,
    PanelEdge,
    Well,
    RowAlternate,
    Text,
    Label,
    LabelShadow,
    StatusText,
    CounterText,
    Instrument,
    LinkedPart,
    Accent,
    Lamp,
    Alert,
    ValueBox,
    ValueBoxText,
    ZoneFrame,
    Keyswitch,
    Cursor,
    White,
    Black,  // kept as they are by the colour adjustment
    Count
};
constexpr int kSkinColourCount = static_cast<int>(SkinColour::Count);

// The skin bitmaps and colours as drawn, and their recoloured copies that the editor
// shows. One per process, shared by every editor. [user-interface thread]
class Skin {
public:
    // The embedded skin, decoded on first use. Throws std::runtime_error when the
    // embedded data is damaged.
    static Skin& shared();
    // With the last editor; the next use decodes it again, unadjusted.
    static void release_shared();

    const ui::Image& bitmap(int id) const;
    ui::Pixel colour(SkinColour role) const { return colours_[static_cast<std::size_t>(role)]; }
    // Recolours from the drawn bitmaps; all four 0 restores them.
    void adjust(const ColourAdjustment& adjustment);
    const ColourAdjustment& adjustment() const { return adjustment_; }

    // Decodes skin data as the generator writes it; throws std::runtime_error when it
    // does not hold what the skin table lists.
    explicit Skin(std::span<const unsigned char> data);

private:
    std::map<int, ui::Image> drawn_;
    std::map<int, ui::Image> shown_;
    std::array<ui::Pixel, kSkinColourCount> colours_{};
    ColourAdjustment adjustment_;
};

// The skin data built into the program.
std::span<const unsigned char> embedded_skin_data();

}  // namespace tk::editor
