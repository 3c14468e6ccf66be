#!/usr/bin/env bash
# The real-media stage: boots Debian's own kernel under qemu (TCG: no KVM needed), with the
# host's root read-only over 9p, and runs the build's media tests (tests/media: the editor and
# the killed renames of the fault tests) on FAT32, exFAT and NTFS (ntfs-3g) made on a RAM disk
# in the virtual machine. This machine's kernel may lack those file systems; Debian's has them.
# CTest runs them in the machine; its record is BUILD_DIR/media/out/junit.xml.
#
# Usage: scripts/test-media.sh [BUILD_DIR]   (default build/, built here when it lacks the tests)
# The kernel package is unpacked once into ~/.cache/tolvaren (or $XDG_CACHE_HOME/tolvaren),
# never installed. Where no virtual machine can run, it says why and exits with status 77.
set -euo pipefail
source "$(dirname "$0")/common.sh"

build="$(realpath -m "${1:-$root/build}")"
# Exit status 77: the test command shows the stage as skipped.
skip() {
    echo "the real-media stage cannot run here: $*"
    exit 77
}

[ "$(uname -m)" = x86_64 ] || skip "qemu-system-x86_64 runs Debian's amd64 kernel on x86_64 hosts only"
"$root/scripts/deps.sh" "${media_packages[@]}"
if [ ! -x "$build/tests/media/test_media" ] || [ ! -x "$build/tests/faults/test_faults_injected" ]; then
    [ "$build" = "$root/build" ] || { echo "$build has no media tests built" >&2 && exit 2; }
    "$root/scripts/deps.sh" "${build_packages[@]}"
    preset_build dev
fi
# The 9p share must let the machine read the whole tree and its libraries as they are.
[ "$(id -u)" -eq 0 ] || skip "sharing the host's root with the virtual machine needs root"

# Debian's kernel, unpacked once into the cache.
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tolvaren"
package="$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*-amd64\)$/\1/p' | head -n 1)"
[ -n "$package" ] || skip "apt knows no linux-image-amd64"
kernel_dir="$cache/kernel/$package"
if [ ! -f "$kernel_dir/done" ]; then
    rm -rf "$kernel_dir"
    mkdir -p "$kernel_dir/download"
    (cd "$kernel_dir/download" && apt-get download "$package" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
    deb="$(ls "$kernel_dir"/download/*.deb 2>/dev/null | head -n 1)"
    [ -n "$deb" ] || skip "$package could not be downloaded"
    dpkg-deb -x "$deb" "$kernel_dir/root"
    rm -rf "$kernel_dir/download"
    touch "$kernel_dir/done"
fi
version="$(ls "$kernel_dir/root/lib/modules" | head -n 1)"
modules="$kernel_dir/root/lib/modules/$version"
[ -f "$modules/modules.dep" ] || depmod -b "$kernel_dir/root" "$version"
echo "kernel: $package ($version), from $kernel_dir"

# A small initramfs: busybox, the modules the stage needs (with what they need, in order),
# and an init that mounts the host's root and runs the guest script in it.
work="$build/media"
rm -rf "$work"
mkdir -p "$work/initramfs"/{bin,dev,proc,sys,host,lib/modules} "$work/out" "$build/Testing"
cp /bin/busybox "$work/initramfs/bin/busybox"
: >"$work/initramfs/modules"
for module in virtio_pci virtio_blk 9pnet_virtio 9p vfat exfat fuse dm-mod brd nls_cp437 nls_ascii nls_iso8859-1 nls_utf8; do
    modprobe -d "$kernel_dir/root" -S "$version" --show-depends "$module" |
        sed -n 's/^insmod \([^ ]*\).*/\1/p' |
        while read -r file; do
            name="$(basename "$file")"
            grep -qx "$name" "$work/initramfs/modules" && continue
            case "$file" in
                *.xz) xz -dc "$file" >"$work/initramfs/lib/modules/${name%.xz}" && name="${name%.xz}" ;;
                *) cp "$file" "$work/initramfs/lib/modules/$name" ;;
            esac
            echo "$name" >>"$work/initramfs/modules"
        done
done
# The paths go into the init quoted as the shell quotes them.
q_root="$(printf %q "$root")" q_build="$(printf %q "$build")" q_out="$(printf %q "$work/out")"
cat >"$work/initramfs/init" <<EOF
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for module in \$(cat /modules); do
    case "\$module" in
        brd.ko) insmod /lib/modules/\$module rd_nr=1 rd_size=131072 ;;
        *) insmod /lib/modules/\$module ;;
    esac
done
mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose,msize=512000 host /host
# The tree and the build may lie under /tmp or /run, which get a tmpfs of their own: they are
# put aside first, and back into place after.
mkdir -p /aside/tree /aside/build
mount -o bind /host$q_root /aside/tree
mount -o bind /host$q_build /aside/build
for place in proc sys dev tmp run; do
    case "\$place" in
        proc) mount -t proc proc /host/proc ;;
        sys) mount -t sysfs sys /host/sys ;;
        dev) mount -t devtmpfs dev /host/dev ;;
        *) mount -t tmpfs "\$place" /host/\$place ;;
    esac
done
mkdir -p /host$q_root /host$q_build
mount -o bind /aside/tree /host$q_root
mount -o bind /aside/build /host$q_build
# CTest's record comes back through a share of its own, the one folder the machine may write;
# its scratch files stay in the machine.
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 out /host$q_out
mount -t tmpfs testing /host$q_build/Testing
chroot /host /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp \\
    /bin/bash $q_root/scripts/media-guest.sh $q_build $q_out
echo "tolvaren-media-exit \$?"
poweroff -f
EOF
chmod +x "$work/initramfs/init"
(cd "$work/initramfs" && find . | cpio -o -H newc --quiet | gzip -1 >"$work/initramfs.cpio.gz")

# TCG on every core the stage may use; the tests themselves run one at a time.
cpus="$jobs"
[ "$cpus" -le 4 ] || cpus=4
log="$work/console.log"
echo "booting with $cpus CPUs (TCG); the machine's console goes to $log"
start="$SECONDS"
set +e
timeout 3000 qemu-system-x86_64 -accel tcg,thread=multi -machine q35 -cpu max -smp "$cpus" -m 2048 \
    -nographic -no-reboot -nic none -serial "file:$log" -monitor none \
    -kernel "$kernel_dir/root/boot/vmlinuz-$version" -initrd "$work/initramfs.cpio.gz" \
    -append "console=ttyS0 panic=-1 quiet loglevel=3" \
    -virtfs "local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap" \
    -virtfs "local,path=$work/out,mount_tag=out,security_model=none" \
    </dev/null >"$work/qemu.log" 2>&1
qemu_status=$?
set -e
echo "virtual machine: $((SECONDS - start)) s"
# What the user saw and what each file holds, a line a case (tests/media/test_media.cpp).
sed -n 's/^[0-9]*: \(MEDIA .*\)/\1/p' "$log" | tr -d '\r'
status="$(sed -n 's/^tolvaren-media-exit \([0-9]*\).*/\1/p' "$log" | tail -n 1)"
if [ -z "$status" ] || [ ! -s "$work/out/junit.xml" ]; then
    echo "the virtual machine ended without a result (qemu: $qemu_status):"
    tail -n 40 "$log" "$work/qemu.log"
    exit 1
fi
if [ "$status" -ne 0 ]; then
    sed -n '/^The following tests FAILED/,$p' "$log"
    echo "the real-media tests failed: see $log"
    exit 1
fi
echo "real media: CTest's record is $work/out/junit.xml"
