/*
 * Maps between pixels on the keyboard strip and MIDI keys 0..127, and does the scroll bar's
 * arithmetic. Each octave is 119 pixels of seven 17-pixel white keys. The tables give each note's
 * white-key index, black-key left edge and zone-slot edges within the octave. The last octave
 * stops at key 127, G, so the strip ends at 1275.
 */
#include "editor/part_panel/keyboard_geometry.h"

#include <algorithm>
#include <cmath>

namespace tk::editor {

namespace {

constexpr int kWhiteNotes[] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kWhiteIndex[] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
// 0 marks a white key, since no black key starts at an octave's left edge.
constexpr int kBlackLeft[] = {0, 11, 0, 31, 0, 0, 61, 0, 80, 0, 99, 0};
// Thirteen edges: the last is the octave's width, which is also the next octave's first slot.
constexpr int kSlotLeft[] = {0, 11, 21, 31, 41, 51, 61, 71, 80, 90, 99, 109, 119};

// The black key under a position within the octave, or -1.
int black_note_at(int d)
{
    // Each range is the 11-pixel face that key_face gives that black key.
    if (d >= 99 && d < 110) return 10;
    if (d >= 80 && d <= 90) return 8;
    if (d > 60 && d <= 71) return 6;
    if (d > 30 && d <= 41) return 3;
    if (d > 10 && d <= 21) return 1;
    return -1;
}

}  // namespace

KeyHit key_at(int stripX, int y, int keyboardHeight)
{
    if (stripX < 0) return {0, std::clamp(y * 140 / std::max(keyboardHeight, 1), 0, 127), false};
    int d = stripX % kOctaveWidth;
    int note = kWhiteNotes[std::min(d / kWhiteKeyWidth, 6)];
    int black = y < kBlackKeyHeight ? black_note_at(d) : -1;
    if (black >= 0) note = black;
    // Velocity grows with depth into the key and reaches 127 at about nine tenths of its height.
    // On a black key, y 28 gives 28 * 140 / 56 = 70.
    int velocity = black >= 0 ? y * 140 / kBlackKeyHeight : y * 140 / std::max(keyboardHeight, 1);
    // Positions past the strip's end are capped at key 127. Strip x 600 gives octave 5, d 5, key
    // 60.
    return {std::min(note + stripX / kOctaveWidth * 12, 127), std::clamp(velocity, 0, 127), black >= 0};
}

bool is_black_key(int key) { return kBlackLeft[key % 12] != 0; }

ui::Rect key_face(int key, int keyboardHeight)
{
    int octave = key / 12 * kOctaveWidth;
    if (is_black_key(key)) return {octave + kBlackLeft[key % 12], 0, 11, kBlackKeyHeight};
    return {octave + kWhiteIndex[key % 12] * kWhiteKeyWidth, 0, kWhiteKeyWidth - 1, keyboardHeight};
}

int zone_slot_left(int key) { return key / 12 * kOctaveWidth + kSlotLeft[key % 12]; }

int zone_slot_right(int key)
{
    // The table would give 1270 here; key 127 instead ends at the strip's right edge, 1275.
    if (key >= 127) return 10 * kOctaveWidth + 85;
    return key / 12 * kOctaveWidth + kSlotLeft[key % 12 + 1];
}

int octave_label(int key, int middleC) { return key / 12 - 2 + middleC; }

std::string key_name(int key, int middleC)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};
    return names[key % 12] + std::to_string(octave_label(key, middleC));
}

int KeyboardScroller::max_offset() const { return std::max(kStripWidth - Visible, 0); }

int KeyboardScroller::limited(int offset) const { return std::clamp(offset, 0, max_offset()); }

int KeyboardScroller::clicked(int offset, int x, bool& onThumb) const
{
    onThumb = false;
    if (x < 16) return limited(offset - kOctaveWidth);
    if (x >= BarWidth - 16) return limited(offset + kOctaveWidth);
    int thumb = 14 + thumb_left(offset);
    if (x < thumb) return limited(offset - Visible);
    if (x >= thumb + thumb_width()) return limited(offset + Visible);
    onThumb = true;
    return offset;
}

int KeyboardScroller::thumb_dragged(int startOffset, int startX, int x) const
{
    // Mouse travel is scaled from track pixels to strip pixels. With a track of 500, 100 pixels
    // move the offset by 255.
    double moved = static_cast<double>(x - startX) * kStripWidth / std::max(track(), 1);
    return limited(startOffset + static_cast<int>(std::lround(moved)));
}

}  // namespace tk::editor
