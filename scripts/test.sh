#!/usr/bin/env bash
# Sets up a fresh clone and runs the tests.
#   scripts/test.sh              build/       optimised build, every test
#   scripts/test.sh --sanitize   build-asan/  AddressSanitizer + UBSan, every test
#   scripts/test.sh --tsan       build-tsan/  ThreadSanitizer, the engine, plug-in and standalone tests
#   scripts/test.sh --fuzz       build-fuzz/  clang + libFuzzer, each fuzzer for 30 s (TK_FUZZ_SECONDS)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

mode=default
case "${1:-}" in
    "") ;;
    --sanitize) mode=sanitize ;;
    --tsan) mode=tsan ;;
    --fuzz) mode=fuzz ;;
    *) echo "usage: $0 [--sanitize | --tsan | --fuzz]" >&2; exit 2 ;;
esac

scripts/install-deps.sh
if [ "$mode" != fuzz ]; then
    scripts/install-host-deps.sh  # real hosts' scanners for the module tests
fi

jobs="${TK_JOBS:-$(nproc)}"
common=(-G Ninja -DTK_WERROR=ON)

case "$mode" in
default)
    cmake -S . -B build "${common[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build --parallel "$jobs"
    ctest --test-dir build --output-on-failure -j "$jobs"
    ;;
sanitize)
    # Debug keeps assertions on; -O1 keeps the instrumented suite reasonably quick.
    cmake -S . -B build-asan "${common[@]}" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DTK_SANITIZE=ON -DTK_BENCH=OFF
    cmake --build build-asan --parallel "$jobs"
    ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:check_initialization_order=1}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
    LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan-suppressions.txt}" \
        ctest --test-dir build-asan --output-on-failure -j "$jobs"
    ;;
tsan)
    # The threads meet in the engine (render workers, disk readers, the hand-off
    # with the user-interface thread), in the plug-in object around it, in the editor
    # that the audio path posts repaints to and in the standalone host's device threads.
    cmake -S . -B build-tsan "${common[@]}" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DTK_TSAN=ON -DTK_BENCH=OFF
    cmake --build build-tsan --parallel "$jobs" \
        --target tk_engine_tests tk_plugin_tests tk_editor_tests tk_standalone_tests
    TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}" \
        ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L 'engine|plugin|editor|standalone'
    ;;
fuzz)
    cmake -S . -B build-fuzz "${common[@]}" -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTK_FUZZ=ON -DTK_BENCH=OFF
    cmake --build build-fuzz --parallel "$jobs" --target tk_fuzz_all
    listed="$(ctest --test-dir build-fuzz -N -L fuzz)"
    if grep -q 'Total Tests: 0' <<<"$listed"; then
        echo "test.sh: no fuzz targets yet"
    else
        LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan-suppressions.txt}" \
            ctest --test-dir build-fuzz -L fuzz --output-on-failure --no-tests=ignore -j "$jobs"
    fi
    ;;
esac
