#!/usr/bin/env bash
# Runs one of the installer's Wine checks on an X server of its own, once the installer it
# checks has been made (scripts/windows.sh makes it after the build): without it, the check
# is reported as skipped (exit status 77).
# Usage: run-check.sh SETUP.exe OWN_X CHECK ARGS...
set -euo pipefail
if [ ! -f "$1" ]; then
    echo "SKIP   : no $1 (made by scripts/windows.sh after the build)"
    exit 77
fi
shift
exec "$@"
