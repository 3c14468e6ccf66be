#!/usr/bin/env bash
# Tolvaren for 64-bit Windows, built here and proven under Wine. Builds Qt for Windows once
# (scripts/qt-windows.sh, kept in a cache outside the build trees), cross-compiles the program
# and its tests with mingw-w64 into build-win/, lays out the self-contained program folder and
# checks that it lacks no DLL, and makes
#   build-win/tolvaren-<version>-win64.zip        the folder, to unzip and run
#   build-win/tolvaren-<version>-win64-setup.exe  the installer
# Then, under Wine on a private X server: the core and widget tests, the real program used
# with keys and clicks (screenshots in build-win/session/screenshots), and the installer
# installing, starting and uninstalling in a Wine prefix of its own; and whether the zip and the
# installer build reproducibly (tests/packaging/windows_reproducible.sh). Every Wine run has a
# time limit; no Wine process outlives the script. With --build-only it stops once the
# programs are built (build-win/bin: tolvaren.exe and the minimal Qt program, with their DLLs);
# with --package-only it builds only tolvaren.exe, makes the folder, the zip and the installer,
# and runs nothing under Wine (tests/packaging/windows_reproducible.sh builds that way).
# The zip and the installer are reproducible: every file in the folder gets the time
# SOURCE_DATE_EPOCH gives, else that of the last commit, and fixed modes, whatever the umask.
# A release is signed: with TOLVAREN_SIGN_CERT and TOLVAREN_SIGN_KEY (and, as needed,
# TOLVAREN_SIGN_PASS_FILE, TOLVAREN_SIGN_TIMESTAMP, TOLVAREN_SIGN_CA; packaging/windows/sign.sh)
# every program and DLL in the folder, the uninstaller and the installer are signed with
# Authenticode, each with a time stamp (TOLVAREN_SIGN_TIMESTAMP, required). Every run tries
# that path with a throwaway certificate (packaging/windows/sign-test.sh).
# Usage: scripts/windows.sh [--build-only | --package-only]
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/deps.sh" cmake make g++-mingw-w64-x86-64-posix wine wine64 googletest \
    qt6-translations-l10n nsis xvfb xauth xdotool x11-utils imagemagick fonts-wine \
    osslsigncode openssl ca-certificates ninja-build zip librsvg2-bin icoutils python3
utf8_locale
start=$(date +%s)
mode="${1:-}"
case "$mode" in
"" | --build-only | --package-only) ;;
*) echo "usage: scripts/windows.sh [--build-only | --package-only]" >&2 && exit 2 ;;
esac

dir="$root/build-win"
mkdir -p "$dir"

# The one time the build records (the files' times in the zip and the installer, and what a
# tool that honours SOURCE_DATE_EPOCH writes).
epoch="$(build_epoch)"
export SOURCE_DATE_EPOCH="$epoch"

"$root/scripts/qt-windows.sh" | tee "$dir/qt-windows.log"
qt="$(tail -n 1 "$dir/qt-windows.log")"
host_cmake_dir="$(dirname "$(dirname "$(dpkg -L qt6-base-dev | grep -m1 '/cmake/Qt6/Qt6Config.cmake$')")")"

# The preset "windows", with the Qt this machine has (its cache may lie elsewhere).
qt_args=(-DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake"
    -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir")
if [ "$mode" = --package-only ]; then
    preset_configure windows "${qt_args[@]}" &&
        cmake --build "$dir" --target tolvaren -j "$jobs"
else
    preset_build windows "${qt_args[@]}"
fi
# The version project() gives the program names the zip and the installer.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")"
name="tolvaren-$version-win64"
if [ "$mode" = --build-only ]; then
    exit 0
fi

# The program folder, the check of its DLLs, the zip and the installer.
folder="$dir/$name"
rm -rf "$folder"
cmake --install "$dir" --prefix "$folder" >/dev/null
if [ -n "${TOLVAREN_SIGN_CERT:-}" ]; then
    # Every program and DLL that ships, Qt's and the runtime's too.
    "$root/packaging/windows/sign.sh" "$folder"
fi
"$root/packaging/windows/check-dlls.sh" "$folder"
"$root/packaging/windows/check-licenses.sh" "$folder"
# One time and fixed modes for every file and folder, so that neither the zip nor the
# installer (which keeps each file's time) carries the build's clock or umask.
find "$folder" -type d -exec chmod 0755 {} +
find "$folder" -type f -exec chmod 0644 {} +
find "$folder" -type f -name '*.exe' -exec chmod 0755 {} +
find "$folder" -exec touch -h -d "@$epoch" {} +
rm -f "$dir/$name.zip"
# In a fixed order, with that time in the zip's own field, which is in local time: in UTC. Without
# the extra fields of Unix times (-X), which would carry each file's ctime, the time the
# build made it.
(cd "$dir" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$name.zip")
# The zip as a user unpacks it carries the same licences.
rm -rf "$dir/unzipped"
mkdir "$dir/unzipped"
(cd "$dir/unzipped" && cmake -E tar xf "../$name.zip")
"$root/packaging/windows/check-licenses.sh" "$dir/unzipped/$name" >/dev/null
rm -rf "$dir/unzipped"
"$root/packaging/windows/installer.sh" "$folder" "$version" "$dir/$name-setup.exe"
if [ "$mode" = --package-only ]; then
    exit 0
fi

# Whether the zip and the installer build reproducibly, meanwhile: built once more elsewhere,
# with another umask and time zone, and compared with these. A signed build carries the time
# of its signature; then two unsigned builds are compared instead.
reproducible_args=(--against "$dir")
if [ -n "${TOLVAREN_SIGN_CERT:-}" ]; then
    reproducible_args=()
fi
(TMPDIR=/tmp "$root/tests/packaging/windows_reproducible.sh" "${reproducible_args[@]}" \
    >"$dir/reproducible.log" 2>&1) &
reproducible_job=$!

# Every Wine prefix this script starts, so that each one's wineserver ends with it.
prefixes=()
user_dir=""
cleanup() {
    for prefix in "${prefixes[@]}" "${TMPDIR:-/nonexistent}"/wine-run.*/prefix; do
        [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    done
    for job in $(jobs -p); do
        kill "$job" 2>/dev/null || true
    done
    if [ -n "$user_dir" ]; then
        runuser -u nobody -- env TMPDIR="$user_dir" WINEPREFIX="$user_dir/prefix" \
            wineserver -k 2>/dev/null || true
        rm -rf "$user_dir"
    fi
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine keeps its server's folder under TMPDIR, and leaves it there: in the build folder.
export TMPDIR="$dir/tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
# A private X server for the windows, on a display it picks itself, no TCP.
on_x() { "$root/packaging/windows/own-x.sh" "$@"; }

# The prefix the tests start from, made once: each test runs in a copy of it, on an X server
# of its own (packaging/windows/wine-run.sh, the build's emulator), so that they run side by
# side. Wine passes no QT_ variable from Linux to a Windows program, so Qt's output to the
# test's own stdout (instead of the debugger's channel, where it goes without a console) is
# set in the prefix. It has Wine's Tahoma, as the real program's does, so that the widget
# tests measure the captions in the face the program picks on Windows.
export WINEPREFIX="$dir/wineprefix"
prefixes+=("$WINEPREFIX")
rm -rf "$WINEPREFIX"
"$root/packaging/windows/wine-prefix.sh"
timeout 60 wine reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /d 1 /f >/dev/null 2>&1
timeout 60 wineserver -w || true
unset WINEPREFIX

# The installer's test needs no other: it runs meanwhile, in a prefix and on an X server of
# its own, its output kept for the end.
prefixes+=("$dir/wine-install")
(on_x -s 1024x768 timeout 300 "$root/packaging/windows/installer-test.sh" \
    "$dir/$name-setup.exe" "$dir/wine-install" >"$dir/installer-test.log" 2>&1) &
installer_job=$!
# And the signing path, with a certificate of its own.
prefixes+=("$dir/sign-test/prefix")
(on_x -s 800x600 timeout 300 "$root/packaging/windows/sign-test.sh" "$folder" "$version" \
    "$dir/sign-test" >"$dir/sign-test.log" 2>&1) &
sign_job=$!

# Wine run as root may write read-only files, so that case is skipped in the tests; it runs
# once more as an ordinary user, and so does the session with the real program, whose
# write-protected message needs it too. Both run meanwhile as well, their output kept. That
# user gets copies of what it runs in a folder of its own under /tmp, as the clone may lie
# where it cannot read (root's home folder). A plain user runs both as itself.
as_user=()
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1 && command -v runuser >/dev/null; then
    user_dir="$(mktemp -d /tmp/tolvaren-wine-user.XXXXXX)"
    chmod 755 "$user_dir"
    as_user=(runuser -u nobody -- env HOME="$user_dir" TMPDIR="$user_dir"
        WINEPREFIX="$user_dir/prefix")
    cp "$dir/bin/test_fileio_win32.exe" "$user_dir/"
    cp -a "$folder" "$user_dir/program"
    cp -a "$root/packaging/windows" "$user_dir/scripts"
    mkdir "$user_dir/session"
    chown -R nobody "$user_dir"
fi
session="$dir/session"
rm -rf "$session"
mkdir -p "$session"
prefixes+=("$session/prefix")
user_checks() {
    local session_run=() scripts="$root/packaging/windows" program="$folder" at="$session"
    if [ ${#as_user[@]} -gt 0 ]; then
        local out
        out="$(timeout 120 "${as_user[@]}" wine "$user_dir/test_fileio_win32.exe" \
            --gtest_filter='*ReadOnly*' 2>&1)" || true
        echo "$out"
        if ! grep -q '^\[==========\] Running' <<<"$out"; then
            echo "SKIP   : win.fileio as user nobody: Wine does not run as nobody here, so the" \
                "read-only case stays unchecked"
        elif ! grep -q '^\[       OK \] .*ReadOnly' <<<"$out"; then
            echo "The read-only case failed as user nobody."
            return 1
        else
            session_run=(runuser -u nobody -- env HOME="$user_dir" TMPDIR="$user_dir")
            scripts="$user_dir/scripts"
            program="$user_dir/program"
            at="$user_dir/session"
        fi
        "${as_user[@]}" wineserver -k 2>/dev/null || true
    fi
    # The real program, used as a user uses it (wine-session.sh itself tells whether this
    # user may write read-only files).
    "${session_run[@]}" timeout 300 "$scripts/own-x.sh" -s 800x600 \
        "$scripts/wine-session.sh" "$program" "$at" || return
    if [ "$at" != "$session" ]; then
        cp -r "$at/screenshots" "$session/"
    fi
}
user_checks >"$dir/session.log" 2>&1 &
session_job=$!

preset_test windows

# What a job run meanwhile printed, once it has ended; its exit status is the stage's.
collect() {  # JOB LOG
    local status=0
    wait "$1" || status=$?
    cat "$2"
    return "$status"
}
collect "$session_job" "$dir/session.log" || exit
# The installer: installing, the installed program, uninstalling, and both while it runs.
collect "$installer_job" "$dir/installer-test.log" || exit
collect "$sign_job" "$dir/sign-test.log" || exit
collect "$reproducible_job" "$dir/reproducible.log" || exit

echo
for file in "$dir/$name-setup.exe" "$dir/$name.zip"; do
    echo "$(basename "$file"): $(du -k "$file" | cut -f1) KiB"
done
echo "$name/: $(du -sk --apparent-size "$folder" | cut -f1) KiB in $(find "$folder" -type f | wc -l) files"
echo "Windows stage: $(($(date +%s) - start)) s"
