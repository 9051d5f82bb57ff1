// Runs a program with piped standard input and collects what it writes.
//
//   auto r = harness::run_shell("set FOO=bar\nset FOO\n");
//   EXPECT_EQ(r.status, 0);
//   EXPECT_NE(r.out.find("FOO=bar"), std::string::npos);
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace harness {

// A fresh temporary directory, removed with everything in it when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& relative, const std::string& content = "") const;  // creates
    std::string mkdir(const std::string& relative) const;                                  // creates
private:
    std::string path_;
};

struct RunOptions {
    std::string program = KESTRUNE_BIN;
    std::vector<std::string> args = {"-q"};
    std::map<std::string, std::string> env;  // on top of the base environment
    std::vector<std::string> unset;
    std::string cwd;  // default: a fresh temporary directory
    int timeout_ms = 10000;
};

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, 128+signal, -1 on timeout
    std::string cwd;  // the directory it ran in (kept until the result is destroyed)
    std::string home;
    bool timed_out = false;
    // Owners of the fresh directories above; shared so a copied result keeps them too.
    std::shared_ptr<const TempDir> home_dir;
    std::shared_ptr<const TempDir> cwd_dir;
};

RunResult run_shell(const std::string& input, RunOptions options = {});

// The environment every program under test starts with: TERM=xterm-256color, LANG and LC_ALL
// C.UTF-8, HOME=home, XDG_CACHE_HOME=home/.cache, a fixed PATH, SHELL=/bin/sh; then `env` on
// top and `unset` removed. Nothing is inherited from the test's own environment.
std::vector<std::string> base_environment(const std::string& home,
                                          const std::map<std::string, std::string>& env = {},
                                          const std::vector<std::string>& unset = {});

// Whether `text` (a program's output, say) holds `part`, and how many times, overlaps counted.
inline bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
std::size_t count(const std::string& text, const std::string& part);

// Reads a whole file ("" when it cannot be read); handy for checking what a program wrote.
std::string read_file(const std::string& path);

// The path with every link resolved, as the shell names it (the path itself when that fails).
std::string real_path(const std::string& path);

// A stand-in command processor (for EMXSHELL) that runs nothing and records every line it is
// handed, one per row, so a test sees exactly what the shell passed on.
class CommandRecorder {
public:
    CommandRecorder();
    const std::string& program() const { return program_; }
    std::vector<std::string> lines() const;
    bool has(const std::string& line) const;  // some line ends with this

private:
    TempDir dir_;
    std::string log_;
    std::string program_;
};

}  // namespace harness
