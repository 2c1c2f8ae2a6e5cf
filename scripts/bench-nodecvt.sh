#!/usr/bin/env bash
# Times nodecvt on a generated node list of 100,000 lines (or the count given), with the screen
# output going to a file and to /dev/null. Builds the normal flavour first.
set -euo pipefail
cd "$(dirname "$0")/.."
lines=${1:-100000}
runs=5
# awk would compare a word with the line counter as text, and never stop.
if ! [[ $lines =~ ^[1-9][0-9]{0,8}$ ]] || (($# > 1)); then
    echo "usage: $0 [LINES]   (a count of node list lines, 1 to 999999999)" >&2
    exit 2
fi

bash scripts/build.sh normal >/dev/null
nodecvt=$PWD/build/nodecvt/nodecvt

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# Fixed columns: node 1-6, second text from 27, person from 54; remarks after full stops.
awk -v n="$lines" 'BEGIN {
    split("RIVERTOWN MIDDLETON OAKDALE LAKESIDE NORTHPORT FAIRVIEW", towns, " ")
    split("NODE KEEPER|ANNA SMITH|BOB JONES|CAROL WHITE|DAVE BROWN|EVE GREEN", people, "|")
    for (i = 1; i <= n; i++) {
        printf "%06d  %-18s%-22s     %s. Sysop\r\n", i, "(555) 555-" sprintf("%04d", i % 10000),
               towns[i % 6 + 1] ". Hub " (i % 97), people[i % 6 + 1]
    }
}' > NODES.TXT

# Sets best and worst to the milliseconds of the fastest and slowest of $runs runs; $1 is where
# the screen output goes.
time_runs() {
    local start end ms
    best=0 worst=0
    for ((r = 0; r < runs; r++)); do
        start=$(date +%s%N)
        if ! "$nodecvt" NODES.TXT >"$1"; then
            echo "nodecvt failed" >&2
            exit 1
        fi
        end=$(date +%s%N)
        ms=$(((end - start) / 1000000))
        if ((r == 0 || ms < best)); then best=$ms; fi
        if ((ms > worst)); then worst=$ms; fi
    done
}

time_runs "$dir/screen.out"
echo "node list:        $lines lines, $(stat -c %s NODES.TXT) bytes"
echo "CNET.TP:          $(wc -l <CNET.TP) lines, $(stat -c %s CNET.TP) bytes"
echo "screen output:    $(stat -c %s screen.out) bytes"
echo "screen to a file: best ${best} ms, worst ${worst} ms (of $runs runs)"
time_runs /dev/null
echo "screen to null:   best ${best} ms, worst ${worst} ms (of $runs runs)"

# A real terminal draws every record; tmux stands in for one when it is installed.
if command -v tmux >/dev/null; then
    socket=$dir/tmux.sock
    if tmux -S "$socket" new-session -d -x 80 -y 25 \
        "start=\$(date +%s%N); '$nodecvt' NODES.TXT; end=\$(date +%s%N);
         echo \$(((end - start) / 1000000)) >'$dir/tmux.ms'"; then
        while tmux -S "$socket" has-session 2>/dev/null; do sleep 0.1; done
    fi
    if [ -s "$dir/tmux.ms" ]; then
        echo "screen to tmux:   $(cat "$dir/tmux.ms") ms (one run, 80 by 25)"
    fi
fi
