#!/usr/bin/env bash
# Builds Quillmere with AddressSanitizer and UndefinedBehaviorSanitizer
# (-DQM_SANITIZE=ON, no benchmarks) into ${QUILLMERE_BUILD_DIR:-<repo>/build-asan}
# and runs every test there through test.sh, on SQLite and on PostgreSQL
# (QUILLMERE_TEST_PG as for test.sh). Extra arguments go to ctest.
#
# Every sanitizer finding, leaks included, stops the process that made it, also
# in a program that a test starts (quillmere-db) and whose output the test keeps
# to itself. AddressSanitizer and LeakSanitizer reports go to files in
# <build>/sanitizer-reports; UndefinedBehaviorSanitizer reports go to the
# process's standard error (this runtime ignores log_path when linked together
# with AddressSanitizer), and the process then aborts, which fails the test.
# Fails when a test fails or any report was written; the reports are printed.
# ASAN_OPTIONS and UBSAN_OPTIONS given by the caller are added after the ones
# set here and win.
set -euo pipefail

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$script_dir/.." && pwd)
export QUILLMERE_BUILD_DIR=${QUILLMERE_BUILD_DIR:-$repo/build-asan}
build_dir=$QUILLMERE_BUILD_DIR

# Configure only when the folder is not a sanitized build yet; later runs are
# incremental.
configure=()
if ! grep -qs '^QM_SANITIZE:BOOL=ON$' "$build_dir/CMakeCache.txt"; then
  configure=(-DQM_SANITIZE=ON -DQM_BUILD_BENCH=OFF)
fi
bash "$script_dir/build.sh" "${configure[@]}"

reports=$build_dir/sanitizer-reports
# The runtimes split their options at colons and white space.
if [[ "$reports" == *[[:space:]:]* ]]; then
  echo "test-sanitized.sh: the build folder must not contain white space or colons: $build_dir" >&2
  exit 2
fi
rm -rf -- "$reports"
mkdir -p -- "$reports"

# log_path: each process writes its reports to <reports>/report.<pid>.
# abort_on_error=1 (UBSan): a program that a test starts dies of SIGABRT rather
# than exiting with 1, which a test expecting a failure could take for one;
# the tests require such programs to exit normally.
# intercept_tls_get_addr=0: the __tls_get_addr interceptor of this runtime
# (GCC 12) can take a thread's dynamic TLS block for an old glibc layout and
# hand LeakSanitizer a bogus range, which crashes its scan at exit ("Tracer
# caught signal 11") after a test has passed.
asan=halt_on_error=1:detect_leaks=1:intercept_tls_get_addr=0:log_path=$reports/report
ubsan=halt_on_error=1:abort_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=$asan${ASAN_OPTIONS:+:$ASAN_OPTIONS}
export UBSAN_OPTIONS=$ubsan${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}

# Aborting programs leave no core files behind.
ulimit -c 0

rm -f -- "$build_dir/ctest-output.log"
status=0
bash "$script_dir/test.sh" "$@" || status=$?

# UBSan reports of the tests themselves, as ctest printed them.
ubsan_reports=$(grep -E ': runtime error: ' "$build_dir/ctest-output.log" 2>/dev/null || true)
if [[ -n "$ubsan_reports" ]]; then
  echo "test-sanitized.sh: UndefinedBehaviorSanitizer reports in the test output:" >&2
  printf '%s\n' "$ubsan_reports" >&2
  status=1
fi

found=$(find "$reports" -type f -size +0 | sort)
if [[ -n "$found" ]]; then
  echo "test-sanitized.sh: AddressSanitizer/LeakSanitizer reports (in $reports):" >&2
  while IFS= read -r file; do
    echo "----- $file -----" >&2
    head -n 200 -- "$file" >&2
  done <<<"$found"
  status=1
fi
exit "$status"
