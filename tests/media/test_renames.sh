#!/bin/sh
# The renames of the fault tests, failed and killed at every step, on a file system made
# afresh on the scratch device: those that need no hard links (FAT and exFAT have none), and
# the renames to another letter case, as these file systems ignore it.
# Usage: test_renames.sh vfat|exfat|ntfs-3g TEST_FAULTS_INJECTED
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
TMPDIR="$mount" "$2" --gtest_brief=1 \
    --gtest_filter='*KilledRename*:*InjectedRenameFaults.ToA*:*InjectedRenameFaults.OntoAnotherFile*' ||
    status=$?
umount "$mount"
exit "$status"
