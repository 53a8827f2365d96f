#!/usr/bin/env bash
# Builds the Debian package from the existing build (${QUILLMERE_BUILD_DIR:-<repo>/build};
# builds the programs first when there is none), checks it with desktop-file-validate,
# appstreamcli and lintian, installs it with apt, runs the installed quillmere-db
# (--help, --version, status, init, status) against a scratch HOME, starts the
# installed program offscreen on that database until it shows the login dialog,
# then purges the package and checks that nothing of it is left in /usr.
# Needs root (apt-get install, apt-get purge); refuses to run while a package
# quillmere is installed already, so that it never removes someone's own install.
set -euo pipefail

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$script_dir/.." && pwd)
build_dir=${QUILLMERE_BUILD_DIR:-$repo/build}

say() { printf 'package-check: %s\n' "$*"; }
fail() {
  printf 'package-check: FAILED: %s\n' "$*" >&2
  exit 1
}

((EUID == 0)) || fail "needs root (apt-get install and purge)"
existing=$(dpkg-query -W -f='${Status}' quillmere 2>/dev/null || true)
if [[ -n "$existing" && "$existing" != *" not-installed" ]]; then
  fail "a package quillmere is on this machine already ($existing); remove it first (apt-get purge quillmere)"
fi

bash "$script_dir/deps.sh" --packaging
if [[ ! -f "$build_dir/build.ninja" ]]; then
  QUILLMERE_BUILD_TARGETS="quillmere quillmere-db" bash "$script_dir/build.sh"
fi

work=$(mktemp -d /tmp/quillmere-package.XXXXXX)
chmod 755 "$work"
installed=0
app_pid=
# shellcheck disable=SC2317  # called from the EXIT trap
cleanup() {
  local rc=$?
  if [[ -n "$app_pid" ]] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  if ((installed)); then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 quillmere >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT

say "building the package"
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/pkg/quillmere_*.deb)
[[ -f "${debs[0]}" ]] || fail "cpack made no package"
deb=${debs[0]}
say "made $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb -f "$deb" Depends

say "checking the desktop entry, the AppStream file and the package"
dpkg-deb -x "$deb" "$work/tree"
desktop-file-validate "$work"/tree/usr/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$work"/tree/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"
# Errors fail the check; every tag is shown. lintian warns when run as root.
lintian --fail-on error --display-info "$deb" 2> >(grep -v 'root privileges' >&2) || fail "lintian"

say "installing it with apt"
find /usr -xdev | sort >"$work/usr-before"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get install"; }
for path in /usr/bin/quillmere /usr/bin/quillmere-db /usr/share/applications/org.quillmere.Quillmere.desktop \
  /usr/share/icons/hicolor/scalable/apps/org.quillmere.Quillmere.svg /usr/share/man/man1/quillmere.1.gz \
  /usr/share/man/man1/quillmere-db.1.gz /usr/share/metainfo/org.quillmere.Quillmere.metainfo.xml; do
  [[ -e "$path" ]] || fail "not installed: $path"
done

# A user's fresh account: only HOME, the defaults for every other place.
home=$work/home
mkdir -p "$home" "$work/run"
chmod 700 "$work/run"
as_user=(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u QUILLMERE_CONFIG -u QUILLMERE_PROVIDER
  -u QUILLMERE_DATA_SOURCE -u QUILLMERE_INITIAL_CATALOG -u QUILLMERE_USER_ID -u QUILLMERE_PASSWORD
  -u QUILLMERE_LOG -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_RUNTIME_DIR="$work/run")

say "running the installed quillmere-db"
version=$("${as_user[@]}" /usr/bin/quillmere-db --version)
[[ "$version" == "quillmere-db "* ]] || fail "quillmere-db --version said: $version"
[[ "$("${as_user[@]}" /usr/bin/quillmere --version)" == "quillmere ${version#quillmere-db }" ]] ||
  fail "the two programs name different versions"
# Read whole before matching: grep -q stops at the first match, and with pipefail
# the help text's later writes into the closed pipe would fail the check.
help_text=$("${as_user[@]}" /usr/bin/quillmere-db --help) || fail "quillmere-db --help"
grep -q 'quillmere-db init' <<<"$help_text" || fail "quillmere-db --help"
set +e
"${as_user[@]}" /usr/bin/quillmere-db status
status=$?
set -e
((status == 3)) || fail "status before init: exit $status, expected 3 (not prepared)"
printf 'package-check-pass\n' >"$work/pw"
"${as_user[@]}" /usr/bin/quillmere-db init --password-file "$work/pw" || fail "quillmere-db init"
"${as_user[@]}" /usr/bin/quillmere-db status || fail "status after init"
db=$home/.local/share/Quillmere/Quillmere.db
[[ -f "$db" ]] || fail "init did not make $db"

say "starting the installed program offscreen"
log=$home/.local/share/Quillmere/quillmere.log
# A simple command, so that $! is the program itself (env execs it), not a subshell.
"${as_user[@]}" QT_QPA_PLATFORM=offscreen /usr/bin/quillmere >"$work/app.out" 2>&1 &
app_pid=$!
shown=0
for _ in $(seq 300); do
  if grep -q 'login dialog shown' "$log" 2>/dev/null; then
    shown=1
    break
  fi
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if ((!shown)); then
  cat "$work/app.out" "$log" >&2 2>/dev/null || true
  fail "the installed program did not reach the login dialog"
fi
say "login dialog shown: $(grep 'login dialog shown' "$log" | tail -1)"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
kill -0 "$app_pid" 2>/dev/null && fail "the installed program is still running after it was stopped"
app_pid=

say "purging the package"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 quillmere >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get purge"; }
installed=0
find /usr -xdev | sort >"$work/usr-after"
if ! diff -u "$work/usr-before" "$work/usr-after" >"$work/usr.diff"; then
  cat "$work/usr.diff" >&2
  fail "the purge left /usr different from before the install"
fi
dpkg-query -W quillmere >/dev/null 2>&1 && fail "dpkg still knows the package after the purge"
say "ok: built, checked, installed, ran, purged"
