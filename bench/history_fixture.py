#!/usr/bin/env python3
"""Writes a history file of N plausible command lines (the same mix as bench/history_search.sh).

Usage: bench/history_fixture.py FILE N [LINE...]   (each LINE is appended after the N lines)
"""
import random, sys

random.seed(14)
path, n = sys.argv[1], int(sys.argv[2])
cmds = ["git commit -m 'fix %s'", "git checkout %s", "make -j%d %s", "ls -la /etc/%s", "cd ~/src/%s",
        "ssh root@host%d", "grep -rn %s .", "vim src/%s.cpp", "docker run --rm %s", "cat /var/log/%s",
        "find . -name '*.%s'", "python3 tools/%s.py --verbose", "echo $PATH | tr : '\\n' | grep %s"]
words = ["alpha", "beta", "gamma", "delta", "kestrune", "editor", "history", "popup", "window", "line",
         "main", "test", "build", "release", "cache", "Makefile", "README", "config", "nginx", "syslog"]
with open(path, "w") as f:
    for i in range(n):
        c = random.choice(cmds)
        args = tuple(random.randint(1, 64) if p == "%d" else random.choice(words) + str(random.randint(0, 999))
                     for p in [c[j:j + 2] for j in range(len(c) - 1) if c[j] == "%"])
        f.write(c % args + "\n")
    for line in sys.argv[3:]:
        f.write(line + "\n")
