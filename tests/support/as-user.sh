# Sourced by the tests of what only an ordinary user meets (Wine run as root may write
# read-only files): as root they run it as user nobody, else as the caller, in a folder of its
# own under /tmp ($user_dir) that holds its HOME, TMPDIR and Wine prefix, removed at exit. A
# clone may lie where that user cannot read (root's home folder): what it runs is copied into
# the folder first (as_user_copy). A run where Wine does not start as that user is skipped
# (exit 77), naming why.
# shellcheck shell=bash
user_dir="$(mktemp -d /tmp/tolvaren-as-user.XXXXXX)"
chmod 755 "$user_dir"
as_user_run=(env HOME="$user_dir" TMPDIR="$user_dir" WINEPREFIX="$user_dir/prefix"
    WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
if [ "$(id -u)" -eq 0 ]; then
    if ! id nobody >/dev/null 2>&1 || ! command -v runuser >/dev/null; then
        rm -rf "$user_dir"
        echo "SKIP   : $(basename "$0"): no user nobody (or no runuser) to run it as" \
            "an ordinary user"
        exit 77
    fi
    chown nobody "$user_dir"
    as_user_run=(runuser -u nobody -- "${as_user_run[@]}")
fi
as_user_cleanup() {
    "${as_user_run[@]}" wineserver -k 2>/dev/null || true
    rm -rf "$user_dir"
}
trap as_user_cleanup EXIT

# as_user COMMAND [ARGS...]: runs it as that user.
as_user() { "${as_user_run[@]}" "$@"; }

# as_user_copy PATH NAME: a copy of PATH, as $user_dir/NAME, that the user owns.
as_user_copy() {
    mkdir -p "$(dirname "$user_dir/$2")"
    cp -a "$1" "$user_dir/$2"
    if [ "$(id -u)" -eq 0 ]; then
        chown -R nobody "$user_dir"
    fi
}

# Whether Wine starts as that user at all: its prefix, made as a Windows machine comes.
as_user_wine() {
    as_user_copy "$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh" wine-prefix.sh
    if ! as_user timeout 200 "$user_dir/wine-prefix.sh" >"$user_dir/wine-prefix.log" 2>&1; then
        cat "$user_dir/wine-prefix.log"
        echo "SKIP   : $(basename "$0"): Wine does not run as user $(as_user id -un) here"
        exit 77
    fi
}
