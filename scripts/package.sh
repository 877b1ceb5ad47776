#!/usr/bin/env bash
# Builds the Release tree and writes a release that installs without
# building, into dist/:
#   quarrion-VERSION-linux-x86_64.tar.gz  every plug-in bundle of the build,
#       quarrion-render in bin/ with its manual page in man/, the manual with
#       the pictures it shows, the licenses, and install.sh / uninstall.sh;
#   quarrion_VERSION_amd64.deb  the Debian package: the bundles in
#       /usr/lib/vst3 and /usr/lib/lv2 and the CLAP module in /usr/lib/clap,
#       /usr/bin/quarrion-render and its manual page, the manual and the
#       copyright in /usr/share/doc/quarrion;
#   SHA256SUMS  of the two.
# VERSION is the one the module reports (project() in CMakeLists.txt). Two
# runs on one commit give the same bytes: every time stamp is the commit's
# (SOURCE_DATE_EPOCH), entries are sorted, owners and modes fixed, and the
# module names no folder of the build.
#
# Usage: scripts/package.sh [--build-dir DIR] [--out DIR]
#   --build-dir DIR  the Release tree to build (default build/package); one
#                    that exists is built as it is configured
#   --out DIR        where the files go (default dist)
set -euo pipefail
shopt -s nullglob

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/package
out=$root/dist
while [ $# -gt 0 ]; do
  case $1 in
    --build-dir) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    -h | --help) sed -n '/^# Usage/,/^# *--out/p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
fail() { echo "package.sh: $*" >&2; exit 1; }
for tool in cmake ninja git strip tar gzip dpkg-deb dpkg-shlibdeps sha256sum md5sum; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
mkdir -p "$build" "$out"
build=$(cd "$build" && pwd)
out=$(cd "$out" && pwd)

# Every time stamp written is the commit's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
    fail "$root is not a git checkout: set SOURCE_DATE_EPOCH"
fi
export SOURCE_DATE_EPOCH
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  echo "package.sh: the checkout has uncommitted changes; they are packaged under the last commit's time" >&2
fi

if [ -f "$build/CMakeCache.txt" ]; then
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
  home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:[A-Z]*=//p' "$build/CMakeCache.txt")
  [ "$type" = Release ] || fail "$build is a ${type:-untyped} tree, not a Release one"
  [ "$home" = "$root" ] || fail "$build is the tree of $home, not of $root"
else
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARRION_BENCH=OFF >/dev/null
fi
echo "package.sh: building $build"
cmake --build "$build" >"$build/package-build.log" 2>&1 || {
  tail -n 40 "$build/package-build.log" >&2
  fail "the build failed (the whole log: $build/package-build.log)"
}

# Every bundle the build makes, as the tree lists them (a CLAP module is a
# single file).
[ -f "$build/bundles.txt" ] || fail "$build lists no bundles (bundles.txt)"
bundles=()
has_vst3=0 has_lv2=0 has_clap=0
while IFS= read -r b; do
  [ -n "$b" ] || continue
  case $b in
    *.vst3) [ -d "$b" ] || fail "the build did not make $b"; has_vst3=1 ;;
    *.lv2) [ -d "$b" ] || fail "the build did not make $b"; has_lv2=1 ;;
    *.clap) [ -f "$b" ] || fail "the build did not make $b"; has_clap=1 ;;
    *) fail "$b is a bundle of no known format" ;;
  esac
  bundles+=("$b")
done <"$build/bundles.txt"
[ ${#bundles[@]} -gt 0 ] || fail "the build made no plug-in bundle"
# "VST 3", "VST 3 and LV2", "VST 3, LV2 and CLAP" ...
names=()
[ "$has_vst3" = 1 ] && names+=("VST 3")
[ "$has_lv2" = 1 ] && names+=("LV2")
[ "$has_clap" = 1 ] && names+=("CLAP")
formats=${names[0]}
for ((i = 1; i < ${#names[@]}; i++)); do
  if [ "$i" -eq $((${#names[@]} - 1)) ]; then formats="$formats and ${names[$i]}"; else formats="$formats, ${names[$i]}"; fi
done
renderer=$build/bin/quarrion-render
[ -x "$renderer" ] || fail "the build made no $renderer (configure it with QUARRION_TOOLS=ON)"
info=$(printf '%s\n' "${bundles[@]}" | grep '\.vst3$' | head -n 1)/Contents/Resources/moduleinfo.json
[ -f "$info" ] || fail "no $info"
# The top-level record and the class's both carry the module's version.
version=$(sed -n 's/^[[:space:]]*"Version"[[:space:]]*:[[:space:]]*"\([^"]*\)".*/\1/p' "$info" | sort -u)
[ -n "$version" ] && [ "$(echo "$version" | wc -l)" -eq 1 ] ||
  fail "$info names no single version: $(echo $version)"

name=quarrion-$version-linux-x86_64
tarball=$name.tar.gz
deb=quarrion_${version}_amd64.deb
stage=$build/release
rm -rf "$stage"
mkdir -p "$stage/$name/manual" "$stage/$name/bin" "$stage/$name/man"
top=$stage/$name

# The archive's tree.
for b in "${bundles[@]}"; do cp -R "$b" "$top/"; done
# Symbols the loader does not need go, as in every distribution's package.
for so in $(find "$top" \( -name '*.so' -o -name '*.clap' \) -type f | LC_ALL=C sort); do
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$so"
done
cp "$root/LICENSE" "$root/OFL.txt" "$top/"
# The manual and every picture it shows.
cp "$root/docs/manual.md" "$top/manual/"
pictures=$(grep -o '\]([^)]*\.png)' "$root/docs/manual.md" | sed 's/^\](\(.*\))$/\1/' | LC_ALL=C sort -u)
for p in $pictures; do
  [ -f "$root/docs/$p" ] || fail "docs/manual.md shows $p, which docs/ does not hold"
  cp "$root/docs/$p" "$top/manual/"
done
# The renderer, stripped as the modules are, and its manual page.
cp "$renderer" "$top/bin/quarrion-render"
strip --strip-unneeded --remove-section=.comment "$top/bin/quarrion-render"
sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)/" \
  "$root/packaging/quarrion-render.1" >"$top/man/quarrion-render.1"
sed "s/@VERSION@/$version/" "$root/packaging/install.sh" >"$top/install.sh"
cp "$root/packaging/uninstall.sh" "$top/uninstall.sh"

# The package's tree: the same bundles and documents.
pkg=$stage/deb
doc=$pkg/usr/share/doc/quarrion
mkdir -p "$pkg/DEBIAN" "$doc"
for b in "${bundles[@]}"; do
  case $b in
    *.vst3) mkdir -p "$pkg/usr/lib/vst3" && cp -R "$top/$(basename "$b")" "$pkg/usr/lib/vst3/" ;;
    *.lv2) mkdir -p "$pkg/usr/lib/lv2" && cp -R "$top/$(basename "$b")" "$pkg/usr/lib/lv2/" ;;
    *.clap) mkdir -p "$pkg/usr/lib/clap" && cp "$top/$(basename "$b")" "$pkg/usr/lib/clap/" ;;
  esac
done
cp "$top/manual/"* "$doc/"
mkdir -p "$pkg/usr/bin" "$pkg/usr/share/man/man1"
cp "$top/bin/quarrion-render" "$pkg/usr/bin/"
gzip -9n <"$top/man/quarrion-render.1" >"$pkg/usr/share/man/man1/quarrion-render.1.gz"

# debian/copyright (machine-readable): the project's MIT license, and the
# fonts' SIL Open Font License for the modules, which embed them.
paragraph() { sed -e 's/^$/./' -e 's/^/ /'; }
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: Quarrion"
  echo "Upstream-Contact: Maranthe <https://maranthe.com>"
  echo "Source: https://maranthe.com"
  echo
  echo "Files: *"
  echo "Copyright: 2026 Maranthe"
  echo "License: Expat"
  echo
  echo "Files: *.so *.clap"
  echo "Copyright: 2026 Maranthe"
  sed -n '/^Digitized data copyright/,/^Copyright (c) 2012 Red Hat/p' "$root/OFL.txt" | paragraph
  echo "License: Expat and SIL-OFL-1.1"
  echo "Comment: The modules embed Liberation Sans Regular and Bold (fonts-liberation2)."
  echo
  echo "License: Expat"
  sed -n '/^Permission is hereby granted/,/^SOFTWARE\.$/p' "$root/LICENSE" | paragraph
  echo
  echo "License: SIL-OFL-1.1"
  sed -n '/^This Font Software is licensed/,$p' "$root/OFL.txt" | paragraph
} >"$doc/copyright"
maintainer="Maranthe <quarrion@maranthe.com>"
{
  echo "quarrion ($version) unstable; urgency=medium"
  echo
  echo "  * Quarrion $version."
  echo
  echo " -- $maintainer  $(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")"
} | gzip -9n >"$doc/changelog.gz"

# Depends: what the modules link, as the system's shlibs files name it.
mkdir -p "$stage/shlibdeps/debian"
printf 'Source: quarrion\n\nPackage: quarrion\nArchitecture: amd64\n' >"$stage/shlibdeps/debian/control"
modules=($(cd "$pkg" && find usr/lib \( -name '*.so' -o -name '*.clap' \) -type f | LC_ALL=C sort) usr/bin/quarrion-render)
depends=$(cd "$stage/shlibdeps" && dpkg-shlibdeps -O "${modules[@]/#/$pkg/}" 2>"$stage/shlibdeps.log") ||
  { cat "$stage/shlibdeps.log" >&2; fail "dpkg-shlibdeps failed"; }
depends=${depends#shlibs:Depends=}

# Modes and times fixed, whatever the umask and the clock.
normalize() {
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -type f -exec chmod 0644 {} +
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}
normalize "$top"
chmod 0755 "$top/install.sh" "$top/uninstall.sh" "$top/bin/quarrion-render"
normalize "$pkg"
chmod 0755 "$pkg/usr/bin/quarrion-render"

# Installed-Size as dpkg counts it: KiB per file, rounded up, one per folder.
size=$(cd "$pkg" && find usr -printf '%y %s\n' | awk '$1 == "f" { n += int(($2 + 1023) / 1024) } $1 != "f" { n += 1 } END { print n }')
cat >"$pkg/DEBIAN/control" <<EOF
Package: quarrion
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Section: sound
Priority: optional
Homepage: https://maranthe.com
Description: stereo bass-enhancement plug-in ($formats)
 Quarrion splits off the bass of a stereo signal with a Linkwitz-Riley
 crossover, adds a sub-octave with a zero-crossing octave divider and
 harmonics for small speakers, compresses the bass part and blends it back
 with the highs. Fifteen automatable controls and four factory programs
 steer it; its editor shows every control and the levels, and scales for
 HiDPI screens.
 .
 This package installs the $formats plug-in for Linux hosts
 on x86-64 into the system's plug-in folders, where hosts find it for every
 user, and quarrion-render, which renders sound files through it from the
 command line.
EOF
(cd "$pkg" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$pkg/DEBIAN/md5sums"
normalize "$pkg/DEBIAN"

rm -f "$out/$tarball" "$out/$deb" "$out/SHA256SUMS"
(cd "$stage" && tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
  --format=gnu -cf - "$name") | gzip -9n >"$out/$tarball.part"
mv "$out/$tarball.part" "$out/$tarball"
dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$pkg" "$out/$deb.part" >/dev/null
mv "$out/$deb.part" "$out/$deb"
(cd "$out" && sha256sum "$tarball" "$deb" >SHA256SUMS)

echo "package.sh: Quarrion $version ($formats) in $out:"
sed 's/^/  /' "$out/SHA256SUMS"
