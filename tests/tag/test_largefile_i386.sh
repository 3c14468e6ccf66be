#!/usr/bin/env bash
# The core built for 32-bit x86 (-m32, as on i386, where off_t is 32 bits unless the build asks
# for 64), from this source tree and with this compiler:
#  - configured with flags that undo the 64-bit offsets (-U_FILE_OFFSET_BITS), it must be
#    refused, with the reason;
#  - as configured by default, the core must call the 64-bit file calls (open64, pread64,
#    pwrite64, ftruncate64), none of the 32-bit ones (those and stat, lstat, fstat, lseek),
#    the large-file test must tag and read back files past 2 and 4 GiB, and the core's other
#    unit tests (this folder's) must pass there too; cases they skip natively skip there.
# The 32-bit build is kept in BUILD_DIR, so that a second run only builds what changed.
# Skipped (exit 77) where the compiler cannot make 32-bit programs (Debian: g++-multilib).
# Usage: test_largefile_i386.sh SOURCE_DIR BUILD_DIR CXX (TOLVAREN_JOBS: build jobs, 2 unless set)
set -euo pipefail
source_dir="$1"
build="$2"
cxx="$3"
jobs="${TOLVAREN_JOBS:-2}"
mkdir -p "$build"

probe="$build/probe"
if ! printf '#include <string>\nint main() { return std::string("x").size() == 1 ? 0 : 1; }\n' |
    "$cxx" -m32 -x c++ - -o "$probe" 2>"$build/probe.log" || ! "$probe"; then
    echo "SKIP   : no 32-bit C++ compiler and library here ($cxx -m32: $(head -n 1 "$build/probe.log")); Debian: apt-get install g++-multilib"
    exit 77
fi

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
configure() {
    cmake -S "$source_dir" -B "$1" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAREN_BUILD_UI=OFF -DTOLVAREN_BUILD_BENCH=OFF \
        -DTOLVAREN_WERROR=ON "${@:2}"
}

# Without 64-bit offsets: refused at configure time. A folder of its own each time, so that no
# cached result of an earlier run answers.
undone="$build/undone"
rm -rf "$undone"
if configure "$undone" -DCMAKE_CXX_FLAGS="-m32 -U_FILE_OFFSET_BITS" >"$build/undone.log" 2>&1; then
    cat "$build/undone.log"
    echo "FAIL: a 32-bit build without 64-bit file offsets was configured" >&2
    exit 1
fi
grep -q "off_t is not 64 bits" "$build/undone.log" || {
    cat "$build/undone.log"
    echo "FAIL: the 32-bit build without 64-bit offsets failed, but not for them" >&2
    exit 1
}
echo "refused without 64-bit offsets: $(grep -m1 -o 'off_t is not 64 bits[^:]*' "$build/undone.log")"
rm -rf "$undone"

built="$build/m32"
configure "$built" -DCMAKE_CXX_FLAGS=-m32 >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; echo "FAIL: the 32-bit build was not configured" >&2; exit 1; }
cmake --build "$built" -j "$jobs" --target tests/tag/all >"$build/build.log" 2>&1 ||
    { cat "$build/build.log"; echo "FAIL: the 32-bit build failed" >&2; exit 1; }
file="$(find "$built/tests/tag" -maxdepth 1 -name test_tag_largefile -type f)"
od -An -tx1 -j4 -N1 "$file" | grep -qx ' 01' || { echo "FAIL: $file is no 32-bit program" >&2; exit 1; }

# The file calls the core leaves to the C library, as i386 resolves them.
library="$(find "$built/tag" -maxdepth 1 -name 'libtag.a')"
calls="$(nm -u "$library" | awk '{ print $2 }' | sort -u)"
status=0
for call in open pread pwrite ftruncate; do
    if grep -qx "${call}64" <<<"$calls"; then
        echo "calls ${call}64"
    else
        echo "FAIL: the 32-bit core does not call ${call}64" >&2
        status=1
    fi
done
for call in open pread pwrite ftruncate stat lstat fstat lseek; do
    if grep -qx "$call" <<<"$calls"; then
        echo "FAIL: the 32-bit core calls $call, whose offsets and sizes are 32 bits" >&2
        status=1
    fi
done
[ "$status" -eq 0 ] || exit 1

# The core's other unit tests, as CTest runs them in that build.
ctest --test-dir "$built/tests/tag" --output-on-failure --no-tests=error -E '^tag\.largefile$' ||
    fail "the core's unit tests on 32-bit x86"
"$file"
