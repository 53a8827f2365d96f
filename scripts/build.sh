#!/usr/bin/env bash
# Builds Quillmere (RelWithDebInfo, Ninja) into ${QUILLMERE_BUILD_DIR:-<repo>/build}:
# everything (the programs, the tests, the benchmarks), or only the targets that
# QUILLMERE_BUILD_TARGETS names (space-separated, e.g. "quillmere quillmere-db").
# Extra arguments go to the CMake configure step, e.g. -DQM_SANITIZE=ON.
# Re-running is incremental: the configure step runs only when there is no
# complete configuration yet or extra arguments were given; after that Ninja
# re-runs CMake itself when CMakeLists.txt files change.
set -euo pipefail

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$script_dir/.." && pwd)
build_dir=${QUILLMERE_BUILD_DIR:-$repo/build}

bash "$script_dir/deps.sh"

if [[ ! -f "$build_dir/build.ninja" || $# -gt 0 ]]; then
  cmake -S "$repo" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi

targets=()
read -ra targets <<<"${QUILLMERE_BUILD_TARGETS:-}"
cmake --build "$build_dir" --parallel "$(nproc)" ${targets[@]+--target "${targets[@]}"}
