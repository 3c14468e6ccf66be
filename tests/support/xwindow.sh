# Sourced by the scripts that drive a Wine session with xdotool: waiting for a window by its
# title. The caller defines fail MESSAGE.
# shellcheck shell=bash

# The visible window whose title is exactly $1 (an extended regular expression), within 30 s.
window() {
    local id
    for _ in $(seq 300); do
        id="$(xdotool search --onlyvisible --name "^($1)\$" 2>/dev/null | head -n 1)" || true
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    fail "no window '$1' within 30 s"
}

# Returns once no visible window's title is exactly $1, within 30 s.
gone() {
    for _ in $(seq 300); do
        xdotool search --onlyvisible --name "^($1)\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "window '$1' still open after 30 s"
}
