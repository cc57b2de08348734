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
    lld
    libclang-rt-14-dev
    timgm6mb-soundfont
    sox
    sndfile-programs
    fluidsynth
    fluid-soundfont-gm
    pkg-config
    libgig-dev
    libsndfile1-dev
    sf3convert
    gigtools
    time
    libx11-dev
    libxext-dev
    libfreetype-dev
    libfontconfig-dev
    fonts-dejavu-core
    fonts-liberation
    libpng-dev
    zlib1g-dev
    xvfb
    xdotool
    x11-utils
    imagemagick
    libasound2-dev
    libjack-jackd2-dev
    jackd2
    lv2-dev
    lilv-utils
    sordi
)

exec "$(dirname "${BASH_SOURCE[0]}")/apt-install-missing.sh" install-deps "${TK_DEBIAN_PACKAGES[@]}"
