#!/usr/bin/env bash
# Builds the project (Release) and runs the command-line host on its built-in defaults.
# Arguments are passed to the host.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target morvalen-host
exec build/Morvalen.bundle/Contents/MacOS/morvalen-host "$@"
