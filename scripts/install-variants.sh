#!/usr/bin/env bash
# Makes the variants of an installed tonekeeper.so: one module name per stereo output
# count, which hosts list as plug-ins of their own (with their own unique IDs).
#   scripts/install-variants.sh DIR [--copy] [COUNT ...]
# DIR holds tonekeeper.so. Each COUNT (1..20, by default 1 2 4 8 16) gives
# DIR/tonekeeper_<COUNT>stereo.so, a symbolic link to tonekeeper.so. A host process opens
# a file only once, so all links in one process are one module, announced under the first
# name opened: for hosts that keep several variants in one session, --copy makes copies.
set -euo pipefail

usage() {
    echo "usage: $0 DIR [--copy] [COUNT ...]   (COUNT 1..20)" >&2
    exit 2
}

[ $# -ge 1 ] || usage
dir="$1"
shift
copy=0
if [ "${1:-}" = "--copy" ]; then
    copy=1
    shift
fi
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 2 4 8 16)

if [ ! -f "$dir/tonekeeper.so" ]; then
    echo "install-variants: no tonekeeper.so in $dir (cmake --install first)" >&2
    exit 1
fi
for count in "${counts[@]}"; do
    [[ "$count" =~ ^[0-9]+$ ]] && [ "$count" -ge 1 ] && [ "$count" -le 20 ] || usage
done

for count in "${counts[@]}"; do
    variant="$dir/tonekeeper_${count}stereo.so"
    rm -f "$variant"
    if [ $copy -eq 1 ]; then
        cp "$dir/tonekeeper.so" "$variant"
    else
        ln -s tonekeeper.so "$variant"
    fi
    echo "install-variants: $variant, stereo outputs: $count"
done
