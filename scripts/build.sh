#!/usr/bin/env bash
# Builds the modules and the command-line tools, installs the bundles
# Quarrion.vst3 into ~/.vst3, Quarrion.lv2 into ~/.lv2 and the module
# Quarrion.clap into ~/.clap, and renders the demo through the installed
# VST 3 copy.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARRION_BENCH=OFF >/dev/null
if ! cmake --build build/release --target help | grep -q '^Quarrion:'; then
  echo "build.sh: this checkout has no module target Quarrion yet" >&2
  exit 1
fi
cmake --build build/release --target Quarrion quarrion_moduleinfo quarrion-render QuarrionLV2 \
  quarrion_lv2_turtle QuarrionCLAP

dest="${HOME}/.vst3"
mkdir -p "$dest"
rm -rf "$dest/Quarrion.vst3"
cp -r build/release/Quarrion.vst3 "$dest/"
echo "installed $dest/Quarrion.vst3"

lv2dest="${HOME}/.lv2"
mkdir -p "$lv2dest"
rm -rf "$lv2dest/Quarrion.lv2"
cp -r build/release/lv2/Quarrion.lv2 "$lv2dest/"
echo "installed $lv2dest/Quarrion.lv2"

clapdest="${HOME}/.clap"
mkdir -p "$clapdest"
cp build/release/clap/Quarrion.clap "$clapdest/Quarrion.clap.new"
mv "$clapdest/Quarrion.clap.new" "$clapdest/Quarrion.clap"
echo "installed $clapdest/Quarrion.clap"

demo="$PWD/build/demo"
build/release/bin/quarrion-render --bundle "$dest/Quarrion.vst3" --demo "$demo"
echo "render your own files with: build/release/bin/quarrion-render IN.wav OUT.wav (see --help)"
