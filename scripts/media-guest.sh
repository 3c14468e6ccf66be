#!/usr/bin/env bash
# Runs inside the virtual machine of scripts/test-media.sh, in the host's root (read-only): the
# build's media tests (label media, tests/media) on the RAM disk, CTest's record of them
# written to OUT_DIR, the one folder the machine may write.
# Usage: media-guest.sh BUILD_DIR OUT_DIR
set -uo pipefail
build="$1"
out="$2"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/runtime
export TOLVAREN_MEDIA_DEVICE=/dev/ram0 TOLVAREN_MEDIA_MOUNT=/tmp/media
mkdir -p /tmp/runtime /tmp/media
chmod 700 /tmp/runtime
echo "=== guest: $(uname -r), $(nproc) CPUs ==="
ctest --test-dir "$build" -L '^media$' --no-tests=error -V --output-junit "$out/junit.xml"
status=$?
[ "$status" -eq 0 ] || dmesg | tail -n 20
exit "$status"
