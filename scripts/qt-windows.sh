#!/usr/bin/env bash
# Builds Qt for 64-bit Windows once per machine: Debian's own qt6-base sources, the version of
# the host Qt the Linux build uses, cross-compiled with mingw-w64
# (packaging/windows/toolchain-mingw64.cmake, the program's own toolchain) against Debian's host
# Qt tools. Only what the program and its tests need: Core, Gui, Widgets, Test, the windows
# platform plugin and the styles.
#
# The result lives outside every build tree, so that removing a build folder does not cost a
# Qt build: where packaging/windows/qt-prefix.cmake says (TOLVAREN_QT_WIN, else the user's
# cache folder), the same place the preset "windows" takes it from. It is built in a scratch
# folder beside it and moved into place only when complete, so an interrupted build leaves
# nothing that would be taken for a finished one. Prints the prefix on its last line.
# Usage: scripts/qt-windows.sh
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/deps.sh" cmake ninja-build dpkg-dev perl g++-mingw-w64-x86-64-posix \
    qt6-base-dev qt6-base-dev-tools

# The Windows Qt matches the host tools it is built with: Debian's qt6-base-dev.
host_version="$(dpkg-query -W -f='${Version}' qt6-base-dev)"
qt_version="${host_version%%+*}"
prefix="$(cmake -P "$root/packaging/windows/qt-prefix.cmake")"
# Qt records where the host tools are; the program's build takes them from there.
host_cmake_dir="$(dirname "$(dirname "$(dpkg -L qt6-base-dev | grep -m1 '/cmake/Qt6/Qt6Config.cmake$')")")"
toolchain="$root/packaging/windows/toolchain-mingw64.cmake"
# What the toolchain sets, as configure options, for the record below: all but the linker's
# flags, which leave out the link time. The shipped folder has none either way (its DLLs
# are stripped with a fixed time, deploy.cmake), so they change no file that ships.
toolchain_settings=()
while read -r setting; do
    toolchain_settings+=("$setting")
done < <(sed -n 's/^set(\(CMAKE_[A-Z_]*\) \([^ ")]*\))$/-D\1=\2/p' "$toolchain")

# Every choice that changes the result: these, the toolchain's settings, and the rest. A
# prefix built with other options is built anew.
build_options=(-G Ninja -DCMAKE_BUILD_TYPE=Release)
configure_options=(
    -DQT_HOST_PATH=/usr
    "-DQT_HOST_PATH_CMAKE_DIR=$host_cmake_dir"
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF
    # Core, Gui, Widgets and Test alone.
    -DFEATURE_concurrent=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_network=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_sql=OFF
    -DFEATURE_xml=OFF
    # Debian's tarball has no wintab header, which tablet events need.
    -DFEATURE_tabletevent=OFF
    # The windows platform plugin needs OpenGL; dynamic OpenGL picks the driver at run time.
    -DFEATURE_opengl_dynamic=ON
    # The program draws through the windows plugin with Windows' own fonts: no FreeType (and
    # so no offscreen plugin), no JPEG or GIF reader. Direct2D stays: without it the windows
    # plugin misses the DirectWrite font database it refers to.
    -DFEATURE_freetype=OFF
    -DFEATURE_jpeg=OFF
    -DFEATURE_gif=OFF
    -DFEATURE_vulkan=OFF
    # Qt's own copies of its libraries: the folder then needs no DLL but Qt's and the
    # compiler's, whatever mingw-w64 libraries this machine happens to have.
    -DFEATURE_pkg_config=OFF
    -DFEATURE_zstd=OFF
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_png=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_doubleconversion=OFF
)
stamp="qt6-base $host_version ${build_options[*]} ${toolchain_settings[*]} ${configure_options[*]}"

if [ -f "$prefix/tolvaren-qt.txt" ] && [ "$(cat "$prefix/tolvaren-qt.txt")" = "$stamp" ]; then
    echo "Qt $qt_version for Windows: reusing $prefix"
    echo "$prefix"
    exit 0
fi

echo "Qt $qt_version for Windows: building into $prefix"
mkdir -p "$(dirname "$prefix")"
work="$(mktemp -d "$(dirname "$prefix")/.qt-build.XXXXXX")"
download=""
cleanup() {
    rm -rf "$work"
    if [ -n "$download" ]; then rm -rf "$download"; fi
}
trap cleanup EXIT

# apt-get source with a configuration of its own: its own sources list, lists and cache, and a
# deb-src entry made from the system's Debian entry, so the system's apt set-up stays as it is
# and no archive's address is written anywhere but here, at run time.
# shellcheck disable=SC1091
codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
apt_dir="$work/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
{
    # One-line entries: "deb [options] URI SUITE COMPONENTS...".
    if [ -f /etc/apt/sources.list ]; then
        awk -v suite="$codename" '$1 == "deb" {
            options = ""; i = 2
            if ($2 ~ /^\[/) { while ($i !~ /\]$/) { options = options " " $i; i++ }
                              options = options " " $i; i++ }
            if ($(i + 1) == suite) { $1 = "deb-src"; print; exit } }' /etc/apt/sources.list
    fi
    # deb822 entries: the first stanza of Types "deb" whose Suites hold the release itself.
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk -v suite="$codename" '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && uris != "") {
                    print "Types: deb-src"; print "URIs: " uris; print "Suites: " suite
                    print "Components: main"
                    if (signed != "") print "Signed-By: " signed
                    print ""; found = 1
                }
                types = uris = suites = signed = ""
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { if (!found) flush(); next }
            { key = $1; sub(/:$/, "", key); $1 = ""; sub(/^ /, "")
              if (key == "Types") types = $0; else if (key == "URIs") uris = $0
              else if (key == "Suites") suites = $0; else if (key == "Signed-By") signed = $0 }
            END { if (!found) flush() }' "$file"
    done
} >"$apt_dir/entries"
if grep -q '^deb-src ' "$apt_dir/entries"; then
    grep -m1 '^deb-src ' "$apt_dir/entries" >"$apt_dir/sources.list.d/tolvaren.list"
elif grep -q '^Types: deb-src' "$apt_dir/entries"; then
    awk 'NF == 0 { exit } { print }' "$apt_dir/entries" >"$apt_dir/sources.list.d/tolvaren.sources"
else
    echo "No Debian '$codename' entry in /etc/apt/sources.list or /etc/apt/sources.list.d/*.sources." >&2
    exit 1
fi
apt_options=(
    -o "Dir::Etc::SourceList=/dev/null"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
)
apt-get "${apt_options[@]}" -qq update

# apt fetches as its unprivileged user '_apt', which needs a folder it may write in.
download="$(mktemp -d)"
if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chown _apt "$download"
fi
(cd "$download" && apt-get "${apt_options[@]}" -qq source --download-only "qt6-base=$host_version")
dpkg-source -x "$download"/qt6-base_*.dsc "$work/src" >/dev/null

# Wall time, and the CPU time of this script's finished children (configure, ninja and the
# compilers it waited for), in clock ticks.
children_cpu() { awk '{ print $16 + $17 }' /proc/$$/stat; }
start=$(date +%s)
cpu_before=$(children_cpu)
cmake -S "$work/src" -B "$work/build" "-DCMAKE_INSTALL_PREFIX=$work/prefix" "${build_options[@]}" \
    "-DCMAKE_TOOLCHAIN_FILE=$toolchain" "${configure_options[@]}" >"$work/configure.log" || {
    tail -40 "$work/configure.log" >&2
    exit 1
}
configured=$(date +%s)
cmake --build "$work/build" -j "$jobs"
cmake --install "$work/build" >/dev/null
built=$(date +%s)
cpu=$(( ($(children_cpu) - cpu_before) / $(getconf CLK_TCK) ))
echo "Qt $qt_version for Windows: configure $((configured - start)) s, build and install" \
    "$((built - configured)) s wall, $cpu s CPU in all ($jobs jobs)"

echo "$stamp" >"$work/prefix/tolvaren-qt.txt"
rm -rf "$prefix.old"
if [ -e "$prefix" ]; then mv "$prefix" "$prefix.old"; fi
mv "$work/prefix" "$prefix"
rm -rf "$prefix.old"
echo "$prefix"
