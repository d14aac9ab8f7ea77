#!/usr/bin/env bash
# Builds the project (Release) and renders through the effect with the command-line host.
# Without arguments it renders five frames of the built-in test frame with the film look on (film
# undula and gate weave switched on) into morvalen-frame.01.png ... morvalen-frame.05.png in the
# working folder, replacing earlier ones. Arguments are passed to the host instead.
set -euo pipefail
source "$(dirname "$0")/configure.sh"
configure_build "" >/dev/null
cmake --build "$repository_root/$build_dir" -j "$(nproc)" --target morvalen-host
if [ $# -eq 0 ]; then
  set -- --frames 5 -y -o morvalen-frame.%02d.png
fi
exec "$repository_root/$build_dir/Morvalen.bundle/Contents/MacOS/morvalen-host" "$@"
