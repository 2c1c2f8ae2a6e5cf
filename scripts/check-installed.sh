#!/usr/bin/env bash
# Checks an installed tallpost the way a new user meets it, in tmux at 80x25 on a private
# socket: a first start in an empty home offers PREFIX/libexec/tallpost/ as the archiver
# directory and saves it; a packet made by qwkgen then opens with those archivers; and a
# TALLPOST.CFG that names the old place of the archivers (/usr/bin/) opens it too.
#
#   bash scripts/check-installed.sh [PREFIX]       PREFIX is /usr by default
set -euo pipefail
prefix=${1:-/usr}
prefix=${prefix%/}
tallpost=$prefix/bin/tallpost
archivers=$prefix/libexec/tallpost/
[ -x "$tallpost" ] || { echo "no $tallpost" >&2; exit 1; }
command -v tmux >/dev/null || { echo "the check needs tmux" >&2; exit 1; }

home=$(mktemp -d /tmp/tallpost-check-XXXXXX)
# A server of its own for each start: a new one on the socket of one just killed could
# meet it still on its way out.
starts=0
socket=$home/tmux-0.sock
tmux_() { tmux -S "$socket" -f /dev/null "$@"; }
cleanup() {
    tmux_ kill-server 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT

screen() { tmux_ capture-pane -p -t 0; }
fail() {
    echo "check-installed: $*" >&2
    echo "--- screen ---" >&2
    screen >&2 || true
    exit 1
}
# Waits up to 20 s for TEXT on the screen.
wait_for() {
    local i
    for ((i = 0; i < 200; i++)); do
        if screen | grep -qF -- "$1"; then return 0; fi
        sleep 0.1
    done
    fail "\"$1\" never showed"
}
keys() { tmux_ send-keys -t 0 "$@"; }
# Replaces the text of the field that has the focus.
retype() {
    keys Home S-End
    tmux_ send-keys -t 0 -l "$1"
}
# Starts tallpost in the home directory, past its About window; the pane stays after it
# ends, showing its exit code.
start() {
    tmux_ kill-server 2>/dev/null || true
    starts=$((starts + 1))
    socket=$home/tmux-$starts.sock
    tmux_ new-session -d -x 80 -y 25 -c "$home" \
        "env -u XDG_CONFIG_HOME HOME='$home' LANG=C.UTF-8 LC_ALL=C.UTF-8 '$tallpost'; echo \"[exit \$?]\"; exec sleep 600"
    wait_for "Mhz."
    keys Enter
}
# Opens the one packet and leaves it and the program again.
open_packet() {
    start
    wait_for "TALLBBS.QWK"
    keys Enter
    wait_for "There are no Personnel Messages."
    keys Enter
    wait_for "Select Area to Read:"
    # Exit closes the packet; the read marks are left as they were.
    keys M-x
    wait_for "Do you want to save your message pointers"
    keys n
    wait_for "TALLBBS.QWK"
    keys M-x
    wait_for "[exit 0]"
}

echo "=== first start in an empty home ($home) ==="
start
wait_for "Configuration File not Found"
keys Enter
wait_for "PKZIP/PKUNZIP Dir:"
row=$(screen | grep -F "PKZIP/PKUNZIP Dir:")
[[ $row == *"$archivers"* ]] || fail "the archiver directory offered is not $archivers: $row"
offered=${row#*Dir:}
offered=${offered%%║*}
offered=${offered#"${offered%%[! ]*}"}
echo "offered as ArchiverDir: ${offered%"${offered##*[! ]}"}"
# The three directories are made when the window asks; the editor must exist for start-up.
for i in 1 2 3; do
    keys Tab
    wait_for "Do you want me to create?"
    keys y
done
keys Tab
retype /bin/cat
keys M-s
wait_for "The Config file has been saved."
keys Enter
wait_for "[exit 0]"
# Started where no TALLPOST.CFG is, the settings live in ~/.config/tallpost/.
cfg="$home/.config/tallpost/TALLPOST.CFG"
line4=$(sed -n 4p "$cfg" | tr -d '\r')
[ "$line4" = "$archivers" ] || fail "TALLPOST.CFG has ArchiverDir $line4"

echo "=== a qwkgen packet opened with $archivers ==="
"${archivers}qwkgen" -q --messages 12 --conferences 3 --no-welcome --personal 0 \
    "$home/TallPost/Download/TALLBBS.QWK"
open_packet

echo "=== a TALLPOST.CFG naming /usr/bin/ ==="
sed -i "4s|.*|/usr/bin/\r|" "$cfg"
open_packet
echo "check-installed: all good"
