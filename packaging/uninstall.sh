#!/usr/bin/env bash
# Removes the Quarrion bundles that install.sh installed: from ~/.vst3,
# ~/.lv2 and ~/.clap, or with --system from /usr/local/lib/vst3,
# /usr/local/lib/lv2 and /usr/local/lib/clap, and the folder itself when
# nothing else is left in it; likewise quarrion-render and its manual page.
#
# Usage: uninstall.sh [--system] [--force] [--vst3-dir DIR] [--bin-dir DIR] [--lv2-dir DIR] [--clap-dir DIR]
#   --system        remove the bundles installed for every user
#   --force         remove a bundle of another or unknown version too
#   --vst3-dir DIR  remove the VST 3 bundle from DIR instead
#   --bin-dir DIR   remove quarrion-render from DIR instead
#   --lv2-dir DIR   remove the LV2 bundle from DIR instead
#   --clap-dir DIR  remove the CLAP module from DIR instead
#
# Nothing is removed unless every bundle can be: when a folder is not
# writable, or holds another version than this one and --force is not given,
# the script says why and stops.
# `sh uninstall.sh`: the script is bash's, as install.sh is.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail
exec bash "$(dirname "$0")/install.sh" --uninstall "$@"
