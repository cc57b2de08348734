#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "engine/block_gate.h"
#include "engine/engine_limits.h"
#include "engine/records.h"
#include "engine/streaming/stream_state.h"
#include "engine/voice.h"

namespace tk {

// What the engine tells the editor; calls arrive on the thread that caused
// them (the audio thread for MIDI and rendering) and must not block.
enum NotificationKind { kNotifyRefresh = 1, kNotifyKeyDisplay = 2, kNotifyRedraw = 3 };

class EngineListener {
public:
    virtual ~EngineListener() = default;
    virtual void engine_notification(int kind, int part) = 0;
};

// Who writes what. "Held" means inside an EngineHold (block_gate.h): the
// user-interface thread has raised Busy and the audio path has left its
// block, so nothing else touches the records until the hold ends.
struct EngineState {
    EngineState();
    ~EngineState();
    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;

    // Global settings. [user-interface thread, held] writes every field the
    // audio path reads (levels, quality, velocity sensitivity, polyphony,
    // smoothing, MIDI filter, streaming, outputs, rate, block size); [audio
    // thread, render worker] read.
    float MasterGain = 0.5f;
    float MasterLevel = -6.0f;
    int LastOutputPair = 15;
    int StereoOutputs = 15;
    int StreamingSize = 32768;
    int StreamingPreloadTime = 0;
    int HQResampling = 2;
    int GeneralMidiLoad = 0;
    int VariantOutputs = 0;
    int ShowOutputsAsMonoPair = 0;
    char VariantId[4] = {};
    int VariantSingleOutput = 0;
    int ReceiveProgramChanges = 0;
    int PolyphonyLimiter = 0;
    int VelocitySensitivity = 1000;
    int HostKind = 0;
    std::string CurrentMultiPath;  // the multi file last opened or saved; empty after a reset or a restored chunk
    int ClearBeforePatchLoad = 1;
    int ClearBeforeSampleLoad = 0;
    int SmoothVolumeController = 20;
    int SmoothCrossfadeController = 50;
    int MidiFilter[128] = {};
    int MidiFilterDefault[128] = {};
    float SampleRate = 44100.0f;
    int BlockSize = 2048;         // also [audio thread] when a host block outgrows it
    long long ResidentBytes = 0;  // [user-interface thread] only

    // The hand-off. [user-interface thread] raises and lowers Busy (a count:
    // holds nest, suspension is one of them); [audio thread] enters Gate.
    std::atomic<int> Busy{0};             // not 0: MIDI and rendering skipped
    std::atomic<int> RenderSuspended{0};  // sample data being re-read
    BlockGate Gate{Busy};

    // Instrument records. [user-interface thread, held] installs, replaces
    // and frees pool entries and points parts at them; [audio thread, render
    // worker] read them. A part's own settings (levels, pan, tuning) are
    // written by the editor while rendering goes on, as single values.
    std::array<Instrument, kInstrumentPoolSize> InstrumentPool;
    std::array<PartSlot, kPartCount> Parts;  // controller state in them: [audio thread]
    int PartSilenced[kPartCount] = {};       // [user-interface thread]
    int PartChannel[kPartCount] = {};        // [user-interface thread, held] writes; [audio thread] reads

    // Voices. [audio thread] between blocks (MIDI) and [render worker] within
    // them, each voice by one thread at a time; [user-interface thread, held]
    // stops them all. Stream sync: [audio thread, render worker, stream reader].
    std::unique_ptr<Voice[]> Voices;            // kVoicePoolAllocated records, kVoiceCount used
    std::unique_ptr<SegmentSync[]> StreamSync;  // per voice record: its segments' pending flags and done events

    // [audio thread] MIDI state of the engine as a whole.
    int PartKeyHeld[kPartCount] = {};  // key display state shown by the editor
    int RandomValue = 0;
    unsigned RandomSeed = 0;  // private generator: the audio path takes no library lock
    unsigned VoiceCounter = 0;

    // Built at construction, read by every thread.
    float PanLeft[2 * kPanRange + 1] = {};
    float PanRight[2 * kPanRange + 1] = {};

    EngineListener* Listener = nullptr;  // [user-interface thread, held] set; called from the audio thread

    Voice& voice(int i) { return Voices[static_cast<std::size_t>(i)]; }
    float pan_left(int p) const { return PanLeft[p + kPanRange]; }
    float pan_right(int p) const { return PanRight[p + kPanRange]; }
    void notify(int kind, int part) const
    {
        if (Listener) Listener->engine_notification(kind, part);
    }
};

inline bool valid_part(int part) { return part >= 0 && part < kPartCount; }

// Frame counts the engine derives are multiples of 4 and at least 4.
int frames_for_seconds(const EngineState& engine, double seconds);
int frames_for_ms(const EngineState& engine, double ms);
inline int round_down4(int frames) { return frames & ~3; }

void set_master_level(EngineState& engine, float db);
// The global sound settings of a new multi. Resampling quality is the one
// that differs: a reset chooses it, a multi file that leaves it out means 0.
void reset_sound_settings(EngineState& engine, int hqResampling);
void reset_part_controllers(PartSlot& part);
void redraw_random(EngineState& engine);

void update_silencing(EngineState& engine);
void apply_silencing(EngineState& engine);

void free_instrument(Instrument& instrument);
void free_all_instruments(EngineState& engine);
void collect_unreferenced_instruments(EngineState& engine);
void count_resident_bytes(EngineState& engine);

// The preset the part plays, or nullptr when it has none to play.
Preset* current_preset(EngineState& engine, int part);
void show_zone_values_on_part(EngineState& engine, int part);
// [user-interface thread, held] Every voice stops: its queued reads are
// dropped and its stream memory given back (the readers go on serving the
// other engines of the process).
void stop_all_voices(EngineState& engine);
// [user-interface thread, held] The same for the voices of one part only.
void stop_part_voices(EngineState& engine, int part);
void set_part_output(EngineState& engine, int part, int pair);
void link_part(EngineState& engine, int a, int b);
void reelect_owners(EngineState& engine);

}  // namespace tk
