#!/usr/bin/env bash
# Installs the Debian packages needed to build and test Quillmere.
# Does nothing (and prints nothing) when everything is already installed.
# With --packaging, also what scripts/package-check.sh needs to build and check
# the Debian package.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive

packages=(
  qt6-base-dev qt6-base-dev-tools
  qt6-charts-dev libqt6opengl6-dev
  libqt6sql6-sqlite libqt6sql6-psql
  qt6-translations-l10n
  libsodium-dev libxlsxwriter-dev libminizip-dev libicu-dev libx11-dev
  libsqlite3-dev sqlite3 libpq-dev unzip
  postgresql
  python3-openpyxl python3-argon2
  xvfb xauth fonts-noto-cjk fonts-wqy-zenhei poppler-utils imagemagick xdotool
  libreoffice-calc-nogui
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
)

if [[ "${1:-}" == "--packaging" ]]; then
  packages+=(dpkg-dev desktop-file-utils appstream lintian man-db)
fi

missing=()
for pkg in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo_cmd=()
if ((EUID != 0)); then
  if command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo --preserve-env=DEBIAN_FRONTEND)
  else
    echo "deps.sh: missing packages: ${missing[*]}" >&2
    echo "deps.sh: not root and sudo is unavailable; install them manually" >&2
    exit 1
  fi
fi

echo "deps.sh: installing: ${missing[*]}" >&2
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
