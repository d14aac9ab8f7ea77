# Sourced by the build scripts: how each build folder is configured, in one place, so that the
# scripts sharing a folder never configure it differently (which would rebuild it).
#   configure_build ""        Release in build/
#   configure_build address   AddressSanitizer + UndefinedBehaviorSanitizer with the fuzzing
#                             coverage in build-address/: its tests and the fuzzers share one build
#   configure_build thread    ThreadSanitizer in build-thread/
# Sets build_dir (relative to the repository's root). Further arguments go to cmake, and so do the
# options in MORVALEN_CMAKE_OPTIONS: CI sets it for its unity builds without benchmarks. Unset, it
# switches the unity build and the precompiled headers off, so that a folder that CI's options
# were once used in is built plainly again for local work.

repository_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

configure_build() {
  local sanitize="$1"
  shift
  local options=(-G Ninja)
  case "$sanitize" in
    "")
      build_dir=build
      options+=(-DCMAKE_BUILD_TYPE=Release) ;;
    address)
      build_dir=build-address
      options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVALEN_SANITIZE=address -DMORVALEN_FUZZ=ON
                -DMORVALEN_BUILD_BENCH=OFF) ;;
    thread)
      build_dir=build-thread
      options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVALEN_SANITIZE=thread -DMORVALEN_BUILD_BENCH=OFF) ;;
    *)
      echo "Unknown sanitizer '$sanitize': address or thread" >&2
      return 2 ;;
  esac
  local extra=()
  read -r -a extra <<<"${MORVALEN_CMAKE_OPTIONS-"-DMORVALEN_UNITY_BUILD=OFF -DMORVALEN_PRECOMPILED_HEADERS=OFF"}"
  cmake -S "$repository_root" -B "$repository_root/$build_dir" "${options[@]}" "${extra[@]}" "$@"
}
