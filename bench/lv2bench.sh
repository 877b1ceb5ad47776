#!/usr/bin/env bash
# lv2bench (lilv-utils) over the built Quarrion.lv2 and Calf's bundle in one
# run, pinned to one core, and the ratio of their times. lv2bench feeds each
# plug-in with buffers of its own, at the default controls.
# Usage: bench/lv2bench.sh [BUILD_DIR] [CORE]   (default build/test, core 2)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/test}"
core="${2:-2}"
calf=/usr/lib/lv2/calf.lv2
[ -d "$build/lv2/Quarrion.lv2" ] || { echo "lv2bench.sh: no $build/lv2/Quarrion.lv2" >&2; exit 1; }
[ -d "$calf" ] || { echo "lv2bench.sh: no $calf (calf-plugins)" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ln -s "$(realpath "$build/lv2/Quarrion.lv2")" "$dir/Quarrion.lv2"
ln -s "$calf" "$dir/calf.lv2"
out=$(LV2_PATH="$dir" taskset -c "$core" lv2bench -b 512 -n 960000 2>/dev/null)
ours=$(awk '$2 == "https://maranthe.com/lv2/quarrion" {print $1}' <<<"$out")
theirs=$(awk '$2 == "http://calf.sourceforge.net/plugins/BassEnhancer" {print $1}' <<<"$out")
echo "lv2bench, 960000 frames in blocks of 512, core $core:"
echo "  Quarrion            ${ours} s"
echo "  Calf Bass Enhancer  ${theirs} s"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "  Quarrion / Calf = %.3f\n", a / b }'
