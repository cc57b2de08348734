#pragma once

#include <array>
#include <bitset>

namespace tk {
struct EngineState;
}

// Playing the on-screen keyboard with the mouse: the left button plays while held (and
// glides from key to key), the right button latches keys on and off per part.
namespace tk::editor {

struct KeyboardPlay {
    int HeldKey = -1;
    int Velocity = 0;
    bool Held = false;
    std::bitset<128> Pressed;  // held with the left button, for the note-offs at release
    int DrawnKey = -1;         // the one key drawn pressed
    std::array<std::bitset<128>, 16> Latched;
};

// [user-interface thread] Each sends the current part's notes; the caller holds the engine.
void press_key(EngineState& engine, KeyboardPlay& play, int part, int key, int velocity);
void glide_to_key(EngineState& engine, KeyboardPlay& play, int part, int key);
void release_keys(EngineState& engine, KeyboardPlay& play, int part);
void toggle_latch(EngineState& engine, KeyboardPlay& play, int part, int key, int velocity);

}  // namespace tk::editor
