#!/usr/bin/env bash
# Builds the project (Release) and renders through the effect with the command-line host.
# Without arguments it renders five frames of the built-in test frame with the film look on (film
# undula and gate weave switched on) into morvalen-frame.01.png ... morvalen-frame.05.png in the
# working folder, replacing earlier ones. Arguments are passed to the host instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target morvalen-host
if [ $# -eq 0 ]; then
  set -- --frames 5 -y -o morvalen-frame.%02d.png
fi
exec "$root/build/Morvalen.bundle/Contents/MacOS/morvalen-host" "$@"
