#!/usr/bin/env bash
# Installs the Debian packages needed to build, test, benchmark and fuzz Tonekeeper.
# Does nothing (and needs no network) when everything is already there.
set -euo pipefail

TK_DEBIAN_PACKAGES=(
    cmake
    ninja-build
    g++
    libgtest-dev
    libgmock-dev
    libbenchmark-dev
    clang
    libclang-rt-14-dev
    timgm6mb-soundfont
    sox
    sndfile-programs
    fluidsynth
    fluid-soundfont-gm
    pkg-config
    libgig-dev
    gigtools
    time
)

missing=()
for package in "${TK_DEBIAN_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all ${#TK_DEBIAN_PACKAGES[@]} packages present"
    exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
