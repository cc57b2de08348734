/*
 * Reads a voice chunk and zone chunks into VoiceParams and ZoneParams. read_voice walks the
 * voice's child chunks in order. A LIST whose type enter_list knows resets the matching counter or
 * list and is entered; any other LIST is stepped over. Every other chunk goes to read_voice_item,
 * which fills fields by the chunk's four-character id, using Counts to keep the first items of
 * each kind. read_zone reads fixed fields, then the following chunks for its key and velocity
 * windows. Levels, tunes and ranges are clamped as they are read.
 */
#include "loading/exb/exb_voice.h"

#include <algorithm>

namespace tk::exb {

namespace {

// Levels and times beyond these are damage, not sound design.
constexpr float kMaxDecibels = 200;
constexpr float kMaxCents = 12000;
constexpr float kMaxLevel = 1000;

// Clamps to ±limit, so 50000 cents with kMaxCents becomes 12000.
float bounded(float v, float limit) { return std::clamp(v, -limit, limit); }

int key_value(int v) { return std::clamp(v, 0, 127); }

// A pan byte of 63 is the hard right, as 64 would be.
int pan_value(std::int8_t v) { return v == 63 ? 64 : v; }

Window read_window(const Bank& bank, std::int64_t body)
{
    const int low = bank.u8(body + 4), high = bank.u8(body + 7);
    // The four points are low, low plus the fade-in width, high minus the fade-out width, and
    // high. Bytes 20, 10, 5 and 100 give 20, 30, 95, 100.
    return {key_value(low), key_value(low + bank.u8(body + 5)), key_value(high - bank.u8(body + 6)), key_value(high)};
}

SixStageEnvelope read_envelope(const Bank& bank, std::int64_t body)
{
    SixStageEnvelope e;
    // Six stages lie nine bytes apart. Times are taken as stored, and only levels are bounded.
    for (std::size_t k = 0; k < 6; ++k) {
        const auto at = body + 9 * static_cast<std::int64_t>(k);
        e.Times[k] = bank.bef(at + 10);
        e.Levels[k] = bounded(bank.bef(at + 14), kMaxLevel);
    }
    return e;
}

void read_oscillator(const Bank& bank, std::int64_t body, VoiceParams& v)
{
    v.StartPercent = std::clamp(bank.bef(body + 10), 0.0f, 100.0f);
    v.CoarseTune = bank.s8(body + 14);
    v.Transpose = bank.s8(body + 15);
    v.FineTune = bounded(bank.bef(body + 16), kMaxCents);
    v.KeyTrackingOff = bank.u8(body + 24) != 0;
    v.Mode = bank.u8(body + 25);
}

// Counters of the items kept so far; entering an item list starts its count again.
struct Counts {
    // Windows are kept only after a "TWL " list has been entered.
    bool WindowsOn = false;
    std::size_t Windows = 0, Envelopes = 0, Lfos = 0;
};

bool enter_list(const Bank& bank, const Chunk& c, VoiceParams& v, Counts& n)
{
    const std::int64_t type = c.body();
    if (bank.id_is(type, "TWL ")) {
        n.WindowsOn = true;
        n.Windows = 0;
    } else if (bank.id_is(type, "CCWL")) {
        v.ControllerWindows.clear();
    } else if (bank.id_is(type, "EvL ")) {
        n.Envelopes = 0;
    } else if (bank.id_is(type, "CrdL")) {
        v.Cords.clear();
    } else if (bank.id_is(type, "LFOL")) {
        n.Lfos = 0;
    } else {
        // An unknown list is not entered, because read_voice has already set pos past its end.
        return false;
    }
    return true;
}

void read_voice_item(const Bank& bank, const Chunk& c, VoiceParams& v, Counts& n)
{
    const std::int64_t body = c.body();
    if (bank.id_is(c.At, "ETW ") && n.WindowsOn) {
        // The first window is the key range and the second the velocity range; later ones are
        // counted and dropped.
        if (n.Windows < 2) (n.Windows == 0 ? v.Key : v.Velocity) = read_window(bank, body);
        ++n.Windows;
    } else if (bank.id_is(c.At, "ECCw")) {
        const int code = bank.u8(body + 9);
        if (code != 0 && v.ControllerWindows.size() < kMaxControllerWindows)
            v.ControllerWindows.push_back({code, read_window(bank, body)});
    } else if (bank.id_is(c.At, "E5Oc")) {
        read_oscillator(bank, body, v);
    } else if (bank.id_is(c.At, "E5Am")) {
        v.Volume = bounded(bank.bef(body + 4), kMaxDecibels);
        v.Pan = pan_value(bank.s8(body + 8));
    } else if (bank.id_is(c.At, "E5Fl")) {
        v.FilterType = bank.u8(body + 4);
        v.HasCutoff = true;
        v.Cutoff = bank.bef(body + 5);
        v.Resonance = bounded(bank.bef(body + 9), kMaxLevel);
    } else if (bank.id_is(c.At, "E5Ev")) {
        if (n.Envelopes < 2) v.Envelopes[n.Envelopes++] = read_envelope(bank, body);
    } else if (bank.id_is(c.At, "E5Cd")) {
        if (v.Cords.size() < kMaxCords)
            v.Cords.push_back({bank.u8(body + 4), bank.u8(body + 5), bounded(bank.bef(body + 6), kMaxLevel)});
    } else if (bank.id_is(c.At, "E5LF")) {
        if (n.Lfos < 2) v.Lfos[n.Lfos++] = {bounded(bank.bef(body + 4), 1e6f), bounded(bank.bef(body + 8), 1e6f)};
    }
}

}  // namespace

Window Window::operator&(const Window& o) const
{
    // Gives the overlap, using the later low and fade-in end and the earlier fade-out start and
    // high. {0,10,127,127} & {20,20,100,100} gives {20,20,100,100}.
    return {std::max(Low, o.Low), std::max(FadeInEnd, o.FadeInEnd), std::min(FadeOutStart, o.FadeOutStart),
            std::min(High, o.High)};
}

VoiceParams read_voice(const Bank& bank, std::int64_t at)
{
    VoiceParams v;
    Counts n;
    const Chunk voice = chunk_at(bank, at);
    // A stored length that runs past the bank is cut at the bank's end, and pos + 8 keeps each
    // chunk header inside it.
    const std::int64_t end = std::min(voice.end(), bank.size());
    for (std::int64_t pos = voice.body(); pos + 8 <= end;) {
        const Chunk c = chunk_at(bank, pos);
        pos = c.end();
        if (bank.id_is(c.At, "LIST")) {
            // Entering a known list steps over its four-byte type to its first child, instead of
            // skipping the whole list.
            if (enter_list(bank, c, v, n)) pos = c.body() + 4;
            continue;
        }
        read_voice_item(bank, c, v, n);
    }
    return v;
}

ZoneParams read_zone(const Bank& bank, std::int64_t at)
{
    ZoneParams z;
    // The fields follow the eight-byte chunk header.
    const std::int64_t body = at + 8;
    z.SampleId = bank.be16(body + 4);
    z.FineTune = bounded(bank.bef(body + 6), kMaxCents);
    z.RootKey = bank.u8(body + 10);
    z.Volume = bounded(bank.bef(body + 11), kMaxDecibels);
    z.Pan = pan_value(bank.s8(body + 15));
    int windows = 0;
    // Reading starts after the zone chunk and stops at the next Zhdr, after two windows, after
    // kMaxZoneChunks chunks, or at the bank's end.
    std::int64_t pos = chunk_at(bank, at).end();
    // A zone ends at its second window; the next zone's header ends one that has fewer.
    for (int n = 0; n < kMaxZoneChunks && windows < 2 && pos + 8 <= bank.size(); ++n) {
        const Chunk c = chunk_at(bank, pos);
        pos = c.end();
        if (bank.id_is(c.At, "Zhdr")) break;
        // A new window list restarts the count and is entered rather than skipped.
        if (bank.id_is(c.At, "LIST") && bank.id_is(c.body(), "TWL ")) {
            windows = 0;
            pos = c.body() + 4;
        } else if (bank.id_is(c.At, "ETW ")) {
            (windows++ == 0 ? z.Key : z.Velocity) = read_window(bank, c.body());
        }
    }
    return z;
}

}  // namespace tk::exb
