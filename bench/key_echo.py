#!/usr/bin/env python3
"""Key-to-echo latency and bytes written per key, kestrune next to bash's readline.

Drives each shell in a pseudo-terminal (80x25): types keys one at a time and times each key
from the write until its echo has arrived, for two runs of 1,000 keys:
  append  - 1,000 characters typed at the end of a growing line (it wraps over 13 rows);
  insert  - a 100-character line, Home, then 900 characters typed in front of it, so every
            key redraws the tail.
Usage: bench/key_echo.py [path/to/kestrune]   (default: build-release/kestrune)
"""
import os, pty, select, signal, statistics, sys, time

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
    kes = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build-release", "kestrune")
    base = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin", "HOME": "/tmp"}
    shells = [
        ("kestrune", [kes, "-q"], dict(base, PROMPT="kes> "), b"kes> "),
        ("bash", ["bash", "--norc", "--noprofile", "-i"], dict(base, PS1="bash> ", INPUTRC="/dev/null"), b"bash> "),
    ]
    table = {}
    for name, argv, env, marker in shells:
        table[name] = run(name, argv, env, marker)
    print(f"{'run':8} {'shell':9} {'median ms':>10} {'p90 ms':>8} {'bytes/key':>10}")
    for case in ("append", "insert"):
        for name, *_ in shells:
            lat, per_key = table[name][case]
            lat = sorted(lat)
            print(f"{case:8} {name:9} {statistics.median(lat) * 1000:10.3f} {lat[int(len(lat) * 0.9)] * 1000:8.3f} {per_key:10.1f}")
    for case in ("append", "insert"):
        k = statistics.median(table["kestrune"][case][0])
        b = statistics.median(table["bash"][case][0])
        print(f"{case}: kestrune median / bash median = {k / b:.2f}")


if __name__ == "__main__":
    main()
