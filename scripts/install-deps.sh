#!/usr/bin/env bash
# Installs the Debian packages Lumetra builds, runs and tests with; installs
# only what is missing, so a second run does nothing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libsqlite3-dev nlohmann-json3-dev libspdlog-dev libfmt-dev libargon2-dev libssl-dev uuid-dev
  libzxing-dev libzip-dev libexpat1-dev libicu-dev
  libbrotli-dev brotli librsvg2-bin
  libgtk-3-dev libwebkit2gtk-4.1-dev
  ffmpeg fonts-dejavu-core libfreetype-dev xdg-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libxlsxwriter-dev python3-xlwt
  gstreamer1.0-rtsp gir1.2-gst-rtsp-server-1.0 python3-gi
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-x qrencode
  xvfb webkit2gtk-driver xauth
  nodejs npm
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done

# Node.js may come from outside Debian's packages; any Node 20+ with npm will do.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for pkg in "${missing[@]}"; do
    [[ "$pkg" == nodejs || "$pkg" == npm ]] || filtered+=("$pkg")
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
