/*
 * Scans a file name for a note name and returns its MIDI key. A note name is a letter A–H, an
 * optional '#', and an octave digit 0–8 or "-1"/"-2". The first match that is set apart by
 * separators wins.
 */
#include "loading/audio/root_key_from_name.h"

#include <algorithm>

namespace tk {

namespace {

constexpr int kNone = -1;  // no character: the start or the end of the name

// Semitones of A..H above C; H is B natural and B is B flat.
constexpr int kLetterSemitone[8] = {9, 10, 0, 2, 4, 5, 7, 11};

// At the start of the name, the note must be followed by a space or underscore. At the end, it
// must be preceded by a space, underscore or dot. Elsewhere, the same space or underscore must
// stand on both sides.
bool separated(int before, int after)
{
    if (before == kNone) return after == ' ' || after == '_';
    if (after == kNone) return before == ' ' || before == '_' || before == '.';
    return before == after && (before == ' ' || before == '_');
}

}  // namespace

std::int16_t root_key_from_name(std::string_view name)
{
    const std::size_t n = name.size();
    std::size_t i = 0;
    while (i < n) {
        char letter = name[i];
        if (letter < 'A' || letter > 'H') {
            ++i;
            continue;
        }
        int key = kLetterSemitone[letter - 'A'];
        int before = i > 0 ? static_cast<unsigned char>(name[i - 1]) : kNone;
        std::size_t at = i + 1;
        // A note letter in the last position cannot carry an octave, so the scan ends.
        if (at >= n) return -1;
        if (name[at] == '#') {
            ++key;
            if (++at >= n) return -1;
        }
        std::size_t octaveEnd;
        if (name[at] == '-' && at + 1 < n && (name[at + 1] == '1' || name[at + 1] == '2')) {
            key += name[at + 1] == '1' ? 12 : 0;
            octaveEnd = at + 2;
        } else if (name[at] >= '0' && name[at] <= '8') {
            // C3 gives 0 + 24 + 36 = 60; "-2" adds nothing, and "-1" adds 12.
            key += 24 + 12 * (name[at] - '0');
            octaveEnd = at + 1;
        } else {
            // Without an octave the scan resumes after the character that broke the pattern.
            i = at + 1;
            continue;
        }
        int after = octaveEnd < n ? static_cast<unsigned char>(name[octaveEnd]) : kNone;
        // High notes are capped: H8 would be 11 + 24 + 96 = 131, and becomes 127.
        if (separated(before, after)) return static_cast<std::int16_t>(std::min(key, 127));
        i = octaveEnd + 1;
    }
    return -1;
}

}  // namespace tk
