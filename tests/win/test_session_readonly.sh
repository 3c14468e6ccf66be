#!/usr/bin/env bash
# The session's write-protected file (test_session.sh --write-protected) as an ordinary user:
# user nobody when root, since Wine run as root may write read-only files
# (tests/support/as-user.sh), on an X server of its own. Its screenshots are copied into
# SESSION_FOLDER.
# Usage: tests/win/test_session_readonly.sh PROGRAM_FOLDER SESSION_FOLDER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
session="$2"
rm -rf "$session"
mkdir -p "$session"
# shellcheck source=../support/as-user.sh
source "$here/../support/as-user.sh"
as_user_copy "$1" program
as_user_copy "$here/test_session.sh" tests/win/test_session.sh
for helper in own-x.sh wine-prefix.sh xwindow.sh; do
    as_user_copy "$here/../support/$helper" "tests/support/$helper"
done
as_user_wine
# The session in that user's folder, in the prefix just made there.
status=0
as_user timeout 280 "$user_dir/tests/support/own-x.sh" -s 800x600 \
    "$user_dir/tests/win/test_session.sh" --write-protected "$user_dir/program" "$user_dir" ||
    status=$?
cp -r "$user_dir/screenshots" "$session/" 2>/dev/null || true
exit "$status"
