#!/usr/bin/env bash
# Loads a SoundFont as a one-note song needs it, with FluidSynth and with `tonekeeper render`
# (fully resident and with a 100 ms preload), and prints wall time and peak memory of each
# whole process. Both load every sample the font holds before the note plays.
#   bench/compare-load.sh [FONT.sf2]      default: FluidR3_GM.sf2
# TK_BUILD_DIR picks the build folder (build/), TK_RUNS the number of runs whose fastest counts (3).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tonekeeper="$root/${TK_BUILD_DIR:-build}/src/app/tonekeeper"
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
# Middle C for half a second at 120 beats per minute.
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\15\0\220\74\144\203\140\200\74\0\0\377\57\0' >"$scratch/note.mid"

# "seconds megabytes" of the fastest of $runs runs of a command.
fastest() {
    local best="" line
    for _ in $(seq "$runs"); do
        line=$(/usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null | tail -n 1)
        if [ -z "$best" ] || awk -v t="${line% *}" -v b="${best% *}" 'BEGIN { exit !(t < b) }'; then best=$line; fi
    done
    awk -v s="${best% *}" -v k="${best#* }" 'BEGIN { printf "%9.2fs %9.1f MB\n", s, k / 1024 }'
}

echo "$(basename "$font"), $(du -m "$font" | cut -f1) MB"
printf '%-26s' "fluidsynth"
fastest fluidsynth -ni -R 0 -C 0 -o synth.polyphony=384 -F "$scratch/fluid.wav" -r 44100 "$font" "$scratch/note.mid"
for preload in 0 100; do
    printf '%-26s' "tonekeeper preload ${preload} ms"
    fastest "$tonekeeper" render --instrument "$font" --preload-ms "$preload" -o "$scratch/ours.wav" "$scratch/note.mid"
done
