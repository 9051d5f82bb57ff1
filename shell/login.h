// A login shell's environment: the one /bin/sh -l builds from /etc/profile and ~/.profile.
#pragma once

// How long the profile may take. One that hangs (a network mount, a prompt nobody answers)
// must not keep the user from a prompt; Ctrl-C ends it sooner.
inline constexpr int kLoginProfileSeconds = 10;

// Runs /bin/sh as a login shell that reports its environment, and makes that the process's own;
// what the profile prints reaches the terminal, and it reads the terminal when standard input is
// one (nothing otherwise, so it cannot eat piped input). PWD, OLDPWD, SHLVL and _ keep the
// values this process has: the child's working directory and depth are not the shell's. When the
// profile fails, is interrupted, runs out of time or reports more than a program could be
// given, one message says so on standard error and the environment stays as it was (the
// profile's processes are ended on a time-out). A $HOME/.profile that someone else could have
// written or put there (see open_trusted_file) is not run at all.
void take_login_environment();
