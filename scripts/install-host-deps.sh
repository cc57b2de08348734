#!/usr/bin/env bash
# Installs the plug-in scanners of two real hosts, which the tests run on tonekeeper.so:
# ardour (ardour-vst-scanner) and qtractor (qtractor_plugin_scan), and jalv, the LV2 host
# the tests run the LV2 bundle in. They are large (about 60 MB to download, 240 MB
# installed), so only the test set-up installs them, never the demo. Does nothing when
# all are there.
set -euo pipefail

exec "$(dirname "${BASH_SOURCE[0]}")/apt-install-missing.sh" install-host-deps ardour qtractor jalv
