#!/usr/bin/env bash
# Builds everything (programs, tests, benchmarks) and runs every test.
#
# Uses the PostgreSQL server named by QUILLMERE_TEST_PG (a libpq keyword
# string) or, when that is unset, a throwaway cluster started for this run.
# Extra arguments go to ctest, e.g. -L sqlite or -R Login.
#
# Fails when ctest fails or when any test was skipped or did not run.
set -euo pipefail

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$script_dir/.." && pwd)
build_dir=${QUILLMERE_BUILD_DIR:-$repo/build}

QUILLMERE_BUILD_TARGETS='' bash "$script_dir/build.sh"

pg_dir=
# shellcheck disable=SC2317  # called from the EXIT trap
cleanup() {
  if [[ -n "$pg_dir" ]]; then
    bash "$script_dir/pg-throwaway.sh" stop "$pg_dir" || true
  fi
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

if [[ -z "${QUILLMERE_TEST_PG+set}" ]]; then
  # The server runs as "postgres" when we are root, so keep it under /tmp.
  if ((EUID == 0)); then
    pg_dir=$(mktemp -d /tmp/quillmere-pg.XXXXXX)
  else
    pg_dir=$(mktemp -d -t quillmere-pg.XXXXXX)
  fi
  QUILLMERE_TEST_PG=$(bash "$script_dir/pg-throwaway.sh" start "$pg_dir")
fi
export QUILLMERE_TEST_PG
# Test fixtures fail instead of skipping when the server is unreachable.
export QUILLMERE_REQUIRE_PG=1
export QT_QPA_PLATFORM=offscreen

log_file=$build_dir/ctest-output.log
set +e
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error \
  -j"$(nproc)" "$@" 2>&1 | tee "$log_file"
ctest_rc=${PIPESTATUS[0]}
set -e

# ctest marks skipped tests "***Skipped" and tests it could not start
# "***Not Run", then lists both (and disabled tests) under
# "The following tests did not run:" as "N - name (Skipped|Disabled|...)".
not_run=$(grep -E '\*\*\*(Skipped|Not Run)|^[[:space:]]+[0-9]+ - .* \((Skipped|Disabled|Not Run)[^)]*\)[[:space:]]*$' "$log_file" || true)

status=0
if ((ctest_rc != 0)); then
  echo "test.sh: ctest failed (exit $ctest_rc)" >&2
  status=1
fi
if [[ -n "$not_run" ]]; then
  echo "test.sh: some tests were skipped or did not run:" >&2
  printf '%s\n' "$not_run" >&2
  status=1
fi
exit "$status"
