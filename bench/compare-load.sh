#!/usr/bin/env bash
# Loads a SoundFont as a one-note song needs it, with FluidSynth and with `tonekeeper render`
# (fully resident and with a 100 ms preload), and prints wall time and peak memory of each
# whole process. Both load every sample the font holds before the note plays.
#   bench/compare-load.sh [FONT.sf2]      default: FluidR3_GM.sf2
# TK_BUILD_DIR picks the build folder (build/), TK_TONEKEEPER another binary, TK_RUNS the number of runs whose fastest counts (3).
# A SoundFont 3 is also loaded with no decoded samples cached yet ("first load"); the cache of
# the other runs is a scratch one. CPU seconds (user + system) are printed beside the wall time,
# as they vary less on a busy machine.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tonekeeper="${TK_TONEKEEPER:-$root/${TK_BUILD_DIR:-build}/src/app/tonekeeper}"
export XDG_CACHE_HOME
runs="${TK_RUNS:-3}"
font="${1:-/usr/share/sounds/sf2/FluidR3_GM.sf2}"

for tool in "$tonekeeper" "$(command -v fluidsynth || true)" /usr/bin/time "$font"; do
    if [ -z "$tool" ] || [ ! -e "$tool" ]; then
        echo "compare-load: needs fluidsynth, /usr/bin/time, a built tonekeeper (${tonekeeper}) and ${font}" >&2
        exit 1
    fi
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
XDG_CACHE_HOME="$scratch/cache"
# Middle C for half a second at 120 beats per minute.
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\15\0\220\74\144\203\140\200\74\0\0\377\57\0' >"$scratch/note.mid"

# Wall seconds, peak megabytes and CPU seconds of the fastest of $runs runs of a command;
# with TK_FRESH_CACHE=1 the decoded-sample cache is emptied before each run.
fastest() {
    local best="" line
    for _ in $(seq "$runs"); do
        if [ "${TK_FRESH_CACHE:-0}" = 1 ]; then rm -rf "$XDG_CACHE_HOME"; fi
        line=$(/usr/bin/time -f '%e %M %U %S' "$@" 2>&1 >/dev/null | tail -n 1)
        if [ -z "$best" ] || awk -v t="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(t < b) }'; then best=$line; fi
    done
    echo "$best" | awk '{ printf "%9.2fs %9.1f MB %8.2fs CPU\n", $1, $2 / 1024, $3 + $4 }'
}

echo "$(basename "$font"), $(du -m "$font" | cut -f1) MB"
printf '%-26s' "fluidsynth"
fastest fluidsynth -ni -R 0 -C 0 -o synth.polyphony=384 -F "$scratch/fluid.wav" -r 44100 "$font" "$scratch/note.mid"
if [ "${font##*.}" = sf3 ]; then
    printf '%-26s' "tonekeeper first load"
    TK_FRESH_CACHE=1 fastest "$tonekeeper" render --instrument "$font" -o "$scratch/ours.wav" "$scratch/note.mid"
fi
for preload in 0 100; do
    printf '%-26s' "tonekeeper preload ${preload} ms"
    fastest "$tonekeeper" render --instrument "$font" --preload-ms "$preload" -o "$scratch/ours.wav" "$scratch/note.mid"
done
