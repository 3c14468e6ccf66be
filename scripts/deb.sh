#!/usr/bin/env bash
# Builds the Debian source and binary packages from debian/ with dpkg-buildpackage into
# build-deb/ (or OUT_DIR): tolvaren_<version>_<arch>.deb, its debug symbols, the upstream
# tarball, the .dsc with debian/ packed apart, .buildinfo and .changes. Installs missing build
# packages first. The package's tests run in the build unless DEB_BUILD_OPTIONS has nocheck.
# Usage: scripts/deb.sh [OUT_DIR] && apt install ./build-deb/tolvaren_*.deb
#        scripts/deb.sh --orig-only OUT_DIR: the upstream tarball alone, its path printed
#
# The upstream tarball is the release's, made as debian/watch's uscan makes it from the tag
# v<upstream version> (docs/debian.md): git archive of the tagged commit, debian/ left out by
# .gitattributes, the entries' time the commit's, compressed by gzip -n -9. Where the tag is
# missing, it is a snapshot of the working tree made the same way, and says so: a snapshot is
# for testing, never for an upload.
#
# dpkg-buildpackage writes beside the tree it builds and leaves its build folders inside it,
# so it works on a copy of the tree in a temporary folder: the checkout stays as it is. Run as
# root, it builds as nobody without network, as a buildd would.
set -euo pipefail
source "$(dirname "$0")/common.sh"
orig_only=no
if [ "${1:-}" = --orig-only ]; then
    orig_only=yes
    shift
    [ -n "${1:-}" ] || { echo "usage: $0 --orig-only OUT_DIR" >&2; exit 2; }
fi
out="$(realpath -m "${1:-$root/build-deb}")"
if [ "$orig_only" = no ]; then
    "$root/scripts/deps.sh" "${build_packages[@]}" "${deb_packages[@]}"
fi

# The package's version and its upstream part; that this is the program's, from project(), is
# a test of the native build (packaging.changelog).
version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
upstream="${version%-*}"
tag="v$upstream"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$root"

# tarball COMMIT: the upstream tarball of that commit, as uscan makes it in git mode: git
# archive into a file, then gzip -n -9 on it. The modes are git's own (0664, 0775 for programs
# and folders), set here against a tar.umask of the user's; the time is the commit's.
orig="$work/tolvaren_$upstream.orig.tar.gz"
tarball() {
    git -c tar.umask=0002 archive --format=tar --prefix="tolvaren-$upstream/" \
        --output="$work/tolvaren-$upstream.tar" "$1"
    gzip -n -9 "$work/tolvaren-$upstream.tar"
    mv "$work/tolvaren-$upstream.tar.gz" "$orig"
}

# The checkout as it is now, committed or not, new files too, without what git ignores, in an
# index of its own; the objects it makes go to a folder of their own, so the repository is
# left as it is.
objects="$(realpath "$(git rev-parse --git-common-dir)/objects")"
export GIT_OBJECT_DIRECTORY="$work/objects" GIT_ALTERNATE_OBJECT_DIRECTORIES="$objects"
export GIT_INDEX_FILE="$work/index"
mkdir "$work/objects"
git add -A .

if git rev-parse -q --verify "refs/tags/$tag^{commit}" >/dev/null; then
    # The release. Sources changed since are not in it: they wait for the next version.
    tarball "refs/tags/$tag"
    if [ "$orig_only" = no ] &&
        ! git diff-index --cached --quiet "refs/tags/$tag" -- ':(exclude)debian'; then
        echo "note: the sources differ from $tag; this builds $tag's release" >&2
    fi
else
    # A snapshot: a commit of the checkout without debian/, with the changelog's date and no
    # parent, so that the same upstream files always give the same tarball (its header names
    # the commit), whatever the packaging.
    echo "note: no tag $tag: the upstream tarball is a snapshot of the working tree," \
        "not a release (docs/debian.md)" >&2
    date="@$(dpkg-parsechangelog -l "$root/debian/changelog" -S Timestamp) +0000"
    cp "$work/index" "$work/upstream-index"
    upstream_tree="$(export GIT_INDEX_FILE="$work/upstream-index" &&
        git rm -r -q --cached --ignore-unmatch debian && git write-tree)"
    snapshot="$(GIT_AUTHOR_NAME=Tolvaren GIT_AUTHOR_EMAIL=tolvaren@example.org \
        GIT_AUTHOR_DATE="$date" GIT_COMMITTER_NAME=Tolvaren \
        GIT_COMMITTER_EMAIL=tolvaren@example.org GIT_COMMITTER_DATE="$date" \
        git commit-tree -m "tolvaren $upstream (snapshot)" "$upstream_tree")"
    tarball "$snapshot"
fi
if [ "$orig_only" = yes ]; then
    mkdir -p "$out"
    cp "$orig" "$out/"
    echo "$out/$(basename "$orig")"
    exit 0
fi

# The tree built: the upstream tarball unpacked, with debian/ of the checkout.
tree="$work/tolvaren-$upstream"
tar -xf "$orig" -C "$work"
git ls-files -- debian | git checkout-index --prefix="$tree/" --stdin
unset GIT_OBJECT_DIRECTORY GIT_ALTERNATE_OBJECT_DIRECTORIES GIT_INDEX_FILE
# The modes dpkg-source packs into the debian tarball, whatever the umask: tar applies it for
# anyone but root.
chmod -R u=rwX,go=rX "$tree"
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
