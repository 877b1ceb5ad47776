#!/usr/bin/env bash
# Installs the Quarrion plug-in bundles that sit beside this script:
# Quarrion.vst3 into ~/.vst3, Quarrion.lv2 into ~/.lv2 and Quarrion.clap
# into ~/.clap, where hosts look for the plug-ins of the current user, or
# with --system into /usr/local/lib/vst3, /usr/local/lib/lv2 and
# /usr/local/lib/clap for every user (as root). quarrion-render goes into
# ~/.local/bin (--system: /usr/local/bin), its manual page into the
# share/man/man1 folder beside that.
#
# Usage: install.sh [--system] [--force] [--vst3-dir DIR] [--bin-dir DIR] [--lv2-dir DIR] [--clap-dir DIR]
#   --system        install for every user (/usr/local/lib/vst3, /usr/local/lib/lv2,
#                   /usr/local/lib/clap, /usr/local/bin)
#   --force         replace a bundle of a newer or unknown version
#   --vst3-dir DIR  install the VST 3 bundle into DIR instead
#   --bin-dir DIR   install quarrion-render into DIR instead
#   --lv2-dir DIR   install the LV2 bundle into DIR instead
#   --clap-dir DIR  install the CLAP module into DIR instead
#
# Nothing is changed unless every bundle can be installed: when a folder is
# not writable, or holds a newer version (or a Quarrion bundle whose version
# cannot be read) and --force is not given, the script says why and stops.
# A bundle is copied under a temporary name first and renamed into place, so
# no half-copied bundle is ever left. Whatever the umask, everything installed
# is readable by every user (folders 755, files 644, programs 755).
# uninstall.sh removes what this installs.

# `sh install.sh` runs it with a shell that lacks what it uses: hand over to
# bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail
shopt -s nullglob

version=@VERSION@
mode=install
prog=install.sh
force=0
system=0
vst3_dir=""
lv2_dir=""
clap_dir=""
bin_dir=""

usage() {
  local script=$0
  [ "$mode" = install ] || script=$(dirname "$0")/uninstall.sh
  sed -n '/^# Usage/,/^# *--clap-dir/p' "$script" | sed 's/^# \{0,1\}//'
}
while [ $# -gt 0 ]; do
  case $1 in
    --system) system=1 ;;
    --force) force=1 ;;
    --vst3-dir) [ $# -ge 2 ] || { usage >&2; exit 2; }; vst3_dir=$2; shift ;;
    --lv2-dir) [ $# -ge 2 ] || { usage >&2; exit 2; }; lv2_dir=$2; shift ;;
    --clap-dir) [ $# -ge 2 ] || { usage >&2; exit 2; }; clap_dir=$2; shift ;;
    --bin-dir) [ $# -ge 2 ] || { usage >&2; exit 2; }; bin_dir=$2; shift ;;
    --uninstall) mode=uninstall; prog=uninstall.sh ;;
    -h | --help) usage; exit 0 ;;
    *) echo "$prog: unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
  shift
done

if [ "$system" = 1 ]; then
  : "${vst3_dir:=/usr/local/lib/vst3}" "${lv2_dir:=/usr/local/lib/lv2}" "${clap_dir:=/usr/local/lib/clap}"
  : "${bin_dir:=/usr/local/bin}"
else
  [ -n "${HOME:-}" ] || { echo "$prog: HOME is not set" >&2; exit 1; }
  : "${vst3_dir:=$HOME/.vst3}" "${lv2_dir:=$HOME/.lv2}" "${clap_dir:=$HOME/.clap}"
  : "${bin_dir:=$HOME/.local/bin}"
fi
# The manual page goes where man looks for the programs of bin_dir.
man_dir=$(dirname "$bin_dir")/share/man/man1

here=$(cd "$(dirname "$0")" && pwd)
bundles=("$here"/*.vst3 "$here"/*.lv2 "$here"/*.clap)
if [ ${#bundles[@]} -eq 0 ]; then
  echo "$prog: no plug-in bundle beside $0" >&2
  exit 1
fi

# The folder a bundle goes into.
folder_for() {
  case $1 in
    *.vst3) echo "$vst3_dir" ;;
    *.lv2) echo "$lv2_dir" ;;
    *.clap) echo "$clap_dir" ;;
  esac
}

# The project version a bundle says it is ("1.0.0"), or nothing when it says
# none: a VST 3 bundle's moduleinfo.json; an LV2 bundle's doap:revision, or,
# in a bundle without one, its lv2:minorVersion and lv2:microVersion read
# back: (1000 * major + 2 * minor, 2 * patch), or in the bundles of 1.0.0 and
# before, which left the major version out, (minor, patch) of version 1; the
# version mark inside a CLAP module.
bundle_version() {
  local b=$1 v="" minor micro
  case $b in
    *.vst3)
      if [ -f "$b/Contents/Resources/moduleinfo.json" ]; then
        v=$(sed -n 's/^[[:space:]]*"Version"[[:space:]]*:[[:space:]]*"\([^"]*\)".*/\1/p' \
          "$b/Contents/Resources/moduleinfo.json" | head -n 1)
      fi
      ;;
    *.lv2)
      local ttl=("$b"/*.ttl)
      if [ ${#ttl[@]} -gt 0 ]; then
        v=$(cat "${ttl[@]}" | sed -n 's/.*doap:revision[[:space:]]\{1,\}"\([0-9][0-9.]*\)".*/\1/p' | head -n 1)
        if [ -z "$v" ]; then
          minor=$(cat "${ttl[@]}" | sed -n 's/.*lv2:minorVersion[[:space:]]\{1,\}\([0-9]\{1,9\}\).*/\1/p' | head -n 1)
          micro=$(cat "${ttl[@]}" | sed -n 's/.*lv2:microVersion[[:space:]]\{1,\}\([0-9]\{1,9\}\).*/\1/p' | head -n 1)
          if [ -n "$minor" ] && [ -n "$micro" ]; then
            minor=$((10#$minor)) micro=$((10#$micro))
            if [ "$minor" -ge 1000 ]; then
              v=$((minor / 1000)).$((minor % 1000 / 2)).$((micro / 2))
            else
              v=1.$minor.$micro
            fi
          fi
        fi
      fi
      ;;
    *.clap)
      if [ -f "$b" ] && [ -r "$b" ]; then
        v=$(LC_ALL=C grep -ao 'QUARRION_VERSION=[0-9][0-9A-Za-z.+~-]*' "$b" 2>/dev/null | head -n 1)
        v=${v#QUARRION_VERSION=}
      fi
      ;;
  esac
  echo "$v"
}

# How a bundle's version reads in messages: "version 1.0.0" or "unknown
# version".
shown() {
  case $1 in
    "") echo "unknown version" ;;
    *) echo "version $1" ;;
  esac
}

# True when version $1 is newer than $2.
newer() {
  [ "$1" != "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n 1)" = "$1" ]
}

# True when the bundles $1 and $2 hold the same files.
same_files() { diff -r -q -- "$1" "$2" >/dev/null 2>&1; }

# True when the folder $1 can be written, or created where it is missing.
writable() {
  local d=$1
  while [ ! -e "$d" ] && [ ! -L "$d" ]; do d=$(dirname "$d"); done
  [ -d "$d" ] && [ -w "$d" ] && [ -x "$d" ]
}

# The programs beside the bundles (bin/) and their manual pages (man/). They
# go with the bundles: installed and removed with them, with no version of
# their own to compare.
programs=("$here"/bin/*)
pages=("$here"/man/*.1)
place_for() {
  case $1 in
    */bin/*) echo "$bin_dir" ;;
    *) echo "$man_dir" ;;
  esac
}

# Removes the empty folders that installing a program or page may have made:
# its folder and those above it up to bin_dir's parent, never a folder that
# the system keeps for everyone's programs.
prune() {
  local d=$1 top
  top=$(dirname "$bin_dir")
  while :; do
    case $d in
      / | /usr | /usr/bin | /usr/share | /usr/share/man | /usr/local | /usr/local/bin | \
        /usr/local/share | /usr/local/share/man | "${HOME:-/}") return 0 ;;
    esac
    rmdir -- "$d" 2>/dev/null || return 0
    [ "$d" != "$top" ] || return 0
    d=$(dirname "$d")
  done
}

# Everything is checked before anything is changed.
problems=()
forceable=0
for b in "${bundles[@]}"; do
  name=$(basename "$b")
  folder=$(folder_for "$b")
  dest=$folder/$name
  ours=$(bundle_version "$b")
  if [ -e "$dest" ] || [ -L "$dest" ]; then
    theirs=$(bundle_version "$dest")
    if [ "$mode" = install ]; then
      if [ -z "$theirs" ] && [ "$force" = 0 ] && ! same_files "$b" "$dest"; then
        problems+=("$dest is there and its version cannot be read")
        forceable=1
      elif [ -n "$theirs" ] && newer "$theirs" "$ours" && [ "$force" = 0 ]; then
        problems+=("$dest holds $(shown "$theirs"), newer than this release's ($(shown "$ours"))")
        forceable=1
      fi
    elif [ "$theirs" != "$ours" ] && [ "$force" = 0 ] && ! same_files "$b" "$dest"; then
      problems+=("$dest holds $(shown "$theirs"), not this release's ($(shown "$ours"))")
      forceable=1
    fi
    writable "$folder" || problems+=("cannot write to $folder")
  elif [ "$mode" = install ]; then
    writable "$folder" || problems+=("cannot write to $folder")
  fi
done
for f in "${programs[@]}" "${pages[@]}"; do
  folder=$(place_for "$f")
  if [ "$mode" = install ] || [ -e "$folder/$(basename "$f")" ]; then
    writable "$folder" || problems+=("cannot write to $folder")
  fi
done
if [ ${#problems[@]} -gt 0 ]; then
  if [ "$mode" = install ]; then
    echo "$prog: nothing installed:" >&2
  else
    echo "$prog: nothing removed:" >&2
  fi
  printf '  %s\n' "${problems[@]}" >&2
  if [ "$forceable" = 1 ]; then echo "$prog: --force replaces or removes such bundles" >&2; fi
  if [ "$system" = 1 ] && [ "$(id -u)" -ne 0 ]; then echo "$prog: --system needs root (sudo)" >&2; fi
  exit 1
fi

# Temporary names inside the target folders, and the folders made for them,
# removed on any failure.
staged=()
made=()
cleanup() {
  local s
  for s in "${staged[@]}"; do rm -rf -- "$s"; done
  # As often as there are folders: one made later may sit inside one made
  # earlier (~/.local/share/man beside ~/.local/bin).
  local pass
  for pass in "${made[@]}"; do
    for s in "${made[@]}"; do rmdir -- "$s" 2>/dev/null || true; done
  done
}
trap cleanup EXIT

if [ "$mode" = uninstall ]; then
  removed=0
  for b in "${bundles[@]}"; do
    name=$(basename "$b")
    folder=$(folder_for "$b")
    dest=$folder/$name
    if [ ! -e "$dest" ] && [ ! -L "$dest" ]; then
      echo "$name is not installed in $folder"
      continue
    fi
    theirs=$(bundle_version "$dest")
    old=$folder/.$name.old.$$
    mv -- "$dest" "$old"
    staged+=("$old")
    rm -rf -- "$old"
    # A folder left empty goes too, so that nothing of Quarrion remains.
    rmdir -- "$folder" 2>/dev/null || true
    echo "removed $name ($(shown "$theirs")) from $folder"
    removed=1
  done
  for f in "${programs[@]}" "${pages[@]}"; do
    name=$(basename "$f")
    folder=$(place_for "$f")
    [ -e "$folder/$name" ] || [ -L "$folder/$name" ] || continue
    rm -f -- "$folder/$name"
    prune "$folder"
    echo "removed $name from $folder"
    removed=1
  done
  [ "$removed" = 1 ] || echo "Quarrion $version was not installed"
  exit 0
fi

# Makes folder $1, remembering in `made` the folders mkdir makes (the
# deepest first), so that a failed install can take them away again.
make_folder() {
  local d=$1
  while [ ! -e "$d" ] && [ ! -L "$d" ]; do
    made+=("$d")
    d=$(dirname "$d")
  done
  mkdir -p -- "$1"
}

# Copy every bundle under a temporary name, then rename them into place.
for b in "${bundles[@]}"; do
  name=$(basename "$b")
  folder=$(folder_for "$b")
  make_folder "$folder"
  tmp=$folder/.$name.new.$$
  staged+=("$tmp")
  if ! cp -R -- "$b" "$tmp"; then
    echo "$prog: nothing installed: copying $name into $folder failed" >&2
    exit 1
  fi
  # Readable by every user's host, whatever the umask made of the copy.
  chmod -R u=rwX,go=rX -- "$tmp"
done
for f in "${programs[@]}" "${pages[@]}"; do
  name=$(basename "$f")
  folder=$(place_for "$f")
  make_folder "$folder"
  tmp=$folder/.$name.new.$$
  staged+=("$tmp")
  if ! cp -- "$f" "$tmp"; then
    echo "$prog: nothing installed: copying $name into $folder failed" >&2
    exit 1
  fi
  case $f in */bin/*) chmod 0755 -- "$tmp" ;; *) chmod 0644 -- "$tmp" ;; esac
done
for d in "${made[@]}"; do chmod 0755 -- "$d"; done
for b in "${bundles[@]}"; do
  name=$(basename "$b")
  folder=$(folder_for "$b")
  dest=$folder/$name
  tmp=$folder/.$name.new.$$
  ours=$(bundle_version "$b")
  if [ -e "$dest" ] || [ -L "$dest" ]; then
    theirs=$(bundle_version "$dest")
    old=$folder/.$name.old.$$
    staged+=("$old")
    mv -- "$dest" "$old"
    mv -- "$tmp" "$dest"
    rm -rf -- "$old"
    if [ "$theirs" = "$ours" ]; then
      echo "reinstalled $name of Quarrion $version in $folder"
    else
      echo "replaced $name ($(shown "$theirs")) with that of Quarrion $version in $folder"
    fi
  else
    mv -- "$tmp" "$dest"
    echo "installed $name of Quarrion $version into $folder"
  fi
done
for f in "${programs[@]}" "${pages[@]}"; do
  name=$(basename "$f")
  folder=$(place_for "$f")
  mv -f -- "$folder/.$name.new.$$" "$folder/$name"
  echo "installed $name into $folder"
done
made=()
echo "Quarrion $version is installed; let your host scan for plug-ins again"
if [ ${#programs[@]} -gt 0 ]; then
  case ":${PATH:-}:" in
    *":$bin_dir:"* | *":$bin_dir/:"*) ;;
    *) echo "note: $bin_dir is not on your PATH: call $bin_dir/$(basename "${programs[0]}") by its path, or add the folder to PATH" ;;
  esac
fi
