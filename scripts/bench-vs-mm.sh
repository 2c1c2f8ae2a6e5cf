#!/usr/bin/env bash
# Times tallpost beside MultiMail (Debian multimail, "mm") on the same generated packets,
# each in its own tmux server on a private socket, taking turns, at 80x25 and again at
# 132x43 (both programs at each size), and prints each figure beside mm's with the ratio:
#   - opening a grouped and a mixed 100,000-message packet, a 1,000-message packet in
#     200 conferences, and a 1,000,000-message one (1 GB of MESSAGES.DAT; left out with
#     BENCH_MILLION=0): from Enter in the opening window (mm: from its start on the
#     packet) to the first conference line;
#   - closing the 100,000-message packet with its read marks saved, one message read:
#     from the Yes to the opening window (mm: from q in its area list, which writes its
#     .RED into the packet, to its end), on a fresh copy of the packet each time;
#   - loading the list of a 50,000-message conference, opening its first message, and
#     60 Next presses one at a time (tallpost Alt+N, mm "+"), and back to the list;
#   - the CPU time each uses while it waits 5 s for a key (/proc/PID/stat).
# The two take turns step by step, and the disk writes of the unpacking before each
# opening are flushed (sync) untimed. A figure is the sum of the times from each key to
# the screen it brings: the welcome pages and the personal-mail box are answered as soon
# as they show, and the time the script takes to see them and answer is left out, the
# same for both programs. The screen is read with capture-pane in a loop, which adds a
# millisecond or two to every step of both.
#
#   bash scripts/bench-vs-mm.sh [BUILD_DIR]     (default build/; BENCH_ROUNDS, default 5;
#                                                BENCH_MILLION, default 1; BENCH_CPUS,
#                                                a taskset list both programs run on;
#                                                BENCH_SIZES, default "80x25 132x43";
#                                                BENCH_OPEN_ONLY, packets to open and
#                                                nothing else, e.g. "SMALL GROUPED")
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${BENCH_ROUNDS:-5}
million=${BENCH_MILLION:-1}
cpus=${BENCH_CPUS:-}
sizes=${BENCH_SIZES:-80x25 132x43}
open_only=${BENCH_OPEN_ONLY:-}

if ! command -v mm >/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends multimail
fi
for tool in tmux python3; do
  command -v "$tool" >/dev/null || { echo "bench-vs-mm: $tool is needed" >&2; exit 1; }
done
if [ ! -x "$build/app/tallpost" ] || [ ! -x "$build/tools/qwkgen" ]; then
  bash scripts/build.sh normal >/dev/null
  build=build
fi
build=$(cd "$build" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-vs-mm-XXXXXX")
socket="bench-vs-mm-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

qwkgen="$build/tools/qwkgen"
# No bulletins and no new-files list: mm asks whether to show them, tallpost does not.
common=(-q --bulletins 0 --no-newfiles)
# Only the packets asked for are made; LIST is mm's first-start packet too.
wanted() { [ -z "$open_only" ] || [ "$1" = LIST ] || [[ " $open_only " == *" $1 "* ]]; }
packets=()
make_packet() {
  local name=$1; shift
  if wanted "$name"; then
    "$qwkgen" "${common[@]}" "$@" "$work/$name.QWK"
    packets+=("$name")
  fi
}
make_packet GROUPED -c 200 -m 100000 -p 2000 --votes 500
make_packet MIXED -c 200 -m 100000 -p 2000 --votes 500 --interleave
make_packet LIST -c 1 --no-email --numbering sequential -m 50000
make_packet SMALL -c 200 -m 1000
[ -n "$open_only" ] || packets+=(SAVE)
if [ "$million" != 0 ]; then
  make_packet MILLION -c 200 -m 1000000 -p 2000 --votes 500
fi

# tallpost: one setup a packet, its download directory holding that packet alone (the
# packet saved into is copied there before each round).
for p in "${packets[@]}"; do
  d="$work/tp-$p"
  mkdir -p "$d/mail" "$d/reply" "$d/work"
  [ "$p" = SAVE ] || ln -s "$work/$p.QWK" "$d/mail/$p.QWK"
  printf '%s\r\n' "$d/mail/" "$d/reply/" "$d/work/" "$build/tools/" /bin/cat NONE NONE \
    >"$d/TALLPOST.CFG"
done
# mm: a private HOME whose .mmailrc mm writes on its first start (answered "n").
mkdir -p "$work/mmhome"
HOME="$work/mmhome" mm --version >/dev/null 2>&1 || true
if [ ! -f "$work/mmhome/.mmailrc" ]; then
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -s setup \
    "env HOME='$work/mmhome' mm '$work/LIST.QWK'"
  for _ in $(seq 50); do
    if tmux -L "$socket" capture-pane -p -t setup | grep -q "Edit .mmailrc now"; then
      tmux -L "$socket" send-keys -t setup n
      break
    fi
    sleep 0.1
  done
  sleep 1
  tmux -L "$socket" kill-server 2>/dev/null || true
fi
[ -f "$work/mmhome/.mmailrc" ] || { echo "bench-vs-mm: mm wrote no .mmailrc" >&2; exit 1; }

python3 - "$work" "$socket" "$rounds" "$build/app/tallpost" "$million" "$cpus" "$sizes" \
  "$open_only" <<'PY'
import os, re, shutil, statistics, subprocess, sys, time

work, socket, rounds, tallpost = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
million = sys.argv[5] != "0"
# Both programs, and what they start, on these processors only.
pinned = f"taskset -c {sys.argv[6]} " if sys.argv[6] else ""
SIZES = [tuple(int(n) for n in size.split("x")) for size in sys.argv[7].split()]
# When given, the packets to open; nothing else is timed.
OPEN_ONLY = sys.argv[8].split()
TMUX = ["tmux", "-L", socket]
# The terminal's columns and rows for the sessions started next.
size = SIZES[0]


class Session:
    """A program in its own tmux session, started by Enter to a waiting shell."""

    def __init__(self, name, command, cwd, env):
        self.name = name
        envs = " ".join(f"{k}='{v}'" for k, v in env.items())
        # The shell waits for a line, so that the program's start can be timed like a key.
        script = f"read go; exec env {envs} {pinned}{command}"
        subprocess.run(TMUX + ["-f", "/dev/null", "new-session", "-d", "-x", str(size[0]),
                               "-y", str(size[1]), "-s", name, "-c", cwd, "sh", "-c", script],
                       check=True)
        self.last = self.screen()

    def screen(self):
        return subprocess.run(TMUX + ["capture-pane", "-p", "-t", self.name],
                              capture_output=True, text=True).stdout

    def key(self, *names):
        subprocess.run(TMUX + ["send-keys", "-t", self.name, *names], check=True)

    def step(self, keys, ready, timeout=60.0):
        """Sends the keys and waits until the screen changed and `ready` holds;
        returns the seconds between the two."""
        before = self.last
        t0 = time.monotonic()
        self.key(*keys)
        while True:
            s = self.screen()
            t = time.monotonic()
            if s != before and ready(s):
                self.last = s
                return t - t0
            if t - t0 > timeout:
                sys.exit(f"bench-vs-mm: {self.name}: timed out after {keys} (before: {before[:300]!r}); the screen:\n{s}")

    def wait(self, ready, timeout=30.0):
        t0 = time.monotonic()
        while True:
            s = self.screen()
            if ready(s):
                self.last = s
                return
            if time.monotonic() - t0 > timeout:
                sys.exit(f"bench-vs-mm: {self.name}: timed out; the screen:\n{s}")

    def cpu_ticks(self):
        """The program's user and system time so far, in clock ticks."""
        pid = subprocess.run(TMUX + ["display", "-p", "-t", self.name, "#{pane_pid}"],
                             capture_output=True, text=True).stdout.strip()
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def idle_ticks(self, seconds=5.0):
        time.sleep(0.5)
        before = self.cpu_ticks()
        time.sleep(seconds)
        return self.cpu_ticks() - before

    def step_to_end(self, keys, timeout=120.0):
        """Sends the keys and waits until the program has ended; the seconds between."""
        t0 = time.monotonic()
        self.key(*keys)
        while True:
            gone = subprocess.run(TMUX + ["has-session", "-t", self.name],
                                  stderr=subprocess.DEVNULL).returncode != 0
            t = time.monotonic()
            if gone:
                return t - t0
            if t - t0 > timeout:
                sys.exit(f"bench-vs-mm: {self.name}: did not end after {keys}")
            time.sleep(0.0005)

    def end(self):
        subprocess.run(TMUX + ["kill-session", "-t", self.name], stderr=subprocess.DEVNULL)


def has(text):
    return lambda s: text in s


def matches(pattern):
    rx = re.compile(pattern, re.M)
    return lambda s: rx.search(s) is not None


TP_CONFERENCES = matches(r"Select Area to Read:[\s\S]*\u2502\u2502 \S+ +\d+ +[\d*]+ ")
TP_PAGE = has("Press Any Key To Continue.")
TP_MAIL = matches(r"personnel messages|Personnel Messages")
MM_AREAS = matches(r"Active Areas[\s\S]*\s(PERS|\d+)  \S[^\n]*\s\d+\s+\d+\s")
MM_WELCOME = has("ANSI View: HELLO")


def tp_open(packet):
    """tallpost at its opening window on the packet; returns the session and the
    seconds from Enter to the first conference line."""
    d = f"{work}/tp-{packet}"
    # Empty, as closing a packet leaves it (the session before was ended without closing).
    shutil.rmtree(f"{d}/work")
    os.makedirs(f"{d}/work")
    s = Session(f"tp{packet}", tallpost, d, {"HOME": d})
    s.key("Enter")
    s.wait(has("Mhz."))
    s.step(["Enter"], has(f"{packet}.QWK"))
    total = s.step(["Enter"], lambda x: TP_MAIL(x) or TP_PAGE(x) or TP_CONFERENCES(x))
    while not TP_CONFERENCES(s.last):
        total += s.step(["Enter"], lambda x: TP_PAGE(x) or TP_CONFERENCES(x) or TP_MAIL(x))
    return s, total


def mm_open(packet, path=None):
    home = f"{work}/mmhome-run"
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    shutil.copy(f"{work}/mmhome/.mmailrc", home)
    path = path or f"{work}/{packet}.QWK"
    s = Session(f"mm{packet}", f"mm '{path}'", work, {"HOME": home})
    total = s.step(["Enter"], lambda x: MM_WELCOME(x) or MM_AREAS(x))
    while not MM_AREAS(s.last):
        total += s.step(["Enter"], lambda x: MM_WELCOME(x) or MM_AREAS(x))
    return s, total


def msg_number(prog, n):
    if prog == "tp":
        return matches(rf"Msg#:\s+{n} of\s+\d+")
    return matches(rf"\({n} of \d+\)")


def tp_list(measure_idle):
    s, _ = tp_open("LIST")
    load = s.step(["Enter"], matches(r"Conference Area =General[\s\S]*\u2551[ *] +\d+ +[A-Z]"))
    first = s.step(["Enter"], msg_number("tp", 1))
    nexts = [s.step(["M-n"], msg_number("tp", i)) for i in range(2, 62)]
    back = s.step(["Escape"], has("* = Previously Read"))
    idle = s.idle_ticks() if measure_idle else None
    s.end()
    return load, first, nexts, back, idle


def mm_list(measure_idle):
    s, _ = mm_open("LIST")
    s.key("+")  # from the personal letters to the conference
    time.sleep(0.2)
    s.last = s.screen()
    load = s.step(["Enter"], matches(r"Unread in General[\s\S]*\n\S+\s+\d+  [A-Z]"))
    first = s.step(["Enter"], msg_number("mm", 1))
    nexts = [s.step(["+"], msg_number("mm", i)) for i in range(2, 62)]
    back = s.step(["q"], has("Unread in General"))
    idle = s.idle_ticks() if measure_idle else None
    s.end()
    return load, first, nexts, back, idle


def tp_close_save():
    """Opens a fresh copy of the grouped packet, reads its first message and closes it
    with the read marks saved; the seconds from the Yes to the opening window."""
    shutil.copy(f"{work}/GROUPED.QWK", f"{work}/tp-SAVE/mail/SAVE.QWK")
    os.sync()
    s, _ = tp_open("SAVE")
    s.step(["Enter"], matches(r"Conference Area =[\s\S]*\u2551[ *] +\d+ +[A-Z]"))
    s.step(["Enter"], msg_number("tp", 1))
    s.step(["Escape"], has("* = Previously Read"))
    s.step(["Escape"], TP_CONFERENCES)
    s.step(["M-x"], has("Do you want to save your message pointers"))
    t = s.step(["y"], lambda x: "Open Mail" in x and "Working...." not in x, timeout=300)
    s.end()
    return t


def mm_close_save():
    path = f"{work}/SAVE-mm.QWK"
    shutil.copy(f"{work}/GROUPED.QWK", path)
    os.sync()
    s, _ = mm_open("SAVE", path)
    s.step(["Enter"], has("Letters addressed to you, by subject"))
    s.step(["Enter"], msg_number("mm", 1))
    s.step(["q"], has("Letters addressed to you, by subject"))
    s.step(["q"], MM_AREAS)
    return s.step_to_end(["q"], timeout=300)


# A session that lives through the run: the server would otherwise end with the last
# program's session and the next one could reach it while it goes.
subprocess.run(TMUX + ["-f", "/dev/null", "new-session", "-d", "-s", "keep", "sleep 86400"],
               check=True)

figures = {}  # (size, what, program) -> seconds per round
idle_ticks = {}  # (size, program) -> CPU ticks used over 5 s of waiting for a key, first round


def record(what, prog, value):
    figures.setdefault((size, what, prog), []).append(value)


for r, size in ((r, size) for size in SIZES for r in range(rounds)):
    # Turn about within each step, the other program and packet first every other round;
    # the disk writes of the unpacking before are flushed, so that no opening pays for them.
    order = ("tp", "mm") if r % 2 == 0 else ("mm", "tp")
    packets = [("GROUPED", "open grouped 100,000"), ("MIXED", "open mixed 100,000"),
               ("SMALL", "open 1,000 in 200")]
    if million:
        packets.append(("MILLION", "open 1,000,000"))
    if OPEN_ONLY:
        packets = [(p, label) for p, label in packets if p in OPEN_ONLY]
    for packet, label in packets if r % 2 == 0 else packets[::-1]:
        for prog in order:
            os.sync()
            s, t = (tp_open if prog == "tp" else mm_open)(packet)
            s.end()
            record(label, prog, t)
    if OPEN_ONLY:
        print(f"{size[0]}x{size[1]}: round {r + 1} of {rounds} done", file=sys.stderr)
        continue
    for prog in order:
        record("close, save 100,000", prog, (tp_close_save if prog == "tp" else mm_close_save)())
    for prog in order:
        os.sync()
        load, first, nexts, back, idle = (tp_list if prog == "tp" else mm_list)(r == 0)
        record("load 50,000 list", prog, load)
        record("open first message", prog, first)
        record("60 Next, total", prog, sum(nexts))
        record("one Next, median", prog, statistics.median(nexts))
        record("back to the list", prog, back)
        if idle is not None:
            idle_ticks[(size, prog)] = idle
    print(f"{size[0]}x{size[1]}: round {r + 1} of {rounds} done", file=sys.stderr)

whats = ["open grouped 100,000", "open mixed 100,000", "open 1,000 in 200"]
whats += ["open 1,000,000"] if million else []
if OPEN_ONLY:
    whats = [w for w in whats if (size, w, "tp") in figures]
else:
    whats += ["close, save 100,000", "load 50,000 list", "open first message", "60 Next, total",
              "one Next, median", "back to the list"]
print(f"{rounds} rounds, taking turns; milliseconds, min / median" +
      (f"; both on processors {sys.argv[6]}" if pinned else ""))
for size in SIZES:
    print(f"in a terminal of {size[0]}x{size[1]}:")
    print(f"{'':22} {'tallpost':>17} {'mm':>17} {'ratio (median)':>15}")
    for w in whats:
        a, b = figures[(size, w, "tp")], figures[(size, w, "mm")]
        am, bm = statistics.median(a), statistics.median(b)
        print(f"{w:22} {min(a) * 1e3:8.1f} {am * 1e3:8.1f} {min(b) * 1e3:8.1f} {bm * 1e3:8.1f}"
              f" {am / bm if bm else float('nan'):15.2f}")
    if not OPEN_ONLY:
        print(f"CPU used while waiting 5 s for a key (clock ticks of {os.sysconf('SC_CLK_TCK')} a"
              f" second): tallpost {idle_ticks.get((size, 'tp'))}, mm {idle_ticks.get((size, 'mm'))}")
if not OPEN_ONLY:
    print("back to the list: tallpost Esc (a lone Esc waits out the key timeout), mm q")
PY
