#!/usr/bin/env bash
# The README's commands as a new contributor meets them: in a minimal Debian 12 made afresh
# (mmdebstrap --variant=minbase, with git, ca-certificates and sudo added), on a clone of the
# commit checked out here, as root or as a user with sudo, with or without a UTF-8 locale.
# Inside, verbatim: scripts/run.sh (it must get as far as the running program, which is
# ended 10 s later; offscreen, as there is no desktop) and scripts/test.sh. Everything it
# prints lands in FOLDER/run.log; test.sh ends with its summary.
# Needs root and Debian's archive; mounts only in a mount namespace of its own.
# Usage: scripts/fresh-debian.sh [--user] [--utf8] [FOLDER]
#   --user  as the user "tester", member of group sudo (sudo without a password)
#   --utf8  with LANG=C.UTF-8; without it no locale variable is set
#   FOLDER  default /var/tmp/tolvaren-fresh/<root|user>-<c|utf8>; made anew, kept afterwards
#           (the chroot is FOLDER/chroot, several GiB)
set -euo pipefail
source "$(dirname "$0")/common.sh"

as_user=""
utf8=""
while [ $# -gt 0 ]; do
    case "$1" in
    --user) as_user=1 ;;
    --utf8) utf8=1 ;;
    -*) echo "unknown option: $1" >&2 && exit 2 ;;
    *) break ;;
    esac
    shift
done
folder="${1:-/var/tmp/tolvaren-fresh/$([ -n "$as_user" ] && echo user || echo root)-$([ -n "$utf8" ] && echo utf8 || echo c)}"
if [ "$(id -u)" -ne 0 ]; then
    echo "scripts/fresh-debian.sh makes a chroot: run it as root" >&2
    exit 1
fi
"$root/scripts/deps.sh" mmdebstrap git

if [ -d "$folder/chroot" ]; then
    # A chroot left mounted by a killed run is not removed through its mounts.
    if grep -q " $folder/chroot/" /proc/mounts; then
        echo "$folder/chroot still has mounts: not removing it" >&2
        exit 1
    fi
    rm -rf "$folder/chroot"
fi
mkdir -p "$folder"
chroot="$folder/chroot"
log="$folder/run.log"
: >"$log"
note() { echo "[$(date -u +%H:%M:%S)] $*" | tee -a "$log"; }

# The commit to clone, taken before anything else, so that work going on in the checkout
# meanwhile does not change it.
git -C "$root" bundle create "$folder/tolvaren.bundle" HEAD >>"$log" 2>&1

note "making a minimal Debian 12 in $chroot"
mmdebstrap --variant=minbase --include=git,ca-certificates,sudo bookworm "$chroot" \
    "deb http://deb.debian.org/debian bookworm main" \
    "deb http://deb.debian.org/debian bookworm-updates main" \
    "deb http://deb.debian.org/debian-security bookworm-security main" >>"$log" 2>&1
cp /etc/resolv.conf "$chroot/etc/resolv.conf"

# The clone, made inside with the chroot's own git, from that bundle.
cp "$folder/tolvaren.bundle" "$chroot/tmp/tolvaren.bundle"
if [ -n "$as_user" ]; then
    chroot "$chroot" useradd -m -s /bin/bash -G sudo tester
    echo 'tester ALL=(ALL:ALL) NOPASSWD: ALL' >"$chroot/etc/sudoers.d/tester"
    chmod 440 "$chroot/etc/sudoers.d/tester"
    home=/home/tester
    run=(runuser -u tester --)
else
    home=/root
    run=()
fi
chroot "$chroot" "${run[@]}" git clone -q /tmp/tolvaren.bundle "$home/tolvaren" >>"$log" 2>&1

environment=(HOME="$home" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    TERM=dumb TOLVAREN_JOBS="$jobs")
if [ -n "$as_user" ]; then
    environment+=(USER=tester LOGNAME=tester)
fi
if [ -n "$utf8" ]; then
    environment+=(LANG=C.UTF-8)
fi

# What runs inside: the README's two commands, from the clone.
cat >"$chroot/usr/local/bin/readme-commands" <<'EOF'
set -u
cd ~/tolvaren
echo "locale: LANG=${LANG:-(unset)}, $(locale charmap 2>/dev/null)"
start=$SECONDS
QT_QPA_PLATFORM=offscreen scripts/run.sh &
pid=$!
started=""
while kill -0 "$pid" 2>/dev/null; do
    if [ "$(readlink "/proc/$pid/exe")" = "$PWD/build/ui/tolvaren" ]; then
        sleep 10
        kill -0 "$pid" 2>/dev/null && started=1
        kill "$pid"
        break
    fi
    sleep 1
done
wait "$pid" 2>/dev/null
if [ -z "$started" ]; then
    echo "=== scripts/run.sh: the program did not start and keep running ==="
    exit 1
fi
echo "=== scripts/run.sh: the program ran; $((SECONDS - start)) s ==="
start=$SECONDS
scripts/test.sh
status=$?
echo "=== scripts/test.sh: exit $status; $((SECONDS - start)) s ==="
exit "$status"
EOF

note "running the README's commands as $([ -n "$as_user" ] && echo "tester (sudo)" || echo root)," \
    "LANG=$([ -n "$utf8" ] && echo C.UTF-8 || echo "(unset)"), TOLVAREN_JOBS=$jobs"
# /tmp is the host's, so that an X server started inside sees the displays taken outside.
status=0
unshare --mount --propagation private -- sh -c '
    set -e
    chroot="$1"
    shift
    mount -t proc proc "$chroot/proc"
    mount --rbind /sys "$chroot/sys"
    mount --rbind /dev "$chroot/dev"
    mount -t tmpfs tmpfs "$chroot/run"
    mkdir -p "$chroot/run/lock"
    mount --bind /tmp "$chroot/tmp"
    exec chroot "$chroot" "$@"
' sh "$chroot" "${run[@]}" env -i "${environment[@]}" bash /usr/local/bin/readme-commands \
    >>"$log" 2>&1 </dev/null || status=$?
note "finished with exit $status; the log is $log"
sed -n '/^=== summary: /,$p' "$log"
grep '^=== scripts/' "$log" || true
exit "$status"
