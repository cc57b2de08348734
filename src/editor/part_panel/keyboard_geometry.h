#pragma once

#include <string>

#include "platform/ui/canvas.h"

// The on-screen keyboard's 128 keys on a strip of 75 white keys, 17 pixels each, and its
// scroll bar. Positions on the strip ("strip x") start at key 0's left edge.
namespace tk::editor {

constexpr int kOctaveWidth = 119;
constexpr int kWhiteKeyWidth = 17;
constexpr int kBlackKeyHeight = 56;
constexpr int kStripWidth = 1275;

struct KeyHit {
    int Key = 0;
    int Velocity = 0;
    bool Black = false;
};

// The key under a strip position, `y` pixels below the keyboard's top edge.
KeyHit key_at(int stripX, int y, int keyboardHeight);
bool is_black_key(int key);
// The key's face on the strip (black keys 56 pixels high, white keys the whole height).
ui::Rect key_face(int key, int keyboardHeight);
// The key's slot of the zone strip: twelve slots an octave, left and right edge.
int zone_slot_left(int key);
int zone_slot_right(int key);
// The octave number on the C key `key` for a "MiddleC" setting of 0, 1 or 2.
int octave_label(int key, int middleC);
// The key's name with the octave numbered as the keyboard's labels are: "C-2" .. "G8"
// for middle C 0, one octave up for each step of the setting.
std::string key_name(int key, int middleC);

// The scroll bar below the keyboard: arrows of 16 pixels at both ends, the track between.
struct KeyboardScroller {
    int Visible = 0;   // the keyboard's visible width
    int BarWidth = 0;  // the whole bar, 2 pixels wider than the keyboard
    int max_offset() const;
    int limited(int offset) const;
    int centred() const { return limited((kStripWidth - Visible) / 2); }
    int track() const { return BarWidth - 28; }
    int thumb_left(int offset) const { return offset * track() / kStripWidth; }
    int thumb_width() const { return track() * Visible / kStripWidth; }
    // A click `x` pixels from the bar's left edge: the offset it scrolls to. Sets
    // `onThumb` when it starts a thumb drag instead.
    int clicked(int offset, int x, bool& onThumb) const;
    int thumb_dragged(int startOffset, int startX, int x) const;
};

}  // namespace tk::editor
