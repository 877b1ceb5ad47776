#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the tools need.
set -euo pipefail

packages=(
  build-essential g++-12 cmake ninja-build pkg-config binutils
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang-16 libclang-rt-16-dev
  libxcb1-dev libxcb-xtest0-dev libxkbcommon-x11-dev libfreetype-dev libfontconfig-dev libcairo2-dev libpng-dev zlib1g-dev fonts-liberation2
  libsndfile1-dev libfftw3-dev xvfb xauth llvm-16
  python3 ardour sox calf-plugins
  lv2-dev liblilv-dev lilv-utils sordi
  dpkg-dev lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null 2>&1 || true
log=$(mktemp)
echo "installing: ${missing[*]}"
if ! $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$log" 2>&1; then
  cat "$log"; exit 1
fi
rm -f "$log"
