#!/usr/bin/env bash
# Cross-compiles the core and its tests for Windows with mingw-w64 and runs the tests under
# Wine. Installs the compiler and Wine when they are missing. Builds into build-win/.
# Usage: scripts/windows.sh
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/deps.sh" cmake make g++-mingw-w64-x86-64 wine wine64 googletest

dir="$root/build-win"
cmake -S "$root/packaging/windows" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/packaging/windows/toolchain-mingw64.cmake"
cmake --build "$dir" -j "$jobs"

# A Wine prefix of its own, made once before the tests share it; no display is needed.
export WINEPREFIX="$dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine wineboot --init >/dev/null 2>&1 || true
ctest --test-dir "$dir" --output-on-failure -j "$jobs"

# Wine run as root may write read-only files, so that case is skipped above; it runs once
# more as an ordinary user.
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1 && command -v runuser >/dev/null; then
    user_dir="$(mktemp -d)"
    as_user=(runuser -u nobody -- env HOME="$user_dir" WINEPREFIX="$user_dir/prefix" WINEDEBUG=-all)
    trap '"${as_user[@]}" wineserver -k 2>/dev/null || true; rm -rf "$user_dir"' EXIT
    cp "$dir/test_fileio_win32.exe" "$user_dir/"
    chown -R nobody "$user_dir"
    out="$("${as_user[@]}" wine "$user_dir/test_fileio_win32.exe" --gtest_filter='*ReadOnly*' 2>&1)" ||
        true
    echo "$out"
    if ! grep -q 'Running main()' <<<"$out"; then
        echo "Could not run Wine as user nobody here: the read-only case stays unchecked."
    elif ! grep -q '^\[       OK \] .*ReadOnly' <<<"$out"; then
        echo "The read-only case failed as user nobody."
        exit 1
    fi
fi
