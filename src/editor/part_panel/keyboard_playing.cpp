/*
 * Keeps the on-screen keyboard's notes and the engine in step. Left-button notes are tracked in
 * Pressed, HeldKey and DrawnKey, and right-button latches are kept per part. A latch owns its
 * note: gliding and releasing leave latched keys sounding, and a left press on a latched key only
 * unlatches and stops it.
 */
#include "editor/part_panel/keyboard_playing.h"

#include "engine/midi_input.h"

namespace tk::editor {

namespace {

bool latched(const KeyboardPlay& play, int part, int key)
{
    return play.Latched[static_cast<std::size_t>(part)].test(static_cast<std::size_t>(key));
}

}  // namespace

void press_key(EngineState& engine, KeyboardPlay& play, int part, int key, int velocity)
{
    // This press neither records the key nor sets Held, so a following drag does not glide.
    if (latched(play, part, key)) {
        play.Latched[static_cast<std::size_t>(part)].reset(static_cast<std::size_t>(key));
        note_off(engine, part, key, 0);
        return;
    }
    play.Pressed.set(static_cast<std::size_t>(key));
    note_on(engine, part, key, velocity, 0);
    play.DrawnKey = key;
    play.Held = true;
    play.HeldKey = key;
    play.Velocity = velocity;
}

void glide_to_key(EngineState& engine, KeyboardPlay& play, int part, int key)
{
    if (!play.Held || key == play.HeldKey) return;
    // Velocity is the one from the press. A latched key at either end keeps sounding while Pressed
    // moves to the new key.
    if (!latched(play, part, play.HeldKey)) note_off(engine, part, play.HeldKey, 0);
    if (!latched(play, part, key)) note_on(engine, part, key, play.Velocity, 0);
    play.Pressed.reset(static_cast<std::size_t>(play.HeldKey));
    play.Pressed.set(static_cast<std::size_t>(key));
    play.HeldKey = play.DrawnKey = key;
}

void release_keys(EngineState& engine, KeyboardPlay& play, int part)
{
    for (int key = 0; key < 128; ++key)
        if (play.Pressed.test(static_cast<std::size_t>(key)) && !latched(play, part, key))
            note_off(engine, part, key, 0);
    play.Pressed.reset();
    // HeldKey keeps the last key; Held set to false marks it as stale.
    play.DrawnKey = -1;
    play.Held = false;
}

void toggle_latch(EngineState& engine, KeyboardPlay& play, int part, int key, int velocity)
{
    auto& marks = play.Latched[static_cast<std::size_t>(part)];
    marks.flip(static_cast<std::size_t>(key));
    if (marks.test(static_cast<std::size_t>(key)))
        note_on(engine, part, key, velocity, 0);
    else
        note_off(engine, part, key, 0);
}

}  // namespace tk::editor
