#!/usr/bin/env bash
# Builds the module and installs the bundle Quarrion.vst3 into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARRION_BENCH=OFF >/dev/null
cmake --build build/release

dest="${HOME}/.vst3"
mkdir -p "$dest"
rm -rf "$dest/Quarrion.vst3"
cp -r build/release/Quarrion.vst3 "$dest/"
echo "installed $dest/Quarrion.vst3"
