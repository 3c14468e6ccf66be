#!/bin/sh
# Cases of the fault tests' renames, failed and killed at every step, on a file system made
# afresh on the scratch device.
# Usage: test_renames.sh vfat|exfat|ntfs-3g TEST_FAULTS_INJECTED GTEST_FILTER
# with TOLVAREN_MEDIA_DEVICE and TOLVAREN_MEDIA_MOUNT set (tests/media/CMakeLists.txt).
set -eu
fs="$1"
device="$TOLVAREN_MEDIA_DEVICE"
mount="$TOLVAREN_MEDIA_MOUNT"
case "$fs" in
vfat) mkfs.vfat -F 32 "$device" >/dev/null ;;
exfat) mkfs.exfat "$device" >/dev/null ;;
ntfs-3g) mkntfs -Q -F "$device" >/dev/null 2>&1 ;;
*) echo "unknown file system $fs" >&2 && exit 2 ;;
esac
mount -t "$fs" "$device" "$mount"
status=0
TMPDIR="$mount" "$2" --gtest_brief=1 --gtest_filter="$3" || status=$?
umount "$mount"
exit "$status"
