#!/usr/bin/env bash
# What the README's two commands build: run.sh the two programs only, then starts
# Quillmere; test.sh everything. cmake, ctest and dpkg-query are stand-ins that
# record how they were called, so nothing is built, installed or tested here.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stubs=$work/stubs
mkdir -p "$stubs"
export QM_CALLS=$work/calls

# Every package is installed.
cat >"$stubs/dpkg-query" <<'STUB'
#!/usr/bin/env bash
printf 'install ok installed'
STUB

# Configuring writes build.ninja; building writes stand-ins of the two programs.
cat >"$stubs/cmake" <<'STUB'
#!/usr/bin/env bash
echo "cmake $*" >>"$QM_CALLS"
while (($#)); do
  case $1 in
    -B) mkdir -p "$2" && touch "$2/build.ninja"; shift ;;
    --build)
      mkdir -p "$2/bin"
      for program in quillmere quillmere-db; do
        printf '#!/usr/bin/env bash\necho "%s $*" >>"$QM_CALLS"\n' "$program" >"$2/bin/$program"
        chmod +x "$2/bin/$program"
      done
      shift ;;
  esac
  shift
done
STUB

cat >"$stubs/ctest" <<'STUB'
#!/usr/bin/env bash
echo "ctest $*" >>"$QM_CALLS"
STUB
chmod +x "$stubs"/*

failures=0
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
build_calls() { grep -E '^cmake --build ' "$QM_CALLS" || true; }

run_script() { # run_script NAME [VARIABLE=VALUE...]
  local script=$1
  shift
  : >"$QM_CALLS"
  if ! env PATH="$stubs:$PATH" QUILLMERE_BUILD_DIR="$work/build" "$@" bash "$repo/scripts/$script" >"$work/out" 2>&1; then
    echo "FAILED: $script exits non-zero:" >&2
    cat "$work/out" >&2
    failures=$((failures + 1))
  fi
  echo "--- $script:" && cat "$QM_CALLS"
}

# A first run on a fresh build folder: configures, builds the two programs, starts Quillmere.
rm -rf "$work/build"
run_script run.sh
check "run.sh configures the build folder" grep -qE "^cmake -S $repo -B $work/build " "$QM_CALLS"
check "run.sh builds exactly the two programs" \
  test "$(build_calls | sed -E 's/ --parallel [0-9]+//')" = "cmake --build $work/build --target quillmere quillmere-db"
check "run.sh starts Quillmere" grep -qx "quillmere " "$QM_CALLS"

# The test command builds everything, even with a limit left in the environment.
for limit in "" "quillmere quillmere-db"; do
  run_script test.sh QUILLMERE_TEST_PG="host=/nonexistent" QUILLMERE_BUILD_TARGETS="$limit"
  check "test.sh builds every target (QUILLMERE_BUILD_TARGETS='$limit')" \
    test "$(build_calls | sed -E 's/ --parallel [0-9]+//')" = "cmake --build $work/build"
  check "test.sh runs the tests" grep -qE "^ctest --test-dir $work/build " "$QM_CALLS"
done

exit $((failures > 0))
