#!/usr/bin/env bash
# Installs what is missing, builds the two programs, quillmere and quillmere-db
# (test.sh builds the tests and benchmarks), and starts Quillmere. When the
# database the settings name (by default the embedded SQLite file in
# ~/.local/share/Quillmere) is not prepared yet, prepares it first and prints the
# administrator's first password once. Extra arguments go to quillmere-db init
# (e.g. --password-file F).
set -euo pipefail

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$script_dir/.." && pwd)
build_dir=${QUILLMERE_BUILD_DIR:-$repo/build}

QUILLMERE_BUILD_TARGETS="quillmere quillmere-db" bash "$script_dir/build.sh"

tool=$build_dir/bin/quillmere-db
set +e
"$tool" status >/dev/null 2>&1
status=$?
set -e
case $status in
  0) ;;
  3)
    echo "首次运行：正在准备数据库……"
    "$tool" init "$@"
    ;;
  *)
    "$tool" status || true
    echo "无法连接数据库，请检查连接设置（见 README）。" >&2
    exit 1
    ;;
esac

exec "$build_dir/bin/quillmere"
