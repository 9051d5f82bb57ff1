#include "finder/scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "base/globals.h"
#include "base/interrupt.h"
#include "base/util.h"

namespace {

constexpr const char kMountInfo[] = "/proc/self/mountinfo";

// File system types never entered: pseudo file systems, and network file systems that can
// hang on an unreachable server. "fuse.<name>" is matched by prefix.
constexpr std::string_view kSkippedTypes[] = {
    "proc",       "sysfs",    "devtmpfs",   "devpts",   "cgroup",    "cgroup2", "debugfs",   "tracefs",
    "securityfs", "pstore",   "bpf",        "configfs", "fusectl",   "mqueue",  "hugetlbfs", "binfmt_misc",
    "autofs",     "efivarfs", "rpc_pipefs", "nfsd",     "selinuxfs", "nfs",     "nfs4",      "cifs",
    "smb3",       "smbfs",    "ceph",       "afs",      "fuse",      "fuseblk",
};

// The same set by statfs magic, used only when the mount table cannot be read.
constexpr long kSkippedMagic[] = {
    PROC_SUPER_MAGIC,
    SYSFS_MAGIC,
    DEVPTS_SUPER_MAGIC,
    CGROUP_SUPER_MAGIC,
    CGROUP2_SUPER_MAGIC,
    DEBUGFS_MAGIC,
    TRACEFS_MAGIC,
    SECURITYFS_MAGIC,
    PSTOREFS_MAGIC,
    BPF_FS_MAGIC,
    HUGETLBFS_MAGIC,
    BINFMTFS_MAGIC,
    AUTOFS_SUPER_MAGIC,
    NFS_SUPER_MAGIC,
    SMB_SUPER_MAGIC,
    static_cast<long>(CIFS_SUPER_MAGIC),
    static_cast<long>(SMB2_SUPER_MAGIC),
    FUSE_SUPER_MAGIC,
    0x62656570 /* configfs */,
    0x65735543 /* fusectl */,
    0x19800202 /* mqueue */,
};

// Mount table fields escape blanks, tabs, newlines and backslashes as \ooo.
std::string unescape_mount_field(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto octal = [&](std::size_t k) { return s[k] >= '0' && s[k] <= '7'; };
        if (s[i] == '\\' && i + 3 < s.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool below_root(std::string_view path, std::string_view root) {
    if (root == "/") return path.size() > 1 && path[0] == '/';
    return path.size() > root.size() + 1 && path.substr(0, root.size()) == root && path[root.size()] == '/';
}

// A directory of the tree: the names of its subdirectories in listing order, and one child
// node per name, filled when that subdirectory has been listed.
struct Node {
    std::string names;       // each name followed by '\0'
    std::vector<Node> kids;  // parallel to names
};

// An open directory kept for opening its subdirectories relative to it; closed when the last
// of them has been opened.
class DirFd {
public:
    DirFd(int fd, std::atomic<int>& held) : fd_(fd), held_(held) { held_.fetch_add(1); }
    ~DirFd() {
        ::close(fd_);
        held_.fetch_sub(1);
    }
    DirFd(const DirFd&) = delete;
    DirFd& operator=(const DirFd&) = delete;
    int fd() const { return fd_; }

private:
    const int fd_;
    std::atomic<int>& held_;
};

struct Task {
    Node* node = nullptr;
    std::string path;               // absolute, for the mount test and the progress line
    dev_t dev = 0;                  // the parent's device, for the fallback mount test
    std::shared_ptr<DirFd> parent;  // the parent's descriptor; none for the root, or when
                                    // too many are held (then opened from the root down)
};

constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

// How many directory descriptors a scan may keep open for the subdirectories still to be
// entered: a share of what the process may open, so a deep tree never runs out of them.
int held_dirs_budget() {
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
    if (lim.rlim_cur == RLIM_INFINITY) return static_cast<int>(kScanHeldDirsMax);
    const rlim_t spare = lim.rlim_cur > kScanFdReserve ? (lim.rlim_cur - kScanFdReserve) / 2 : 0;
    return static_cast<int>(std::min<rlim_t>(spare, kScanHeldDirsMax));
}

class Walker {
public:
    // `root_fd` is the open root of the tree, kept open by the caller for the whole walk.
    Walker(const std::string& root, int root_fd, std::unordered_set<std::string> skipped, bool check_dev,
           StopToken stop)
        : base_(root == "/" ? std::string() : root),
          root_fd_(root_fd),
          skipped_(std::move(skipped)),
          check_dev_(check_dev),
          held_budget_(held_dirs_budget()),
          stop_token_(stop) {}

    // Lists the whole tree under `root_task`; false when the stop token stopped it.
    bool run(Task root_task, const ScanProgress& progress) {
        unsigned n = std::thread::hardware_concurrency();
        n = std::clamp(n, 1u, kScanThreadsMax);
        workers_.reserve(n);
        for (unsigned i = 0; i < n; ++i) workers_.push_back(std::make_unique<Worker>());
        workers_[0]->tasks.push_back(std::move(root_task));
        pending_ = 1;
        want_progress_ = progress != nullptr;
        std::vector<std::thread> threads;
        threads.reserve(n);
        for (unsigned i = 0; i < n; ++i) threads.emplace_back([this, i] { work(i); });

        using clock = std::chrono::steady_clock;
        auto last_shown = clock::now();
        {
            std::unique_lock lock(mu_);
            while (!stop_.load()) {
                done_cv_.wait_for(lock, std::chrono::milliseconds(kProgressIntervalMs));
                if (stop_token_.stop_requested()) {
                    aborted_ = true;
                    stop_ = true;
                    sleep_cv_.notify_all();
                    break;
                }
                if (!progress || stop_.load()) continue;
                const auto now = clock::now();
                if (now - last_shown < std::chrono::milliseconds(kProgressIntervalMs)) continue;
                std::string shown;
                {
                    std::lock_guard plock(progress_mu_);
                    if (!progress_fresh_) continue;
                    shown.swap(progress_path_);
                    progress_fresh_ = false;
                }
                lock.unlock();
                progress(shown);
                last_shown = now;
                want_progress_ = true;
                lock.lock();
            }
        }
        for (auto& t : threads) t.join();
        return !aborted_;
    }

    // True once a directory that other users cannot list has been listed.
    bool entered_closed() const { return entered_closed_.load(); }

private:
    // One worker thread's own tasks. It takes the newest (the deepest, so its descriptors are
    // soon closed); an idle worker takes the oldest of another's (the largest piece of work),
    // so the workers rarely meet on a lock.
    struct Worker {
        std::mutex mu;
        std::deque<Task> tasks;
        // Parents of tasks taken by workers that cannot use them: closed by this worker,
        // since the descriptor is a number in its own table.
        std::vector<std::shared_ptr<DirFd>> orphans;
        int table = 0;        // 0: the process's descriptor table; else this worker's own
        bool closed = false;  // gone: nothing more is taken from it
    };

    // Opening and closing a descriptor locks the table it is in; one table per worker keeps
    // the workers from waiting on one another there.
    void work(unsigned i) {
        Worker& me = *workers_[i];
        {
            const bool own_table = ::unshare(CLONE_FILES) == 0;
            std::lock_guard lock(me.mu);
            if (own_table) me.table = static_cast<int>(i) + 1;
        }
        auto buf = std::make_unique_for_overwrite<char[]>(kListingBufferSize);
        std::vector<Task> found;
        Task task;
        while (next_task(i, task)) {
            if (stop_token_.stop_requested()) {
                task = Task{};
                std::lock_guard lock(mu_);
                aborted_ = true;
                stop_ = true;
                sleep_cv_.notify_all();
                done_cv_.notify_all();
                break;
            }
            found.clear();
            list(task, buf.get(), found);
            task = Task{};
            if (found.empty()) {
                if (pending_.fetch_sub(1) == 1) {  // the last directory of the tree
                    std::lock_guard lock(mu_);
                    stop_ = true;
                    sleep_cv_.notify_all();
                    done_cv_.notify_all();
                    break;
                }
                continue;
            }
            pending_.fetch_add(found.size() - 1);
            {
                std::lock_guard lock(me.mu);
                // Last-first, so that the first subdirectory is taken first.
                for (std::size_t k = found.size(); k-- > 0;) me.tasks.push_back(std::move(found[k]));
            }
            if (found.size() > 1 && idle_.load() > 0) {
                epoch_.fetch_add(1);
                std::lock_guard lock(mu_);
                sleep_cv_.notify_all();
            }
        }
        // Every descriptor this worker holds is closed here, in the table it belongs to.
        std::lock_guard lock(me.mu);
        me.closed = true;
        me.tasks.clear();
        me.orphans.clear();
    }

    // The next task for worker i: its own newest, else another's oldest, else it waits for
    // one. false when the scan is over.
    bool next_task(unsigned i, Task& task) {
        for (;;) {
            if (stop_.load()) return false;
            if (take_own(i, task) || take_other(i, task)) return true;
            // Counted idle before looking again: a worker that adds tasks then either sees
            // this one idle and wakes it, or added them before that look.
            idle_.fetch_add(1);
            const std::uint64_t seen = epoch_.load();
            if (take_other(i, task)) {
                idle_.fetch_sub(1);
                return true;
            }
            std::unique_lock lock(mu_);
            sleep_cv_.wait(lock, [&] { return stop_.load() || epoch_.load() != seen; });
            idle_.fetch_sub(1);
        }
    }

    bool take_own(unsigned i, Task& task) {
        Worker& me = *workers_[i];
        std::lock_guard lock(me.mu);
        me.orphans.clear();
        if (me.tasks.empty()) return false;
        task = std::move(me.tasks.back());
        me.tasks.pop_back();
        return true;
    }

    bool take_other(unsigned i, Task& task) {
        const std::size_t n = workers_.size();
        int mine = 0;
        {
            std::lock_guard lock(workers_[i]->mu);
            mine = workers_[i]->table;
        }
        for (std::size_t k = 1; k < n; ++k) {
            Worker& other = *workers_[(i + k) % n];
            std::lock_guard lock(other.mu);
            if (other.closed || other.tasks.empty()) continue;
            task = std::move(other.tasks.front());
            other.tasks.pop_front();
            // A descriptor of another table means nothing here: this one opens the
            // directory from the root down, and the parent goes back to be closed.
            if (task.parent && other.table != mine) other.orphans.push_back(std::move(task.parent));
            return true;
        }
        return false;
    }

    // `st`: the directory's fstat, none when it failed.
    bool skipped_by_magic(const struct stat* st_or_none, int fd, dev_t parent_dev, dev_t& dev) const {
        if (st_or_none == nullptr) return true;
        const struct stat& st = *st_or_none;
        dev = st.st_dev;
        if (st.st_dev == parent_dev) return false;
        struct statfs sf {};
        if (::fstatfs(fd, &sf) != 0) return false;
        return std::find(std::begin(kSkippedMagic), std::end(kSkippedMagic), static_cast<long>(sf.f_type)) !=
               std::end(kSkippedMagic);
    }

    // Opens the task's directory by its name in its parent, never through a symbolic link:
    // a directory swapped for a link after its parent was listed is refused, not followed.
    // Without the parent's descriptor, walks down from the root one name at a time.
    int open_dir(Task& task) const {
        if (task.parent) {
            const char* name = task.path.c_str() + task.path.rfind('/') + 1;
            const int fd = ::openat(task.parent->fd(), name, kDirOpenFlags);
            task.parent.reset();
            return fd;
        }
        if (task.path.size() == base_.size() || task.path == "/")
            return ::openat(root_fd_, ".", kDirOpenFlags);
        int at = root_fd_;
        std::size_t pos = base_.size() + 1;
        for (;;) {
            const std::size_t slash = task.path.find('/', pos);
            const std::string name = task.path.substr(pos, slash - pos);
            const bool last = slash == std::string::npos;
            const int fd = ::openat(at, name.c_str(),
                                    last ? kDirOpenFlags : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (at != root_fd_) ::close(at);
            if (fd < 0 || last) return fd;
            at = fd;
            pos = slash + 1;
        }
    }

    // Lists one directory into its node and collects the subdirectories to enter.
    void list(Task& task, char* buf, std::vector<Task>& found) {
        const int fd = open_dir(task);
        if (fd < 0) return;  // unreadable, vanished, or a link put in its place
        // The mode matters only until one closed directory is found: a call less for each
        // directory after it.
        const bool want_mode = !entered_closed_.load(std::memory_order_relaxed);
        struct stat ds {};
        const bool have_stat = (want_mode || check_dev_) && ::fstat(fd, &ds) == 0;
        if (want_mode && (!have_stat || (ds.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH)))
            entered_closed_.store(true, std::memory_order_relaxed);
        dev_t dev = task.dev;
        if (check_dev_ && skipped_by_magic(have_stat ? &ds : nullptr, fd, task.dev, dev)) {
            ::close(fd);
            return;
        }
        if (want_progress_.load(std::memory_order_relaxed) && want_progress_.exchange(false)) {
            std::lock_guard plock(progress_mu_);
            progress_path_ = task.path;
            progress_fresh_ = true;
        }
        const bool at_slash = task.path == "/";  // the root of the whole system
        const std::size_t rel_len = at_slash ? 0 : task.path.size() - base_.size();
        std::size_t count = 0;
        Node& node = *task.node;
        for (;;) {
            const ssize_t got = ::getdents64(fd, buf, kListingBufferSize);
            if (got <= 0) break;  // end, or the directory went away while being read
            for (ssize_t off = 0; off < got;) {
                const auto* d = reinterpret_cast<const struct dirent64*>(buf + off);
                off += d->d_reclen;
                const char* name = d->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                bool is_dir = d->d_type == DT_DIR;
                if (d->d_type == DT_UNKNOWN) {
                    struct stat st {};
                    is_dir = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
                }
                if (!is_dir) continue;
                const std::size_t len = std::strlen(name);
                // A name with a line feed or a carriage return cannot be stored in a
                // line-per-entry file: it would read back as other lines, or as another name.
                if (std::memchr(name, '\n', len) != nullptr || std::memchr(name, '\r', len) != nullptr)
                    continue;
                if (rel_len + 1 + len > kDbEntryMax) continue;
                node.names.append(name, len + 1);
                ++count;
            }
        }
        if (count == 0) {
            ::close(fd);
            return;
        }
        std::shared_ptr<DirFd> self;
        if (held_.load(std::memory_order_relaxed) < held_budget_)
            self = std::make_shared<DirFd>(fd, held_);
        else
            ::close(fd);
        node.kids.resize(count);
        const char* p = node.names.data();
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t len = std::strlen(p);
            std::string child;
            child.reserve(task.path.size() + 1 + len);
            if (!at_slash) child.append(task.path);
            child += '/';
            child.append(p, len);
            p += len + 1;
            if (!skipped_.empty() && skipped_.count(child) != 0) continue;  // listed, not entered
            found.push_back(Task{&node.kids[i], std::move(child), dev, self});
        }
    }

    const std::string base_;  // the root without a trailing separator ("" for "/")
    const int root_fd_;
    const std::unordered_set<std::string> skipped_;
    const bool check_dev_;
    const int held_budget_;
    const StopToken stop_token_;  // every worker and the progress loop poll it
    std::atomic<int> held_{0};    // descriptors kept for subdirectories still to be opened

    std::vector<std::unique_ptr<Worker>> workers_;
    std::mutex mu_;                     // for sleeping and for the end of the scan
    std::condition_variable sleep_cv_;  // idle workers wait here
    std::condition_variable done_cv_;
    std::atomic<std::size_t> pending_{0};  // tasks queued or being listed
    std::atomic<unsigned> idle_{0};        // workers looking for or waiting for a task
    std::atomic<std::uint64_t> epoch_{0};  // bumped when tasks are added while some are idle
    std::atomic<bool> stop_{false};
    bool aborted_ = false;

    std::atomic<bool> want_progress_{false};
    std::atomic<bool> entered_closed_{false};
    std::mutex progress_mu_;
    std::string progress_path_;
    bool progress_fresh_ = false;
};

// Writes the tree's entries in depth-first order into the list. Iterative: trees can be deep.
void flatten(const Node& root, DirList& list) {
    struct Frame {
        const Node* node;
        std::size_t name_pos;
        std::size_t kid;
        std::size_t path_len;
    };
    std::vector<Frame> stack{{&root, 0, 0, 0}};
    std::string path;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.name_pos >= f.node->names.size()) {
            stack.pop_back();
            continue;
        }
        const char* name = f.node->names.data() + f.name_pos;
        const std::size_t len = std::strlen(name);
        f.name_pos += len + 1;
        path.resize(f.path_len);
        path += '/';
        path.append(name, len);
        list.add(path);
        const Node* kid = &f.node->kids[f.kid++];
        if (!kid->names.empty()) stack.push_back({kid, 0, 0, path.size()});
    }
}

}  // namespace

bool skipped_fs_type(std::string_view type) {
    if (type.substr(0, 5) == "fuse.") return true;
    return std::find(std::begin(kSkippedTypes), std::end(kSkippedTypes), type) != std::end(kSkippedTypes);
}

std::vector<std::string> skipped_mounts(std::string_view mountinfo, std::string_view root) {
    // The last mount at a point is the visible one, so a later mount can undo an earlier one.
    std::unordered_map<std::string, bool> skip_at;
    std::vector<std::string> order;
    while (!mountinfo.empty()) {
        const std::size_t eol = mountinfo.find('\n');
        const std::string_view line = mountinfo.substr(0, eol);
        mountinfo.remove_prefix(eol == std::string_view::npos ? mountinfo.size() : eol + 1);
        std::vector<std::string> f;
        for (std::size_t i = 0; i < line.size();) {
            if (is_ws(static_cast<unsigned char>(line[i]))) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < line.size() && !is_ws(static_cast<unsigned char>(line[j]))) ++j;
            f.emplace_back(line.substr(i, j - i));
            i = j;
        }
        const auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 5 || dash == f.end() || dash + 1 == f.end() || dash - f.begin() < 6) continue;
        std::string point = unescape_mount_field(f[4]);
        if (!below_root(point, root)) continue;
        const bool skip = skipped_fs_type(*(dash + 1));
        auto [it, added] = skip_at.try_emplace(point, skip);
        if (added)
            order.push_back(point);
        else
            it->second = skip;
    }
    std::vector<std::string> out;
    for (const auto& p : order)
        if (skip_at[p]) out.push_back(p);
    return out;
}

bool scanTree(const std::string& root, DirList& list, const ScanProgress& progress, StopToken stop) {
    const int fd = ::open(root.c_str(), kDirOpenFlags);
    if (fd < 0) {
        list.clear();
        if (progress) progress(root);
        return !stop.stop_requested();
    }
    const bool done = scanTree(root, fd, list, progress, stop);
    ::close(fd);
    return done;
}

bool scanTree(const std::string& root, int given_fd, DirList& list, const ScanProgress& progress,
              StopToken stop) {
    list.clear();
    if (progress) progress(root);

    std::unordered_set<std::string> skipped;
    bool check_dev = true;
    if (const std::optional<std::string> text = read_small_file(kMountInfo)) {
        for (auto& p : skipped_mounts(*text, root)) skipped.insert(std::move(p));
        check_dev = false;
    }
    // Everything below the root is opened relative to the descriptor the caller opened.
    const int root_fd = ::openat(given_fd, ".", kDirOpenFlags);
    if (root_fd < 0) return !stop.stop_requested();
    struct stat st {};
    const dev_t root_dev = ::fstat(root_fd, &st) == 0 ? st.st_dev : 0;

    Node tree;
    bool done = false;
    bool closed = false;
    {
        Walker walker(root, root_fd, std::move(skipped), check_dev, stop);
        done = walker.run(Task{&tree, root, root_dev, nullptr}, progress);
        closed = walker.entered_closed();
    }
    ::close(root_fd);
    flatten(tree, list);
    if (closed) list.mark_closed();
    return done;
}
