#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages. Safe to run again:
# apt-get skips what is already present, and the package index is refreshed only when
# something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config lld
  python3
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev
  libexiv2-dev
  libopenexr-dev libpng-dev libjpeg62-turbo-dev libtiff-dev
  zlib1g-dev
  libcereal-dev rapidjson-dev
  nlohmann-json3-dev
  libsqlite3-dev libsqlitecpp-dev sqlite3
  libarmadillo-dev
  libtbb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfuzzer-14-dev
  qemu-user
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "All dependencies are installed."
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
