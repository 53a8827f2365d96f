#!/usr/bin/env bash
# Builds Quillmere (RelWithDebInfo, Ninja) into ${QUILLMERE_BUILD_DIR:-<repo>/build}.
# Extra arguments go to the CMake configure step, e.g. -DQM_SANITIZE=ON.
# Re-running is incremental; the configure step runs again only when the
# build directory is new or extra arguments were given.
set -euo pipefail

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$script_dir/.." && pwd)
build_dir=${QUILLMERE_BUILD_DIR:-$repo/build}

"$script_dir/deps.sh"

if [[ ! -f "$build_dir/CMakeCache.txt" || $# -gt 0 ]]; then
  cmake -S "$repo" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi

cmake --build "$build_dir" --parallel "$(nproc)"
