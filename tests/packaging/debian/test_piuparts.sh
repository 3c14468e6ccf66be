#!/usr/bin/env bash
# piuparts on the built .deb: installed with its dependencies from Debian's archive into a
# fresh tree of the system's release (debian_tree.sh), purged again, and nothing of it or
# its maintainer scripts may be left behind or broken.
# Needs root (or sudo without a password).
# Usage: test_piuparts.sh DEB_DIR
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
    exec sudo -n -- "$0" "$@"
fi
debs=("$(realpath "$1")"/tolvaren_*_*.deb)
[ -f "${debs[0]}" ] || { echo "no .deb in $1: run scripts/deb.sh" >&2; exit 1; }
tarball="$("$(dirname "$0")/debian_tree.sh")"
release="$(. /etc/os-release && echo "$VERSION_CODENAME")"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
piuparts --basetgz="$tarball" --distribution="$release" \
    --mirror="http://deb.debian.org/debian main" \
    --extra-repo="deb http://deb.debian.org/debian $release-updates main" \
    --extra-repo="deb http://deb.debian.org/debian-security $release-security main" \
    "${debs[0]}" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    cat "$log"
    echo "piuparts failed (exit $status)" >&2
    exit 1
fi
grep -E 'INFO: (Installation of|PASS)' "$log"
