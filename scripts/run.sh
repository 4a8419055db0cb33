#!/usr/bin/env bash
# Installs what is missing, builds, and renders the default project through the audio unit the way
# a plugin host does, into orvek.wav (8 bars of "First Strike" following a moving host transport).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target orvek-host
exec build/host/orvek-host render --out "${1:-orvek.wav}" "${@:2}"
