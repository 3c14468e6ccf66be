# Sourced by the scripts: the packages a build needs, and the steps CMake's presets
# (CMakePresets.json) leave to a script.
# shellcheck shell=bash
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# build-essential: dpkg-buildpackage requires it, and a minimal Debian has none of it.
build_packages=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev libgtest-dev desktop-file-utils appstream libfontconfig-dev fonts-dejavu-extra qt6-translations-l10n)
# What the benchmarks build against (the preset "bench"; the test command builds it too, so
# that they cannot rot).
bench_build_packages=(libbenchmark-dev libtag1-dev libxcb1-dev libxcb-damage0-dev)
# The other readers the widget tests compare a saved tag with: TagLib (above) and mutagen.
peer_packages=(python3-mutagen)
# What the tests start besides the program: an X server and a session bus of their own, the
# accessibility bus and its Python client, the Orca screen reader, mkfs.ext2 for the disk that fails at write-back,
# the 32-bit compiler and C++ library for the core's build on 32-bit x86, and uscan, which
# fetches the release's upstream tarball from its tag.
test_packages=(xvfb dbus-daemon python3-pyatspi at-spi2-core xdotool orca e2fsprogs
    g++-multilib devscripts)
# The real-media stage's virtual machine and the file systems it makes (scripts/test-media.sh).
media_packages=(qemu-system-x86 busybox-static dosfstools exfatprogs ntfs-3g dmsetup kmod cpio)
# Building the Debian package, and its checks (scripts/test-deb.sh).
deb_packages=(debhelper dpkg-dev)
deb_test_packages=(lintian xvfb xdotool x11-utils weston autopkgtest mmdebstrap piuparts faketime
    diffoscope-minimal)
# Qt and the program for Windows, and Wine to run them (scripts/windows.sh).
windows_packages=(cmake make g++-mingw-w64-x86-64-posix wine wine64 googletest
    qt6-translations-l10n nsis xvfb xauth xdotool x11-utils imagemagick fonts-wine
    osslsigncode openssl ca-certificates ninja-build zip librsvg2-bin icoutils python3)
jobs="${TOLVAREN_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# build_epoch: the time a build records, in seconds: SOURCE_DATE_EPOCH where it is set, else
# the last commit's, else (a tree that is no repository) the changelog's.
build_epoch() {
    if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
        echo "$SOURCE_DATE_EPOCH"
    elif git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
        git -C "$root" log -1 --format=%ct
    else
        date -d "$(dpkg-parsechangelog -l "$root/debian/changelog" -S Date)" +%s
    fi
}

# configure_and_build BUILD_DIR [CMAKE_ARGS...]: a build of its own, outside the presets.
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" &&
        cmake --build "$dir" -j "$jobs"
}

# preset_configure PRESET [CMAKE_ARGS...]: configures with the configure preset of that name.
# A build folder made by another generator or from another source folder (an older layout, a
# moved clone) is configured anew.
preset_configure() {
    local preset="$1" dir
    shift
    dir="$root/$(preset_folder "$preset")"
    if [ -f "$dir/CMakeCache.txt" ] &&
        { ! grep -qx "CMAKE_GENERATOR:INTERNAL=Ninja" "$dir/CMakeCache.txt" ||
            ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$dir/CMakeCache.txt"; }; then
        rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
    fi
    (cd "$root" && cmake --preset "$preset" "$@")
}

# preset_build PRESET [CMAKE_ARGS...]: configures, then builds with the build preset.
preset_build() {
    local preset="$1"
    shift
    preset_configure "$preset" "$@" &&
        (cd "$root" && cmake --build --preset "$preset" -j "$jobs")
}

# preset_test PRESET [CTEST_ARGS...]: the tests of a test preset, as many at once as jobs.
preset_test() {
    local preset="$1"
    shift
    (cd "$root" && ctest --preset "$preset" -j "$jobs" "$@")
}

# The build folder of a configure preset, as CMakePresets.json names it.
preset_folder() {
    case "$1" in
    dev) echo build ;;
    bench) echo build-bench ;;
    sanitize) echo build-asan ;;
    deb) echo build-deb-tests ;;
    windows) echo build-win ;;
    *) echo "no such preset: $1" >&2 && return 1 ;;
    esac
}

# Wine makes a file's name from the locale's character set: without a UTF-8 locale (LANG
# unset, as in containers, CI and cron) it cannot make a name beyond ASCII. C.UTF-8 is in
# every Debian.
utf8_locale() {
    if [ "$(LC_ALL="${LC_ALL:-}" locale charmap 2>/dev/null)" != UTF-8 ]; then
        export LC_ALL=C.UTF-8
    fi
}
