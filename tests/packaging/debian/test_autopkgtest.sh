#!/usr/bin/env bash
# The package's own tests of the installed package (debian/tests) run by autopkgtest against
# the built .deb and .dsc, as Debian's CI runs them: with autopkgtest's chroot server, in a
# fresh tree of the system's Debian release unpacked for this run alone; the tests' packages
# come from Debian's archive. /proc, /dev and /sys are mounted into the tree in a mount
# namespace of the run's own, so that the host keeps no mount, and the tree goes afterwards.
# The tree comes from the tarball debian_tree.sh keeps.
# Needs root (or sudo without a password).
# Usage: test_autopkgtest.sh DEB_DIR OUTPUT_FOLDER
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
    exec sudo -n -- "$0" "$@"
fi
dir="$(realpath "$1")"
output="$(realpath -m "$2")"
debs=("$dir"/tolvaren_*_*.deb)
dscs=("$dir"/tolvaren_*.dsc)
[ -f "${debs[0]}" ] && [ -f "${dscs[0]}" ] ||
    { echo "no .deb and .dsc in $dir: run scripts/deb.sh" >&2; exit 1; }

tarball="$("$(dirname "$0")/debian_tree.sh")"

work="$(mktemp -d)"
trap 'rm -rf --one-file-system "$work"' EXIT
tree="$work/tree"
mkdir "$tree"
tar -xf "$tarball" -C "$tree"
cp /etc/resolv.conf "$tree/etc/resolv.conf"
rm -rf "$output"
# The tests run as an ordinary user, as they would on a desktop.
# Its mounts are made in a mount namespace whose mounts propagate nowhere. In a chroot "/" is
# no mount point and cannot be made private, so there each mount point in sight is.
unshare --mount --propagation unchanged -- sh -ec '
    tree="$1"; shift
    mount --make-rprivate / 2>/dev/null ||
        awk "{ print \$5 }" /proc/self/mountinfo | while read -r point; do
            mount --make-private "$point" 2>/dev/null || true
        done
    mount -t proc proc "$tree/proc"
    mount --rbind /dev "$tree/dev"
    mount --rbind /sys "$tree/sys"
    mount -t tmpfs tmpfs "$tree/tmp"
    exec autopkgtest --apt-upgrade --user=nobody --output-dir="$@" -- chroot "$tree"
' sh "$tree" "$output" "${debs[@]}" "${dscs[0]}"
