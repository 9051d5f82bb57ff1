#!/usr/bin/env python3
"""Times short commands side by side: every round starts each command once, in an order that
turns from round to round, so that what else the machine does meanwhile falls on all of them
alike.

Usage: bench/spawn_times.py ROUNDS OUT.json NAME=COMMAND...   (COMMAND split as sh splits words)

For each start it keeps the wall-clock time from the spawn until the wait returns, and the CPU
time (user and system) of the command and every process it waited for, from the kernel's
account of the child (wait4). On a loaded machine the wall clock of a start of about a
millisecond is mostly the wait for a free processor (a scheduler tick, ~4 ms, on many starts);
the CPU time is what the program itself costs and moves little with the load. Writes
{"wall": {NAME: [seconds...]}, "cpu": {NAME: [seconds...]}} to OUT.json. Standard input and
output are /dev/null, standard error is kept.
"""
import json, os, shlex, sys, time

WARMUP_ROUNDS = 20


def main():
    rounds, out = int(sys.argv[1]), sys.argv[2]
    commands = []
    for arg in sys.argv[3:]:
        name, _, command = arg.partition("=")
        commands.append((name, shlex.split(command)))
    wall = {name: [] for name, _ in commands}
    cpu = {name: [] for name, _ in commands}
    null = os.open(os.devnull, os.O_RDWR)
    actions = [(os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1)]
    env = dict(os.environ)
    # The first rounds fill the caches and are not counted.
    for r in range(-WARMUP_ROUNDS, rounds):
        turn = r % len(commands)
        for name, argv in commands[turn:] + commands[:turn]:
            t0 = time.perf_counter()
            pid = os.posix_spawnp(argv[0], argv, env, file_actions=actions)
            _, _, usage = os.wait4(pid, 0)
            if r >= 0:
                wall[name].append(time.perf_counter() - t0)
                cpu[name].append(usage.ru_utime + usage.ru_stime)
    with open(out, "w") as f:
        json.dump({"wall": wall, "cpu": cpu}, f)


if __name__ == "__main__":
    main()
