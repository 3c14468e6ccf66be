#!/usr/bin/env bash
# The file layer's read-only case (test_fileio.cpp) as an ordinary user: user nobody when
# root, since Wine run as root may write read-only files (tests/support/as-user.sh). The case
# must have run and passed.
# Usage: tests/win/test_fileio_readonly.sh TEST_WIN_FILEIO.exe
set -euo pipefail
# shellcheck source=../support/as-user.sh
source "$(dirname "$0")/../support/as-user.sh"
as_user_copy "$1" test_win_fileio.exe
as_user_wine
status=0
out="$(as_user timeout 120 wine "$user_dir/test_win_fileio.exe" --gtest_filter='*ReadOnly*' \
    2>&1)" || status=$?
echo "$out"
if [ "$status" -ne 0 ]; then
    exit "$status"  # a failure, or the case skipped with its reason
fi
grep -q '^\[       OK \] .*ReadOnly' <<<"$out" || { echo "no read-only case ran"; exit 1; }
