#!/usr/bin/env bash
# Installs those of the given Debian packages that are missing, with apt-get (through
# sudo when not root). Does nothing, and needs no network, when all are there.
#   scripts/apt-install-missing.sh LABEL PACKAGE...
set -euo pipefail

label="$1"
shift

missing=()
for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "$label: all $# packages present"
    exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

echo "$label: installing ${missing[*]}"
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
