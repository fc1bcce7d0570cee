#!/bin/sh
# Runs one test with a fresh home, configuration and temporary folder, so no test touches a real
# user's pictures or settings, and no test sees what another left behind.
set -u
scratch=$(mktemp -d)
mkdir -p "$scratch/home/Documents" "$scratch/config" "$scratch/tmp" "$scratch/runtime"
chmod 700 "$scratch/runtime"
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" TMPDIR="$scratch/tmp" \
XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=offscreen \
"$@"
rc=$?
rm -rf "$scratch"
exit $rc
