#!/usr/bin/env bash
# Runs one of the installer's Wine checks once the installer it checks has been made (the
# build target windows_package makes it with the folder): without it, the check fails, so
# that a build that made no installer never passes for one whose installer was checked.
# Usage: run-check.sh SETUP.exe COMMAND ARGS...
set -euo pipefail
if [ ! -f "$1" ]; then
    echo "no $1: the build target windows_package (packaging/windows/package.sh) makes it" >&2
    exit 1
fi
shift
exec "$@"
