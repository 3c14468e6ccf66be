#!/usr/bin/env bash
# Runs inside the virtual machine of scripts/test-media.sh, in the host's root (read-only):
# the media test and the fault tests' renames (failed and killed at every step) on each file
# system, made on the RAM disk.
# Usage: media-guest.sh BUILD_DIR
set -uo pipefail
build="$1"
device=/dev/ram0
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/runtime
mkdir -p /tmp/runtime /tmp/media /tmp/killed
chmod 700 /tmp/runtime
echo "=== guest: $(uname -r), $(nproc) CPUs ==="
failed=0
# A test that skipped a case and failed none exits 77 (tests/support/skips.h): not a failure.
check() {
    "$@"
    local status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || failed=1
}
# The renames of the fault tests that need no hard links (FAT and exFAT have none).
renames='*KilledRename*:*InjectedRenameFaults.ToA*:*InjectedRenameFaults.OntoAnotherFile*'
for fs in vfat exfat ntfs-3g; do
    start=$SECONDS
    echo "=== $fs: editor ==="
    TOLVAREN_MEDIA_FS=$fs TOLVAREN_MEDIA_DEVICE=$device TOLVAREN_MEDIA_MOUNT=/tmp/media \
        check "$build/tests/media/test_media"
    echo "=== $fs: renames failed and killed at every step ==="
    case $fs in
        vfat) mkfs.vfat -F 32 "$device" >/dev/null ;;
        exfat) mkfs.exfat "$device" >/dev/null ;;
        ntfs-3g) mkntfs -Q -F "$device" >/dev/null 2>&1 ;;
    esac
    if mount -t "$fs" "$device" /tmp/killed; then
        TMPDIR=/tmp/killed check "$build/tests/faults/test_injected_faults" --gtest_brief=1 \
            --gtest_filter="$renames"
        umount /tmp/killed
    else
        echo "FAIL!  : $fs could not be mounted"
        failed=1
    fi
    echo "=== $fs: $((SECONDS - start)) s ==="
done
[ "$failed" -eq 0 ] || dmesg | tail -n 20
exit $failed
