#!/usr/bin/env bash
# Prints the path of a tarball of a minimal tree of this system's Debian release (apt and
# what it needs), for the tests that install the package into a tree of its own
# (test_autopkgtest.sh, test_piuparts.sh). mmdebstrap makes it from Debian's archive once a
# week into ~/.cache/tolvaren/autopkgtest/ (under XDG_CACHE_HOME when set); a run that finds
# it younger reuses it. It is made beside its place and moved there once complete, by one
# caller at a time.
# Needs root. Usage: tarball="$(debian_tree.sh)"
set -euo pipefail
release="$(. /etc/os-release && echo "$VERSION_CODENAME")"
arch="$(dpkg --print-architecture)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tolvaren/autopkgtest"
tarball="$cache/$release-$arch.tar.gz"
mkdir -p "$cache"
# One maker at a time: the tests that need the tree run side by side.
exec 9>"$cache/lock"
flock 9
if [ -z "$(find "$tarball" -mtime -7 2>/dev/null)" ]; then
    echo "making $tarball" >&2
    # mmdebstrap picks the format by the name's ending.
    new="$cache/new-$release-$arch.tar.gz"
    rm -f "$new"
    mmdebstrap --quiet --variant=apt --mode=root "$release" "$new" \
        "deb http://deb.debian.org/debian $release main" \
        "deb http://deb.debian.org/debian $release-updates main" \
        "deb http://deb.debian.org/debian-security $release-security main" >&2
    mv "$new" "$tarball"
else
    echo "reusing $tarball" >&2
fi
echo "$tarball"
