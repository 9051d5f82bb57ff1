/*
 * Runs a program in its own session with its standard streams on three pipes, feeds it the input
 * and gathers output, errors and exit status under one deadline. run_shell prepares the
 * directories and environment, forks, serves the pipes from a single poll loop and then collects
 * the status. The result shares ownership of the temporary directories, so its paths outlive the
 * call. The helpers around it manage files, and a recorder script logs its second argument to a
 * file that is read back on demand.
 */
#include "tests/harness/run_shell.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "tests/harness/process_util.h"

namespace harness {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string templ = "/tmp/kestrune-test-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
        std::perror("harness: mkdtemp");
        std::abort();
    }
    // The canonical name, so tests can compare it with what the program reports as its cwd.
    std::error_code ec;
    const auto canon = fs::canonical(templ, ec);
    path_ = ec ? templ : canon.string();
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have left a directory without write or search permission behind.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The mode is widened before increment() tries to descend into the directory. is_directory
        // follows links, so without the second test a link would have its target's mode changed,
        // perhaps outside this tree.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The walk does not yield the root itself, and removing its entries needs write permission on
    // it.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& relative, const std::string& content) const {
    const fs::path p = fs::path(path_) / relative;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    return p.string();
}

std::string TempDir::mkdir(const std::string& relative) const {
    const fs::path p = fs::path(path_) / relative;
    std::error_code ec;
    fs::create_directories(p, ec);
    return p.string();
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // Stepping by one character rather than by the length of part is what counts overlaps: "aaaa"
    // holds "aa" 3 times, at 0, 1 and 2.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string real_path(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    std::string out = r ? r : path;
    std::free(r);
    return out;
}

// Depends on the members being declared as dir_, log_, program_: the script text contains log_,
// which lies inside dir_. The chmod is needed because a file created through a stream is not
// executable.
CommandRecorder::CommandRecorder()
    : log_(dir_.path() + "/lines"),
      program_(dir_.file("recorder", "#!/bin/sh\nprintf '%s\\n' \"$2\" >> '" + log_ + "'\n")) {
    ::chmod(program_.c_str(), 0755);
}

std::vector<std::string> CommandRecorder::lines() const {
    std::vector<std::string> out;
    // Before the script has first run there is no log; read_file then gives "" and the list is
    // empty.
    std::istringstream in(read_file(log_));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

bool CommandRecorder::has(const std::string& line) const {
    return read_file(log_).find(line + "\n") != std::string::npos;
}

std::vector<std::string> base_environment(const std::string& home,
                                          const std::map<std::string, std::string>& env,
                                          const std::vector<std::string>& unset) {
    std::map<std::string, std::string> vars = {
        {"TERM", "xterm-256color"},
        {"LANG", "C.UTF-8"},
        {"LC_ALL", "C.UTF-8"},
        {"HOME", home},
        {"XDG_CACHE_HOME", home + "/.cache"},
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        {"SHELL", "/bin/sh"},
    };
    // Overrides come before removals, so a name in both env and unset ends up absent. The map
    // keeps one entry per name.
    for (const auto& [k, v] : env) vars[k] = v;
    for (const auto& k : unset) vars.erase(k);
    std::vector<std::string> out;
    out.reserve(vars.size());
    for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
    return out;
}

RunResult run_shell(const std::string& input, RunOptions options) {
    // By default, a write to a pipe whose reader has gone would kill the whole test process.
    detail::ignore_sigpipe();
    RunResult result;
    auto home = std::make_shared<const TempDir>();
    result.home = home->path();
    result.home_dir = home;
    if (options.cwd.empty()) {
        auto cwd = std::make_shared<const TempDir>();
        result.cwd = cwd->path();
        result.cwd_dir = cwd;
    } else {
        result.cwd = options.cwd;
    }
    const auto env = base_environment(result.home, options.env, options.unset);

    int in_pipe[2], out_pipe[2], err_pipe[2];
    // Close-on-exec drops the child's spare pipe ends; the dup2 copies on 0, 1 and 2 do not
    // inherit the flag. If the child kept the write end of its own input, it would never see end
    // of input.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
        pipe2(err_pipe, O_CLOEXEC) != 0) {
        result.err = "harness: pipe failed";
        return result;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        result.err = "harness: fork failed";
        return result;
    }
    if (pid == 0) {
        // No controlling terminal: a program that opens /dev/tty must not find the developer's.
        setsid();
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        detail::exec_child(options.program, options.args, env, result.cwd);
    }
    // While the parent held these write ends, reading the output could never reach end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    int in_fd = in_pipe[1];
    // POLLOUT promises only some room. A blocking write of a long input could stall here while the
    // child stalls on a full output pipe that nobody drains.
    fcntl(in_fd, F_SETFL, fcntl(in_fd, F_GETFL) | O_NONBLOCK);
    if (input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    int out_fd = out_pipe[0];
    int err_fd = err_pipe[0];
    size_t written = 0;
    const long long deadline = detail::now_ms() + options.timeout_ms;
    char buf[65536];
    bool reaped = false;
    int st = 0;
    long long reaped_at = 0;

    while (out_fd >= 0 || err_fd >= 0) {
        const long long now = detail::now_ms();
        const long long left = deadline - now;
        if (left <= 0) {
            result.timed_out = true;
            break;
        }
        // Noting the exit time starts a grace period for late output: reaped at 1000 ms with a
        // pipe still held open, the loop ends on the first pass after 1500 ms.
        if (!reaped && waitpid(pid, &st, WNOHANG) == pid) {
            reaped = true;
            reaped_at = now;
        }
        // A program it left running in the background may hold the pipes open; do not wait for it.
        if (reaped && now - reaped_at > 500) break;
        pollfd fds[3];
        // Closed descriptors are left out, so positions shift: once the input is closed, output
        // sits at 0 and errors at 1. An index of -1 means not polled in this pass.
        int n = 0;
        int idx_in = -1, idx_out = -1, idx_err = -1;
        if (in_fd >= 0) {
            idx_in = n;
            fds[n++] = {in_fd, POLLOUT, 0};
        }
        if (out_fd >= 0) {
            idx_out = n;
            fds[n++] = {out_fd, POLLIN, 0};
        }
        if (err_fd >= 0) {
            idx_err = n;
            fds[n++] = {err_fd, POLLIN, 0};
        }
        // The child's exit need not wake poll when something else holds the pipes, so the wait is
        // capped at 50 ms to get back to waitpid.
        const int pr = poll(fds, n, static_cast<int>(std::min<long long>(left, 50)));
        if (pr < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Any event counts, not just POLLOUT: if the reader has gone, the write fails and the
        // branch below closes the pipe.
        if (idx_in >= 0 && fds[idx_in].revents) {
            const ssize_t w = write(in_fd, input.data() + written, input.size() - written);
            if (w > 0) written += static_cast<size_t>(w);
            if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                close(in_fd);  // the program sees end of input
                in_fd = -1;
            }
        }
        // Takes fd by reference because setting it to -1 is what ends the loop. Each call reads
        // once; a hang-up with data still buffered is read over later passes until read returns 0.
        auto drain = [&](int idx, int& fd, std::string& sink) {
            if (idx < 0 || !fds[idx].revents) return;
            const ssize_t r = read(fd, buf, sizeof buf);
            if (r > 0) {
                sink.append(buf, static_cast<size_t>(r));
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                close(fd);
                fd = -1;
            }
        };
        drain(idx_out, out_fd, result.out);
        drain(idx_err, err_fd, result.err);
    }
    // The input can still be open if the program closed its outputs without reading everything;
    // closing it lets a program that waits for end of input finish.
    if (in_fd >= 0) close(in_fd);
    if (out_fd >= 0) close(out_fd);
    if (err_fd >= 0) close(err_fd);

    if (result.timed_out) {
        // Once reaped, the child cannot be waited for again, but setsid made it leader of a group
        // numbered by its pid, so the negative pid still reaches what remains of that group.
        if (reaped)
            kill(-pid, SIGKILL);
        else
            detail::terminate_and_reap(pid, 100);
        result.status = -1;
        return result;
    }
    if (reaped) {
        result.status = detail::decode_status(st);
        return result;
    }
    // Output closed; the program may still be finishing. Give it the rest of the time.
    while (true) {
        // Polls instead of blocking so that the deadline still applies to a program that closed
        // its outputs but keeps running.
        const pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            result.status = detail::decode_status(st);
            break;
        }
        if (r < 0 && errno != EINTR) break;
        if (detail::now_ms() >= deadline) {
            result.timed_out = true;
            detail::terminate_and_reap(pid, 100);
            result.status = -1;
            break;
        }
        usleep(2000);
    }
    return result;
}

}  // namespace harness
