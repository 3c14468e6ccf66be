#!/usr/bin/env bash
# lintian on the whole upload (source, binary and debug packages) as a Debian reviewer runs it:
# every tag fails the test, whatever its level, unless the package overrides it; and every
# override says why, in a comment above it.
# Usage: test_lintian.sh DEB_DIR
set -euo pipefail
dir="$1"
root="$(cd "$(dirname "$0")/../../.." && pwd)"

changes=("$dir"/tolvaren_*.changes)
[ -f "${changes[0]}" ] || { echo "no .changes in $dir: run scripts/deb.sh" >&2; exit 1; }

status=0
output="$(lintian --pedantic --display-info --display-experimental \
    --fail-on error,warning,info,pedantic,experimental "${changes[@]}" 2>&1)" || status=$?
printf '%s\n' "$output"
if [ "$status" -ne 0 ] || grep -qE '^[EWIPXC]: ' <<<"$output"; then
    echo "lintian: tags without an override (exit $status)" >&2
    exit 1
fi

for overrides in "$root"/debian/*lintian-overrides "$root"/debian/source/lintian-overrides; do
    [ -f "$overrides" ] || continue
    if ! awk '/^[[:space:]]*$/ { reason = 0; next }
              /^#/ { reason = 1; next }
              !reason { print FILENAME ": no reason for: " $0; bad = 1 }
              END { exit bad }' "$overrides" >&2; then
        exit 1
    fi
done
echo "lintian: no tags"
