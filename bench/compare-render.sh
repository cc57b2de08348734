#!/usr/bin/env bash
# Renders the same MIDI files through FluidSynth (effects off, our pool's polyphony) and
# through `tonekeeper render` (one thread, quality 2), with each General MIDI font, and
# prints both wall times and their ratio. Loading the font counts for both.
#   bench/compare-render.sh [SONG.mid ...]      default: the dense 16-channel file and the demo
# TK_BUILD_DIR picks the build folder (build/), TK_RUNS the number of runs whose fastest counts (1).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tonekeeper="$root/${TK_BUILD_DIR:-build}/src/app/tonekeeper"
runs="${TK_RUNS:-1}"
fonts=(/usr/share/sounds/sf2/TimGM6mb.sf2 /usr/share/sounds/sf2/FluidR3_GM.sf2)
songs=("$@")
[ ${#songs[@]} -gt 0 ] || songs=("$root/bench/compare-render-dense.mid" "$root/demo/demo.mid")

for tool in "$tonekeeper" "$(command -v fluidsynth || true)"; do
    if [ -z "$tool" ] || [ ! -x "$tool" ]; then
        echo "compare-render: needs fluidsynth and a built tonekeeper (${tonekeeper})" >&2
        exit 1
    fi
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The fastest of $runs wall times of a command, in seconds.
fastest() {
    local best="" start end took
    for _ in $(seq "$runs"); do
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        took=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
        if [ -z "$best" ] || awk -v t="$took" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$took; fi
    done
    printf '%.2f' "$best"
}

printf '%-28s %-16s %12s %12s %8s\n' song font fluidsynth tonekeeper ratio
for song in "${songs[@]}"; do
    for font in "${fonts[@]}"; do
        [ -f "$font" ] || continue
        fluid=$(fastest fluidsynth -ni -R 0 -C 0 -o synth.polyphony=384 -F "$scratch/fluid.wav" -r 44100 "$font" "$song")
        ours=$(fastest "$tonekeeper" render --instrument "$font" --threads 0 --quality 2 -o "$scratch/ours.wav" "$song")
        printf '%-28s %-16s %11ss %11ss %7.1fx\n' "$(basename "$song")" "$(basename "$font" .sf2)" "$fluid" "$ours" \
            "$(awk -v f="$fluid" -v o="$ours" 'BEGIN { print f / o }')"
    done
done
