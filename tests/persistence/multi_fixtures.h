/*
 * Helpers shared by the multi tests. Writers put small fonts and a WAV on disk through the sf2w
 * and audio fixture writers. Index accessors reach into the engine's parts and the document's
 * plan. A setter moves every part value and override flag off its default, so a writer test sees
 * every key.
 */
#pragma once

#include <filesystem>
#include <string>

#include "engine/engine_state.h"
#include "loading/audio/audio_fixture_writer.h"
#include "loading/sf2/sf2_fixture_writer.h"
#include "persistence/multi_document.h"

namespace tk::test {

// A SoundFont with the presets "Lead" (program 5) and "Pad" (program 6).
inline void write_two_preset_font(const std::filesystem::path& path)
{
    // Starts from one_zone_font and appends a second preset, Pad, reusing instrument 0.
    sf2w::Font font = sf2w::one_zone_font();
    font.Presets.push_back({"Pad", 6, 0, {{sf2w::instrument(0)}}});
    write_file(path, font.bytes());
}

inline void write_one_preset_font(const std::filesystem::path& path)
{
    write_file(path, sf2w::one_zone_font().bytes());
}

inline void write_short_wav(const std::filesystem::path& path)
{
    // A format chunk, then a data chunk of 64 frames whose sample value climbs as (f % 16) / 16,
    // from 0 to 0.9375, and restarts every 16 frames.
    write_file(path, AudioFileBytes::wav()
                         .chunk("fmt ", wav_fmt(1, 1, 44100, 16))
                         .chunk("data", pcm16_le(64, 1, [](int f, int) { return (f % 16) / 16.0; }))
                         .finish());
}

// Index from 0, converted to size_t with no range check.
inline PartSlot& part(EngineState& engine, int index) { return engine.Parts[static_cast<std::size_t>(index)]; }
inline PartLoadPlan& plan(MultiDocument& document, int index) { return document.Plan[static_cast<std::size_t>(index)]; }

// Every part value set away from its default, with every override flag.
inline void set_every_part_value(EngineState& engine, int index)
{
    PartSlot& p = part(engine, index);
    p.Mute = 1;
    p.Solo = 1;
    p.Out = 3;
    engine.PartChannel[index] = (index + 5) % 16;
    p.VolGain = -65;
    p.Panning = 255;
    p.MidiTransp = -12;
    p.Transp = 7;
    p.Tune = -33;
    p.Attack = 0.25f;
    p.Hold = 0.5f;
    p.Decay = 1.5f;
    p.Sustain = 0.5f;
    p.Release = 2.0f;
    p.Velocity = 3.5f;
    p.DrumMode = 1;
    p.ModOff = 1;
    p.XFade = 1200;
    p.PitchBend = 12;
    p.ModFreq = 6.25f;
    p.ModDelay = 0.125f;
    p.ModPitch = 250.0f;
    p.ModVol = 35;
    p.ModAttack = 0.75f;
    p.Cutoff = 1500.0f;
    p.Resonance = 12.5f;
    p.FilterAttack = 0.01f;
    p.FilterHold = 0.02f;
    p.FilterDecay = 0.3f;
    p.FilterSustain = 0.4f;
    p.FilterRelease = 0.6f;
    p.FilterDepth = -0.5f;
    p.FilterVel = 0.25f;
    p.FilterVelStart = 0.125f;
    p.NoFilter = 1;
    PartOverrideFlags& f = p.Flags;
    f.Attack = f.Hold = f.Decay = f.Sustain = f.Release = f.Velocity = 1;
    f.Cutoff = f.Resonance = f.FilterAttack = f.FilterHold = f.FilterDecay = f.FilterRelease = f.FilterSustain = 1;
    f.FilterDepth = f.FilterVel = f.FilterVelStart = 1;
    f.ModFreq = f.ModDelay = f.ModPitch = f.ModVol = f.ModAttack = f.ModOff = 1;
}

}  // namespace tk::test
