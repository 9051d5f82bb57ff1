#!/usr/bin/env python3
"""Key-to-echo latency and bytes written per key, kestrune next to bash's readline.

Drives each shell in a pseudo-terminal (80x25): types keys one at a time and times each key
from the write until its echo has arrived, for two runs of 1,000 keys:
  append  - 1,000 characters typed at the end of a growing line (it wraps over 13 rows);
  insert  - a 100-character line, Home, then 900 characters typed in front of it, so every
            key redraws the tail.
Usage: bench/key_echo.py [path/to/kestrune] [--history N] [--baseline path/to/other/kestrune]
       (default: build-release/kestrune)

With --history N every shell starts with a saved history of N lines (bench/history_fixture.py,
and lines that begin as the typed text does, so the suggestion is found and drawn while the
line grows): kestrune with the suggestion and the colours on (a terminal with colours), the
same kestrune with both off (KESTRUNE_SUGGEST=off, NO_COLOR), a --baseline kestrune (another
build, such as one without them) and bash reading the same file, all started at once and each
key typed into one after the other (the order turning with each key), so that what else the
machine does meanwhile falls on all of them alike; the ratios compare the first with each of
the others.
"""
import os, pty, select, signal, statistics, subprocess, sys, tempfile, time

KEYS = 1000
ROWS, COLS = 25, 80


def spawn(argv, env):
    pid, fd = pty.fork()
    if pid == 0:
        import fcntl, struct, termios
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        os.execvpe(argv[0], argv, env)
    return pid, fd


def read_until(fd, pred, buf, timeout=5.0):
    end = time.monotonic() + timeout
    while not pred(buf):
        left = end - time.monotonic()
        if left <= 0:
            raise TimeoutError(repr(bytes(buf[-200:])))
        r, _, _ = select.select([fd], [], [], left)
        if r:
            try:
                buf += os.read(fd, 65536)
            except OSError:
                raise TimeoutError("shell ended")
    return buf


def drain(fd, quiet=0.15):
    got = bytearray()
    while True:
        r, _, _ = select.select([fd], [], [], quiet)
        if not r:
            return got
        try:
            got += os.read(fd, 65536)
        except OSError:
            return got


def type_keys(fd, chars):
    """Times each key until the byte typed comes back; returns (latencies, bytes per key)."""
    lat, total = [], 0
    for ch in chars:
        buf = bytearray()
        t0 = time.perf_counter()
        os.write(fd, ch.encode())
        # The echo of an inserted key is the key and the redrawn tail: wait until the output
        # goes quiet after the key itself has arrived.
        read_until(fd, lambda b: ch.encode() in b, buf)
        lat.append(time.perf_counter() - t0)
        # Whatever else belongs to this key's echo (the tail) arrives at once.
        while True:
            r, _, _ = select.select([fd], [], [], 0.002)
            if not r:
                break
            buf += os.read(fd, 65536)
        total += len(buf)
    return lat, total / len(chars)


def key(fd, ch):
    """Times one key until the byte typed comes back; returns (latency, bytes of its echo)."""
    buf = bytearray()
    t0 = time.perf_counter()
    os.write(fd, ch.encode())
    read_until(fd, lambda b: ch.encode() in b, buf)
    lat = time.perf_counter() - t0
    while True:
        r, _, _ = select.select([fd], [], [], 0.002)
        if not r:
            break
        buf += os.read(fd, 65536)
    return lat, len(buf)


def run_side_by_side(shells):
    """The two runs with every shell at once, each key typed into one shell after the other
    (the order turning with each key), so that what else the machine does meanwhile falls on
    all of them alike. Returns {name: {case: (latencies, bytes per key)}}."""
    live = []
    for name, argv, env, marker in shells:
        pid, fd = spawn(argv, env)
        read_until(fd, lambda b, m=marker: m in b, bytearray(), 10)
        drain(fd)
        live.append((name, pid, fd))
    letters = "abcdefghijklmnopqrstuvwxyz"
    results = {name: {} for name, _, _ in live}

    def timed(case, chars):
        got = {name: ([], 0) for name, _, _ in live}
        for i, ch in enumerate(chars):
            turn = i % len(live)
            for name, _, fd in live[turn:] + live[:turn]:
                lat, n = key(fd, ch)
                got[name][0].append(lat)
                got[name] = (got[name][0], got[name][1] + n)
        for name in got:
            results[name][case] = (got[name][0], got[name][1] / len(chars))

    timed("append", [letters[i % 26] for i in range(KEYS)])
    for _, _, fd in live:
        os.write(fd, b"\x03")
        drain(fd)
        for c in [letters[i % 26] for i in range(100)]:
            os.write(fd, c.encode())
        drain(fd)
        os.write(fd, b"\x1b[H")
        drain(fd)
    timed("insert", ["XYZ"[i % 3] for i in range(KEYS - 100)])
    for _, pid, fd in live:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)
    return results


def run(name, argv, env, prompt_marker):
    pid, fd = spawn(argv, env)
    read_until(fd, lambda b: prompt_marker in b, bytearray(), 10)
    drain(fd)
    results = {}
    letters = "abcdefghijklmnopqrstuvwxyz"
    # append
    lat, per_key = type_keys(fd, [letters[i % 26] for i in range(KEYS)])
    results["append"] = (lat, per_key)
    os.write(fd, b"\x03")   # Ctrl-C: a fresh line
    drain(fd)
    # insert in front of a 100-character tail
    for c in [letters[i % 26] for i in range(100)]:
        os.write(fd, c.encode())
    drain(fd)
    os.write(fd, b"\x1b[H")   # Home
    drain(fd)
    lat, per_key = type_keys(fd, ["XYZ"[i % 3] for i in range(KEYS - 100)])
    results["insert"] = (lat, per_key)
    os.write(fd, b"\x03")
    drain(fd)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    os.close(fd)
    return results


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    args = sys.argv[1:]
    history, baseline = 0, None
    if "--history" in args:
        i = args.index("--history")
        history = int(args[i + 1])
        del args[i:i + 2]
    if "--baseline" in args:
        i = args.index("--baseline")
        baseline = args[i + 1]
        del args[i:i + 2]
    kes = args[0] if args else os.path.join(here, "..", "build-release", "kestrune")
    work = tempfile.mkdtemp(prefix="kes-bench-echo.")
    base = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin", "HOME": work}
    kes_env = dict(base, PROMPT="kes> ")
    bash_env = dict(base, PS1="bash> ", INPUTRC="/dev/null")
    if history:
        # Lines that begin as the append run's text does: a suggestion to find at every key of
        # its first 200, drawn over the rows the line wraps to.
        letters = "abcdefghijklmnopqrstuvwxyz" * 40
        path = os.path.join(work, "history")
        subprocess.run([sys.executable, os.path.join(here, "history_fixture.py"), path, str(history),
                        letters[:60] + " sixty", letters[:200] + " two hundred"], check=True)
        os.chmod(path, 0o600)
        kes_env.update(KESTRUNE_HISTFILE=path, KESTRUNE_HISTSIZE=str(history + 1000))
        bash_env.update(HISTFILE=path, HISTSIZE=str(history + 1000), HISTFILESIZE=str(history + 1000))
    shells = [("kestrune", [kes, "-q"], kes_env, b"kes> ")]
    if history:
        shells.append(("kes-off", [kes, "-q"], dict(kes_env, KESTRUNE_SUGGEST="off", NO_COLOR="1"), b"kes> "))
    if baseline:
        shells.append(("baseline", [baseline, "-q"], kes_env, b"kes> "))
    shells.append(("bash", ["bash", "--norc", "--noprofile", "-i"], bash_env, b"bash> "))
    if history:
        table = run_side_by_side(shells)
    else:
        table = {}
        for name, argv, env, marker in shells:
            table[name] = run(name, argv, env, marker)
    if history:
        print(f"saved history: {history} lines")
    print(f"{'run':8} {'shell':9} {'median ms':>10} {'p90 ms':>8} {'bytes/key':>10}")
    for case in ("append", "insert"):
        for name, *_ in shells:
            lat, per_key = table[name][case]
            lat = sorted(lat)
            print(f"{case:8} {name:9} {statistics.median(lat) * 1000:10.3f} {lat[int(len(lat) * 0.9)] * 1000:8.3f} {per_key:10.1f}")
    for case in ("append", "insert"):
        k = statistics.median(table["kestrune"][case][0])
        for name, *_ in shells[1:]:
            other = statistics.median(table[name][case][0])
            print(f"{case}: kestrune median / {name} median = {k / other:.2f}")
    # The rows: each run against bash and against the baseline, goal 1.1 for both.
    what = "with the suggestion and the colours on, " if history else ""
    for case in ("append", "insert"):
        k = statistics.median(table["kestrune"][case][0]) * 1000
        parts = []
        for name, *_ in shells[1:]:
            if name == "kes-off":
                continue
            other = statistics.median(table[name][case][0]) * 1000
            ratio = k / other
            parts.append(f"{name} {other:.3f} ms, ratio {ratio:.2f} (goal at most 1.10: "
                         f"{'met' if ratio <= 1.10 else 'NOT met'})")
        held = f", {history:,}-line history" if history else ""
        print(f"key echo ({case}, {what}80x25{held}): kestrune {k:.3f} ms; " + "; ".join(parts) +
              "; load " + " ".join(open("/proc/loadavg").read().split()[:3]))
    subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
