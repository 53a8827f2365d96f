#!/usr/bin/env bash
# Checks the house style of every C++ file under src/, tests/ and bench/:
#   - the layout of .clang-format (clang-format --dry-run --Werror);
#   - the checks that .clang-tidy enables, on the sources of an existing build
#     (${QUILLMERE_BUILD_DIR:-<repo>/build}, which must have been built: the
#     generated headers of the windows are read too).
# Installs clang-format and clang-tidy when they are missing. Prints the files and
# findings and fails when there is any. `--format-only` skips clang-tidy.
set -euo pipefail

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$script_dir/.." && pwd)
build_dir=${QUILLMERE_BUILD_DIR:-$repo/build}
cd "$repo"

missing=()
command -v clang-format >/dev/null 2>&1 || missing+=(clang-format)
command -v clang-tidy >/dev/null 2>&1 || missing+=(clang-tidy)
if ((${#missing[@]} > 0)); then
  sudo_cmd=()
  ((EUID == 0)) || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
status=0

unformatted=()
for f in "${files[@]}"; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done
if ((${#unformatted[@]} > 0)); then
  echo "check-style: ${#unformatted[@]} file(s) differ from .clang-format (clang-format -i FILE):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  status=1
else
  echo "check-style: all ${#files[@]} files follow .clang-format"
fi

if [[ "${1:-}" == "--format-only" ]]; then
  exit "$status"
fi

if [[ ! -f "$build_dir/compile_commands.json" ]]; then
  echo "check-style: no $build_dir/compile_commands.json; build first (scripts/build.sh)" >&2
  exit 1
fi
mapfile -t sources < <(printf '%s\n' "${files[@]}" | grep '\.cpp$')
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# -quiet keeps the summary lines of clean files out; findings are "file:line:col: warning: ... [check]".
run-clang-tidy -quiet -p "$build_dir" -j "$(nproc)" "${sources[@]/#/$repo/}" >"$log" 2>&1 || true
# run-clang-tidy colours its output whatever the terminal: the colour codes go first.
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' | sort -u || true)
if [[ -n "$findings" ]]; then
  echo "check-style: clang-tidy findings:" >&2
  echo "$findings" >&2
  status=1
else
  echo "check-style: clang-tidy clean on ${#sources[@]} sources"
fi
exit "$status"
