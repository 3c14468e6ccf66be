#!/usr/bin/env bash
# The upstream tarball is one thing: what uscan makes from the release tag with debian/watch
# is, byte for byte, what scripts/deb.sh builds the package from. The release is made as
# docs/debian.md says, in a repository of its own: the checkout as it is now (committed or
# not) committed and tagged v<upstream version>; uscan then fetches that tag from it (the
# watch file's URL pointed at it). The repository itself gets no tag.
# scripts/deb.sh's tarball must also stay the same with another umask, time zone and git
# setting of tar.umask, and after a later commit; it holds nothing of debian/, and every entry
# has the tagged commit's time and a mode of git's own (0664, or 0775 for folders and
# programs). Before the tag, scripts/deb.sh makes a snapshot instead, which it says, and which
# depends on the upstream files alone.
# Usage: test_orig_tarball.sh WORK_FOLDER
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
work="$(realpath -m "$1")"
if ! git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
    echo "SKIP   : $root is no git repository: there is nothing to tag"
    exit 77
fi
upstream="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
upstream="${upstream%-*}"
name="tolvaren_$upstream.orig.tar.gz"
rm -rf "$work"
mkdir -p "$work"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The release repository: the checkout's files, as git would take them, in one tagged commit.
release="$work/release"
git init -q "$release"
# shellcheck disable=SC2016 # the inner shell expands it
(cd "$root" && git ls-files -z -co --exclude-standard | xargs -0 -r sh -c \
    'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh | tar --null -T - -cf -) |
    tar -xf - -C "$release"
export GIT_AUTHOR_NAME=Tolvaren GIT_AUTHOR_EMAIL=tolvaren@example.org
export GIT_COMMITTER_NAME=Tolvaren GIT_COMMITTER_EMAIL=tolvaren@example.org
export GIT_AUTHOR_DATE="2027-01-02 10:00:00 +0100" GIT_COMMITTER_DATE="2027-01-02 10:00:00 +0100"
git -C "$release" add -A
git -C "$release" commit -q -m "Tolvaren $upstream"

# Before the tag, scripts/deb.sh makes a snapshot, says so, and a change of the packaging alone
# leaves it as it was.
# snapshot FOLDER: scripts/deb.sh --orig-only into FOLDER, untagged.
snapshot() {
    "$release/scripts/deb.sh" --orig-only "$work/$1" >/dev/null 2>"$work/snapshot.log" ||
        { cat "$work/snapshot.log"; fail "scripts/deb.sh --orig-only before the tag"; }
    grep -q "no tag v$upstream: .*snapshot" "$work/snapshot.log" ||
        fail "scripts/deb.sh did not say that its tarball is a snapshot"
}
snapshot snapshot-1
echo "# packaging only" >>"$release/debian/README.Debian"
snapshot snapshot-2
git -C "$release" checkout -q -- debian/README.Debian
cmp "$work/snapshot-1/$name" "$work/snapshot-2/$name" ||
    fail "a change in debian/ changed the snapshot's upstream tarball"
echo "snapshot before the tag, the same after a change in debian/"
git -C "$release" tag -a -m "Tolvaren $upstream" "v$upstream"
time="$(git -C "$release" log -1 --format=%ct)"

# uscan as a Debian maintainer runs it, from the watch file, on the tag.
sed -i "s|https://tolvaren.example.org/git/tolvaren.git|$release|" "$release/debian/watch"
grep -q "^  $release " "$release/debian/watch" || fail "the watch file's URL was not replaced"
mkdir "$work/uscan"
(cd "$release" && uscan --no-conf --verbose --download-current-version --destdir "$work/uscan") \
    >"$work/uscan.log" 2>&1 || { cat "$work/uscan.log"; fail "uscan"; }
git -C "$release" checkout -q -- debian/watch
[ -f "$work/uscan/$name" ] || { cat "$work/uscan.log"; fail "uscan made no $name"; }
echo "uscan: $name $(sha256sum <"$work/uscan/$name" | cut -c1-16)"

# scripts/deb.sh's tarball, made in several ways: each must be uscan's.
# made WHAT [ENVIRONMENT...]: scripts/deb.sh --orig-only in that environment, compared.
made() {
    local what="$1" out
    shift
    out="$work/deb-$(tr -c 'a-z0-9\n' - <<<"$what")"
    env "$@" "$release/scripts/deb.sh" --orig-only "$out" >"$work/deb.log" 2>&1 ||
        { cat "$work/deb.log"; fail "scripts/deb.sh --orig-only ($what)"; }
    if ! cmp "$work/uscan/$name" "$out/$name"; then
        diffoscope --text - --no-progress "$work/uscan/$name" "$out/$name" >&2 || true
        fail "scripts/deb.sh's tarball ($what) is not uscan's"
    fi
    echo "same as uscan's: scripts/deb.sh, $what"
}
printf '[tar]\n\tumask = user\n' >"$work/gitconfig"
made "as it is"
made "umask 0077, another time zone, tar.umask=user" TZ=Pacific/Kiritimati \
    GIT_CONFIG_GLOBAL="$work/gitconfig" sh -c 'umask 0077 && exec "$@"' sh
echo "// later" >>"$release/tag/modulvask.cpp"
git -C "$release" commit -q -a -m "After the release"
made "after a later commit"

# What is in it.
listing="$(tar --numeric-owner --full-time -tvzf "$work/uscan/$name")"
bad="$(awk -v prefix="tolvaren-$upstream/" '
    $6 != prefix && index($6, prefix) != 1 { print "outside " prefix ": " $6 }
    index($6, prefix "debian/") == 1 || $6 == prefix "debian" { print "packaging: " $6 }
    $1 !~ /^(-rw-rw-r--|-rwxrwxr-x|drwxrwxr-x)$/ { print "mode " $1 ": " $6 }
' <<<"$listing")"
[ -z "$bad" ] || fail "the tarball holds what it should not:"$'\n'"$bad"
stamp="$(TZ=UTC date -d "@$time" '+%Y-%m-%d %H:%M:%S')"
times="$(TZ=UTC tar --full-time -tvzf "$work/uscan/$name" | awk '{ print $4, $5 }' | sort -u)"
[ "$times" = "$stamp" ] || fail "entries not all of the commit's time $stamp: $times"
grep -q " tolvaren-$upstream/CMakeLists.txt$" <<<"$listing" || fail "no CMakeLists.txt in it"
echo "$(wc -l <<<"$listing") entries, none of debian/, modes 0664 and 0775, all of $stamp UTC"
