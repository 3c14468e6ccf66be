# Sourced by the scripts: the packages a build needs and one configure-and-build step.
# shellcheck shell=bash
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_packages=(cmake make g++ pkg-config qt6-base-dev libgl-dev libgtest-dev desktop-file-utils appstream libfontconfig-dev fonts-dejavu-extra qt6-translations-l10n)
# What the benchmarks build against; the test command builds them too, so that they cannot rot.
bench_build_packages=(libbenchmark-dev libtag1-dev libxcb1-dev libxcb-damage0-dev)
# The other readers the widget tests compare a saved tag with: TagLib (above) and mutagen.
peer_packages=(python3-mutagen)
# What the tests start besides the program: an X server and a session bus of their own.
test_packages=(xvfb dbus-daemon python3-pyatspi at-spi2-core xdotool)
jobs="${TOLVAREN_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# configure_and_build BUILD_DIR [CMAKE_ARGS...]
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" &&
        cmake --build "$dir" -j "$jobs"
}
