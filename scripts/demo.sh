#!/usr/bin/env bash
# Sets up a fresh clone and renders the demo song through a General MIDI sound font.
#   scripts/demo.sh            build/ (optimised), then demo.wav in the current folder
# TK_BUILD_DIR chooses another build folder.
set -euo pipefail

here="$(pwd)"
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/install-deps.sh

build="${TK_BUILD_DIR:-build}"
jobs="${TK_JOBS:-$(nproc)}"
cmake -S . -B "$build" -G Ninja -DTK_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$jobs" --target tonekeeper

"$build/src/app/tonekeeper" render --instrument /usr/share/sounds/sf2/TimGM6mb.sf2 \
    -o "$here/demo.wav" demo/demo.mid
