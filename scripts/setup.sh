#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on Debian 12.
# Idempotent; runs as root, or through sudo when it is there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
    echo "setup.sh: needs root or sudo to install packages" >&2; return 1; fi
}

packages=(
  zlib1g-dev libjpeg62-turbo-dev libpng-dev libgif-dev libmpg123-dev
  libfltk1.3-dev libx11-dev libgtk2.0-0
  libfontconfig-dev libfreetype-dev fonts-dejavu-core
  libgtest-dev cmake g++ make pkg-config
  python3 python3-olefile 7zip libgsf-bin
  ffmpeg sox lame libjpeg-turbo-progs imagemagick
  xvfb xauth xdotool x11-apps x11-utils openbox netpbm
  clang libclang-rt-14-dev
  strace
  desktop-file-utils libglib2.0-bin python3-gi gir1.2-glib-2.0 liblnk-utils shared-mime-info xdg-utils file
)
# Debian's npm conflicts with a nodejs that already carries npm.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update
  as_root apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The tests' independent SWF and AVM1 parser, pinned by the lock file.
if [ -f "$here/tests/node/package-lock.json" ]; then
  (cd "$here/tests/node" && npm ci --no-audit --no-fund --loglevel=error)
fi
