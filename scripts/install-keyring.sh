#!/usr/bin/env bash
# Installs the default key ring (runtime/defaults/vxkeyring.json) as
# "vxkeyring.json" in the configuration folder given, with mode 0600, unless
# a ring is there already. `make run` calls it for the folder the daemon reads.
set -euo pipefail
dest="${1:?usage: install-keyring.sh <configuration folder>}"
ring="${dest%/}/vxkeyring.json"
[ -e "$ring" ] && exit 0
mkdir -p "$dest"
install -m 0600 "$(dirname "$0")/../runtime/defaults/vxkeyring.json" "$ring"
