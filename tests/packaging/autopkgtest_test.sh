#!/usr/bin/env bash
# The package's own tests of the installed package (debian/tests) run by autopkgtest against
# the built .deb and .dsc, as Debian's CI runs them: with autopkgtest's chroot server, in a
# fresh tree of the system's Debian release unpacked for this run alone; the tests' packages
# come from Debian's archive. /proc, /dev and /sys are mounted into the tree in a mount
# namespace of the run's own, so that the host keeps no mount, and the tree goes afterwards.
# The tree's tarball is made by mmdebstrap once a week into ~/.cache/tolvaren/autopkgtest/.
# Needs root (or sudo without a password).
# Usage: autopkgtest_test.sh DEB_DIR OUTPUT_FOLDER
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

release="$(. /etc/os-release && echo "$VERSION_CODENAME")"
arch="$(dpkg --print-architecture)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tolvaren/autopkgtest"
tarball="$cache/$release-$arch.tar"
mkdir -p "$cache"
if [ -z "$(find "$tarball" -mtime -7 2>/dev/null)" ]; then
    echo "making $tarball"
    # mmdebstrap makes a tarball of a name ending in .tar, moved into place once complete.
    new="$cache/new-$release-$arch.tar"
    rm -f "$new"
    mmdebstrap --quiet --variant=apt --mode=root "$release" "$new" \
        "deb http://deb.debian.org/debian $release main" \
        "deb http://deb.debian.org/debian $release-updates main" \
        "deb http://deb.debian.org/debian-security $release-security main"
    mv "$new" "$tarball"
else
    echo "reusing $tarball"
fi

work="$(mktemp -d)"
trap 'rm -rf --one-file-system "$work"' EXIT
tree="$work/tree"
mkdir "$tree"
tar -xf "$tarball" -C "$tree"
cp /etc/resolv.conf "$tree/etc/resolv.conf"
rm -rf "$output"
# The tests run as an ordinary user, as they would on a desktop.
unshare --mount --propagation private -- sh -ec '
    tree="$1"; shift
    mount -t proc proc "$tree/proc"
    mount --rbind /dev "$tree/dev"
    mount --rbind /sys "$tree/sys"
    mount -t tmpfs tmpfs "$tree/tmp"
    exec autopkgtest --apt-upgrade --user=nobody --output-dir="$@" -- chroot "$tree"
' sh "$tree" "$output" "${debs[@]}" "${dscs[0]}"
