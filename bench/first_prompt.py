#!/usr/bin/env python3
"""Time to the first prompt on a terminal that never answers the title query, kestrune next to
bash, in one run.

Each shell starts in a pseudo-terminal (80x25) behind a small emulator that answers what a
stock xterm answers: the cursor position report (CSI 6 n) and the device attributes (CSI c),
and never the title query (CSI 21 t), which xterm's window operations forbid by default. The
time runs from the start of the program until its prompt has arrived, over RUNS starts each
(default 200), the two shells taking turns; the figures are medians.
Usage: bench/first_prompt.py [path/to/kestrune] [path/to/baseline/kestrune]
       (default: build-release/kestrune; a baseline, another build, takes its turn too)
Bar: kestrune's first prompt within 80 ms.
"""
import os, pty, re, select, signal, statistics, sys, tempfile, time

ROWS, COLS = 25, 80
RUNS = int(os.environ.get("RUNS", "200"))
MARK = b"READY>"
CPR = re.compile(rb"\x1b\[6n")
DA = re.compile(rb"\x1b\[c|\x1b\[0c")


def spawn(argv, env):
    pid, fd = pty.fork()
    if pid == 0:
        import fcntl, struct, termios
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        os.execvpe(argv[0], argv, env)
    return pid, fd


def first_prompt(argv, env, timeout=5.0):
    """Seconds from the start until MARK arrives, answering queries as xterm does."""
    t0 = time.perf_counter()
    pid, fd = spawn(argv, env)
    buf = bytearray()
    answered = 0  # bytes of buf already scanned for queries
    try:
        end = time.monotonic() + timeout
        while MARK not in buf:
            left = end - time.monotonic()
            if left <= 0:
                raise TimeoutError(repr(bytes(buf[-200:])))
            r, _, _ = select.select([fd], [], [], left)
            if not r:
                continue
            try:
                buf += os.read(fd, 65536)
            except OSError:
                raise TimeoutError("shell ended: " + repr(bytes(buf[-200:])))
            # Queries in the order they came; a query cut by the read waits for its rest.
            scan = bytes(buf[answered:])
            replies = []
            for m in sorted(list(CPR.finditer(scan)) + list(DA.finditer(scan)), key=lambda m: m.start()):
                replies.append(b"\x1b[1;1R" if m.re is CPR else b"\x1b[?64;1;2;6;9;15;18;21;22c")
                answered_to = m.end()
            if replies:
                answered += answered_to
                os.write(fd, b"".join(replies))
            elif len(scan) > 8:
                answered = len(buf) - 8
        return time.perf_counter() - t0
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)


def main():
    kes = sys.argv[1] if len(sys.argv) > 1 else "build-release/kestrune"
    if not os.access(kes, os.X_OK):
        sys.exit("not executable: " + kes)
    home_dir = tempfile.TemporaryDirectory()
    home = home_dir.name
    env = {"TERM": "xterm", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "HOME": home,
           "PATH": "/usr/local/bin:/usr/bin:/bin", "PROMPT": MARK.decode(), "PS1": MARK.decode()}
    sides = {"kestrune -q": [kes, "-q"], "bash --norc -i": ["bash", "--norc", "--noprofile", "-i"]}
    if len(sys.argv) > 2:
        sides["baseline -q"] = [sys.argv[2], "-q"]
    times = {name: [] for name in sides}
    for _ in range(RUNS):
        for name, argv in sides.items():
            times[name].append(first_prompt(argv, env))
    home_dir.cleanup()
    print("first prompt on a terminal that answers CSI 6 n and CSI c, never CSI 21 t "
          "(medians of %d starts):" % RUNS)
    med = {name: statistics.median(t) * 1000 for name, t in times.items()}
    for name, ms in med.items():
        print("  %-16s %7.2f ms  (p90 %.2f ms)" % (name, ms, sorted(times[name])[int(RUNS * 0.9)] * 1000))
    k = med["kestrune -q"]
    print("kestrune/bash: %.2f; bar 80 ms: %s" % (k / med["bash --norc -i"], "met" if k <= 80 else "NOT met"))
    base = ""
    if "baseline -q" in med:
        b = med["baseline -q"]
        base = "; baseline %.2f ms, ratio %.2f (goal at most 1.00: %s)" % (b, k / b, "met" if k <= b else "NOT met")
    print("first prompt: kestrune %.2f ms (goal at most 80 ms: %s), bash %.2f ms, ratio %.2f%s"
          % (k, "met" if k <= 80 else "NOT met", med["bash --norc -i"], k / med["bash --norc -i"], base))


if __name__ == "__main__":
    main()
