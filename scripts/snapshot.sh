#!/usr/bin/env bash
# Redraws the README's picture of the editor, docs/editor.png, with orvek-host snapshot (the
# hosted editor at 1280 x 720). Further options go to the snapshot command.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target orvek-host
mkdir -p docs
exec build/host/orvek-host snapshot --out docs/editor.png --width 1280 --height 720 "$@"
