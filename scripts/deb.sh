#!/usr/bin/env bash
# Builds the Debian source and binary packages from debian/ with dpkg-buildpackage into
# build-deb/ (or OUT_DIR): tolvaren_<version>_<arch>.deb, its debug symbols, the upstream
# tarball, the .dsc with debian/ packed apart, .buildinfo and .changes. Installs missing build
# packages first. The package's tests run in the build unless DEB_BUILD_OPTIONS has nocheck.
# Usage: scripts/deb.sh [OUT_DIR] && apt install ./build-deb/tolvaren_*.deb
#
# dpkg-buildpackage writes beside the tree it builds and leaves its build folders inside it,
# so it works on a copy of the tree in a temporary folder: the checkout stays as it is. Run as
# root, it builds as nobody without network, as a buildd would.
set -euo pipefail
source "$(dirname "$0")/common.sh"
out="$(realpath -m "${1:-$root/build-deb}")"
"$root/scripts/deps.sh" "${build_packages[@]}" "${deb_packages[@]}"

# The package's version and its upstream part; that this is the program's, from project(), is
# a test of the native build (packaging.changelog).
version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
upstream="${version%-*}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# The upstream tarball is git archive of the checkout as it is now, committed or not, new
# files too, without what git ignores and without debian/. The commit it is made from has the
# changelog's date and no parent, so the same files always give the same tarball. Its objects
# go to a folder of their own; the repository is left as it is.
objects="$(cd "$root" && realpath "$(git rev-parse --git-common-dir)/objects")"
export GIT_OBJECT_DIRECTORY="$work/objects" GIT_ALTERNATE_OBJECT_DIRECTORIES="$objects"
export GIT_INDEX_FILE="$work/index"
date="@$(dpkg-parsechangelog -l "$root/debian/changelog" -S Timestamp) +0000"
export GIT_AUTHOR_NAME=Tolvaren GIT_AUTHOR_EMAIL=tolvaren@example.org GIT_AUTHOR_DATE="$date"
export GIT_COMMITTER_NAME=Tolvaren GIT_COMMITTER_EMAIL=tolvaren@example.org
export GIT_COMMITTER_DATE="$date"
mkdir "$work/objects"
cd "$root"
git add -A .
with_debian="$(git commit-tree -m "tolvaren $version" "$(git write-tree)")"
git rm -r -q --cached debian
without_debian="$(git commit-tree -m "tolvaren $upstream" "$(git write-tree)")"
orig="$work/tolvaren_$upstream.orig.tar.xz"
git archive --format=tar --prefix="tolvaren-$upstream/" "$without_debian" | xz -6 -T1 >"$orig"
tree="$work/tolvaren-$upstream"
tar -xf "$orig" -C "$work"
git archive --format=tar "$with_debian" debian | tar -xf - -C "$tree"
# The modes dpkg-source packs into the debian tarball, whatever the umask: tar applies it for
# anyone but root.
chmod -R u=rwX,go=rX "$tree"
unset GIT_OBJECT_DIRECTORY GIT_ALTERNATE_OBJECT_DIRECTORIES GIT_INDEX_FILE
cd "$work"

# No terminal in CI: nothing may wait on one.
build=(dpkg-buildpackage --build=full --no-sign -j"$jobs")
if [ "$(id -u)" -eq 0 ]; then
    mkdir "$work/home" "$work/tmp"
    chown -R nobody:nogroup "$work"
    (cd "$tree" && unshare --net -- setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env HOME="$work/home" TMPDIR="$work/tmp" "${build[@]}" </dev/null)
else
    (cd "$tree" && "${build[@]}" </dev/null)
fi

mkdir -p "$out"
rm -f "$out"/tolvaren_* "$out"/tolvaren-dbgsym_*
cp "$work"/tolvaren_* "$work"/tolvaren-dbgsym_* "$out"/
ls "$out"/tolvaren_*.deb
