#!/usr/bin/env bash
# Builds the Debian source and binary packages from debian/ with dpkg-buildpackage into
# build-deb/: tolvaren_<version>_<arch>.deb, its debug symbols, the .dsc, the source tarball,
# .buildinfo and .changes. Installs missing build packages first.
# Usage: scripts/deb.sh && apt install ./build-deb/tolvaren_*.deb
#
# dpkg-buildpackage writes beside the tree it builds and leaves its build folders inside it,
# so it works on a copy of the tree in a temporary folder: the checkout stays as it is.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/deps.sh" "${build_packages[@]}" debhelper dpkg-dev

# The package's version and the program's must agree: the manual pages and the AppStream
# data carry the program's.
version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
project_version="$(sed -n 's/^project(Tolvaren VERSION \([^ ]*\) .*/\1/p' "$root/CMakeLists.txt")"
if [ "$version" != "$project_version" ]; then
    echo "debian/changelog has $version, CMakeLists.txt $project_version" >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tree="$work/tolvaren-$version"
mkdir "$tree"
# The files of the checkout as they are now, committed or not, without build folders.
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    tar --null -T - -cf -) | tar -xf - -C "$tree"

# No terminal in CI: nothing may wait on one.
(cd "$tree" && dpkg-buildpackage --build=full --no-sign -j"$jobs" </dev/null)

out="$root/build-deb"
mkdir -p "$out"
rm -f "$out"/tolvaren_* "$out"/tolvaren-dbgsym_*
cp "$work"/tolvaren_* "$work"/tolvaren-dbgsym_* "$out"/
ls "$out"/tolvaren_*.deb
