#include "finder/dbindex.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

#include "base/fd.h"
#include "base/io.h"
#include "base/unicode.h"
#include "base/util.h"
#include "finder/lookup.h"

namespace {

// 3: keys folded as unicode::fold folds (2 folded ASCII only; such an index is passed over and
// made anew with the next write of its database).
constexpr char kMagic[8] = {'K', 'E', 'S', 'I', 'D', 'X', '3', '\n'};
constexpr std::size_t kWriteRecords = 4096;  // records gathered before each write (whole blocks)
static_assert(kWriteRecords % kIndexBlockRecords == 0);

struct Header {
    char magic[8];
    std::uint64_t dev, ino, size;
    std::uint64_t mtime_sec, mtime_nsec, ctime_sec, ctime_nsec;
    std::uint64_t count;
};
static_assert(sizeof(Header) == 72 && sizeof(IndexRecord) == 16);

constexpr std::uint64_t kOffsetMax = (std::uint64_t{1} << 48) - 1;

std::uint64_t blocks_of(std::uint64_t count) { return (count + kIndexBlockRecords - 1) / kIndexBlockRecords; }

// Where the block table begins, and the size of the whole file.
std::uint64_t table_at(std::uint64_t count) { return sizeof(Header) + count * sizeof(IndexRecord); }
std::uint64_t index_size(std::uint64_t count) { return table_at(count) + (blocks_of(count) + 1) * 8; }

// A checksum of 64-bit words, started from where they lie: a block put in another's place
// fails its check as surely as one whose bytes changed.
class Checksum {
public:
    explicit Checksum(std::uint64_t where) : h_(where * 0x9E3779B97F4A7C15ULL ^ 0xC2B2AE3D27D4EB4FULL) {}
    void add(std::uint64_t w) {
        h_ = (h_ ^ w) * 0xFF51AFD7ED558CCDULL;
        h_ ^= h_ >> 32;
    }
    void add(const IndexRecord& r) {
        add(r.key);
        add(r.where);
    }
    std::uint64_t value() const {
        std::uint64_t h = h_ ^ (h_ >> 33);
        h *= 0xC4CEB9FE1A85EC53ULL;
        return h ^ (h >> 29);
    }

private:
    std::uint64_t h_;
};

Header header_of(const struct stat& st, std::uint64_t count) {
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.dev = static_cast<std::uint64_t>(st.st_dev);
    h.ino = static_cast<std::uint64_t>(st.st_ino);
    h.size = static_cast<std::uint64_t>(st.st_size);
    h.mtime_sec = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
    h.mtime_nsec = static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    h.ctime_sec = static_cast<std::uint64_t>(st.st_ctim.tv_sec);
    h.ctime_nsec = static_cast<std::uint64_t>(st.st_ctim.tv_nsec);
    h.count = count;
    return h;
}

bool same_header(const Header& a, const Header& b) {
    return std::memcmp(a.magic, b.magic, sizeof a.magic) == 0 && a.dev == b.dev && a.ino == b.ino &&
           a.size == b.size && a.mtime_sec == b.mtime_sec && a.mtime_nsec == b.mtime_nsec &&
           a.ctime_sec == b.ctime_sec && a.ctime_nsec == b.ctime_nsec;
}

// The stat of the file now at the name, when it is still the one written (rename changes its
// ctime, so the header takes that from here, not from the descriptor written to).
bool still_written(int dir, const std::string& db_name, const struct stat& written, struct stat& now) {
    return ::fstatat(dir, db_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) &&
           now.st_dev == written.st_dev && now.st_ino == written.st_ino && now.st_size == written.st_size &&
           now.st_mtim.tv_sec == written.st_mtim.tv_sec && now.st_mtim.tv_nsec == written.st_mtim.tv_nsec;
}

// Writes an index for the database `db` whose records `emit` writes in order through `put`.
template <typename Emit>
void write_index_by(int dir, const std::string& db_name, const struct stat& db, std::uint64_t count,
                    const Emit& emit) {
    const std::string name = db_index_name(db_name);
    const auto fill = [&](int fd) {
        // Whoever may read the database may read its index; nobody else may write it.
        if (::fchmod(fd, db.st_mode & 0644) != 0) return false;
        const Header h = header_of(db, count);
        if (!write_all(fd, &h, sizeof h)) return false;
        ChunkWriter out(fd, kWriteRecords * sizeof(IndexRecord));
        // One checksum per block of records, then one of them all, written after the records.
        std::vector<std::uint64_t> table;
        table.reserve(blocks_of(count) + 1);
        Checksum block(0);
        std::uint64_t in_block = 0, written = 0;
        bool ok = true;
        const auto put = [&](const IndexRecord& r) {
            if (written++ == count) ok = false;  // more records than the header says
            block.add(r);
            if (++in_block == kIndexBlockRecords) {
                table.push_back(block.value());
                block = Checksum(table.size());
                in_block = 0;
            }
            out.put(&r, sizeof r);
        };
        ok = emit(put) && ok && written == count;
        if (in_block != 0) table.push_back(block.value());
        Checksum all(count);
        for (const std::uint64_t b : table) all.add(b);
        table.push_back(all.value());
        out.put(table.data(), table.size() * sizeof table[0]);
        return ok && out.finish();
    };
    // An index a crash cut short fails its checks and is passed over: no need to wait for the disk.
    if (!replace_file_at_by(dir, name, fill, Ownership::Writer, S_IWGRP | S_IWOTH, false))
        ::unlinkat(dir, name.c_str(), 0);
}

}  // namespace

DbIndex::~DbIndex() {
    if (fd >= 0) ::close(fd);
}

std::string db_index_path(const std::string& db_path) { return db_path + kDbIndexSuffix; }
std::string db_index_name(const std::string& db_name) { return db_name + kDbIndexSuffix; }

std::uint64_t index_key(std::string_view component) {
    char head[kIndexKeyBytes];
    const std::size_t n = unicode::fold_head(component, head, kIndexKeyBytes);
    std::uint64_t k = 0;
    for (std::size_t i = 0; i < kIndexKeyBytes; ++i)
        k = k << 8 | (i < n ? static_cast<unsigned char>(head[i]) : 0u);
    return k;
}

bool index_record(std::string_view entry, std::uint64_t offset, IndexRecord& rec) {
    if (!valid_entry(entry) || offset > kOffsetMax) return false;
    const std::string_view comp = last_component(entry);
    if (comp.empty()) return false;
    rec = {index_key(comp), offset << 16 | entry.size()};
    return true;
}

void write_db_index(int dir, const std::string& db_name, const struct stat& written,
                    std::vector<IndexRecord>& recs) {
    struct stat now {};
    if (!still_written(dir, db_name, written, now)) return;
    std::sort(recs.begin(), recs.end());
    write_index_by(dir, db_name, now, recs.size(), [&](const auto& put) {
        for (const IndexRecord& r : recs) put(r);
        return true;
    });
}

namespace {

// Sorts records that are in offset order by their keys' low six bytes, keeping that order
// among equal keys: a pass per byte, passed over when all have the same.
void radix_sort_low(std::vector<IndexRecord>& v, std::vector<IndexRecord>& spare) {
    if (v.size() < 2) return;
    spare.resize(v.size());
    for (int shift = 0; shift < 48; shift += 8) {
        std::size_t at[257] = {};
        for (const IndexRecord& r : v) ++at[((r.key >> shift) & 0xFF) + 1];
        if (std::find(at + 1, at + 257, v.size()) != at + 257) continue;
        for (int d = 0; d < 256; ++d) at[d + 1] += at[d];
        for (const IndexRecord& r : v) spare[at[(r.key >> shift) & 0xFF]++] = r;
        v.swap(spare);
    }
}

}  // namespace

void write_list_index(int dir, const std::string& db_name, const struct stat& written, const DirList& list) {
    struct stat now {};
    if (list.size() > UINT32_MAX || !still_written(dir, db_name, written, now)) return;
    // A scan's list is large: its records are put in order without a copy of them all. The
    // entries are counted into buckets by their keys' first two bytes (never 0: a last
    // component is not empty and holds no NUL, so a key 0 marks an entry without a record),
    // and each bucket, small, is sorted on its own as it is written.
    const char* base = list.bytes().data();
    const auto record = [&](std::size_t i, IndexRecord& r) {
        return index_record(list[i], static_cast<std::uint64_t>(list[i].data() - base), r);
    };
    constexpr std::size_t kBuckets = 1 << 16;
    std::vector<std::uint64_t> keys(list.size(), 0);  // the entries' bytes are read once
    std::vector<std::uint32_t> starts(kBuckets + 1, 0);
    IndexRecord r{};
    for (std::size_t i = 0; i < list.size(); ++i)
        if (record(i, r)) {
            keys[i] = r.key;
            ++starts[(r.key >> 48) + 1];
        }
    starts[1] = 0;  // no bucket 0
    for (std::size_t b = 0; b < kBuckets; ++b) starts[b + 1] += starts[b];
    std::vector<std::uint32_t> order(starts[kBuckets]);
    {
        std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (keys[i] >> 48 != 0) order[next[keys[i] >> 48]++] = static_cast<std::uint32_t>(i);
    }
    write_index_by(dir, db_name, now, order.size(), [&](const auto& put) {
        std::vector<IndexRecord> bucket, spare;
        for (std::size_t b = 1; b < kBuckets; ++b) {
            if (starts[b] == starts[b + 1]) continue;
            bucket.clear();
            for (std::uint32_t k = starts[b]; k < starts[b + 1]; ++k) {
                const std::string_view e = list[order[k]];
                bucket.push_back(
                    {keys[order[k]], static_cast<std::uint64_t>(e.data() - base) << 16 | e.size()});
            }
            radix_sort_low(bucket, spare);
            for (const IndexRecord& x : bucket) put(x);
        }
        return true;
    });
}

bool open_db_index(int dir, const std::string& db_name, int db_fd, DbIndex& index) {
    struct stat db {};
    if (::fstat(db_fd, &db) != 0) return false;
    const std::string name = db_index_name(db_name);
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    Header h{};
    // Someone else's file, one more than its owner may write, a second name for another
    // file, or one older than the database: not this database's index.
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == db.st_uid &&
                    st.st_nlink == 1 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
                    (st.st_mtim.tv_sec > db.st_mtim.tv_sec ||
                     (st.st_mtim.tv_sec == db.st_mtim.tv_sec && st.st_mtim.tv_nsec >= db.st_mtim.tv_nsec)) &&
                    read_exactly(fd, &h, sizeof h, 0) && same_header(h, header_of(db, h.count)) &&
                    h.count <= (static_cast<std::uint64_t>(st.st_size) - sizeof h) / sizeof(IndexRecord) &&
                    static_cast<std::uint64_t>(st.st_size) == index_size(h.count);
    if (!ok) {
        ::close(fd);
        return false;
    }
    if (index.fd >= 0) ::close(index.fd);
    index.fd = fd;
    index.count = h.count;
    return true;
}

namespace {

// The records of a trusted index as they were written, or a failure: every block read is
// checked against its checksum, and the checksums against theirs, so a body that is not what
// the writer wrote (garbled, shuffled, cut short or cut in) is never taken for one.
class IndexBody {
public:
    explicit IndexBody(const DbIndex& index) : index_(index) {
        const std::uint64_t n = blocks_of(index.count) + 1;
        table_.resize(static_cast<std::size_t>(n));
        ok_ = read_exactly(index.fd, table_.data(), table_.size() * 8,
                           static_cast<off_t>(table_at(index.count)));
        Checksum all(index.count);
        for (std::size_t b = 0; ok_ && b + 1 < table_.size(); ++b) all.add(table_[b]);
        ok_ = ok_ && all.value() == table_.back();
    }
    bool ok() const { return ok_; }

    // The key of record i.
    bool key(std::uint64_t i, std::uint64_t& k) {
        const std::vector<IndexRecord>* blk = block(i / kIndexBlockRecords);
        if (!blk) return false;
        k = (*blk)[static_cast<std::size_t>(i % kIndexBlockRecords)].key;
        return true;
    }
    // Records [lo, hi) appended to `out`.
    bool read(std::uint64_t lo, std::uint64_t hi, std::vector<IndexRecord>& out) {
        for (std::uint64_t i = lo; i < hi;) {
            const std::vector<IndexRecord>* blk = block(i / kIndexBlockRecords);
            if (!blk) return false;
            const std::uint64_t first = i % kIndexBlockRecords;
            const std::uint64_t n = std::min<std::uint64_t>(hi - i, blk->size() - first);
            out.insert(out.end(), blk->begin() + static_cast<std::ptrdiff_t>(first),
                       blk->begin() + static_cast<std::ptrdiff_t>(first + n));
            i += n;
        }
        return true;
    }

private:
    const std::vector<IndexRecord>* block(std::uint64_t b) {
        if (!ok_ || b + 1 >= table_.size()) return nullptr;
        if (const auto it = blocks_.find(b); it != blocks_.end()) return &it->second;
        const std::uint64_t first = b * kIndexBlockRecords;
        std::vector<IndexRecord> recs(
            static_cast<std::size_t>(std::min<std::uint64_t>(kIndexBlockRecords, index_.count - first)));
        if (!read_exactly(index_.fd, recs.data(), recs.size() * sizeof(IndexRecord),
                          static_cast<off_t>(sizeof(Header) + first * sizeof(IndexRecord))))
            return nullptr;
        Checksum sum(b);
        for (std::size_t k = 0; k < recs.size(); ++k) {
            sum.add(recs[k]);
            if (k > 0 && recs[k].key < recs[k - 1].key) return nullptr;  // out of order
        }
        if (sum.value() != table_[static_cast<std::size_t>(b)]) return nullptr;
        return &blocks_.emplace(b, std::move(recs)).first->second;
    }

    const DbIndex& index_;
    std::vector<std::uint64_t> table_;  // a checksum per block, then theirs
    std::map<std::uint64_t, std::vector<IndexRecord>> blocks_;
    bool ok_ = false;
};

}  // namespace

void append_db_index(const DbIndex& old, int dir, const std::string& db_name, const struct stat& written,
                     std::string_view entry, std::uint64_t offset) {
    struct stat now {};
    if (old.fd < 0 || !still_written(dir, db_name, written, now)) return;
    IndexRecord added{};
    const bool adds = index_record(entry, offset, added);
    // The new line comes after every old one: it goes after the old records of its key. The
    // old records are checked as they are copied: a new index never carries a bad one over.
    IndexBody body(old);
    write_index_by(dir, db_name, now, old.count + (adds ? 1 : 0), [&](const auto& put) {
        bool pending = adds;
        std::vector<IndexRecord> chunk;
        for (std::uint64_t i = 0; i < old.count;) {
            const std::uint64_t n = std::min<std::uint64_t>(kWriteRecords, old.count - i);
            chunk.clear();
            if (!body.read(i, i + n, chunk)) {
                errno = EIO;
                return false;
            }
            for (const IndexRecord& r : chunk) {
                if (pending && added.key < r.key) {
                    put(added);
                    pending = false;
                }
                put(r);
            }
            i += n;
        }
        if (pending) put(added);
        return true;
    });
}

namespace {

// The first record whose key is above `key` (or at least it, when `or_equal`).
bool search(IndexBody& body, std::uint64_t count, std::uint64_t key, bool or_equal, std::uint64_t& at) {
    std::uint64_t lo = 0, hi = count;
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        std::uint64_t k = 0;
        if (!body.key(mid, k)) return false;
        if (or_equal ? k < key : k <= key)
            lo = mid + 1;
        else
            hi = mid;
    }
    at = lo;
    return true;
}

// How many leading bytes of the name's key a record's key shares (its NUL padding not counted).
std::size_t common_bytes(std::uint64_t name, std::uint64_t key) {
    std::size_t n = 0;
    for (int shift = 8 * (kIndexKeyBytes - 1); shift >= 0; shift -= 8) {
        const unsigned byte = static_cast<unsigned>(name >> shift) & 0xFF;
        if (byte == 0 || byte != (static_cast<unsigned>(key >> shift) & 0xFF)) break;
        ++n;
    }
    return n;
}

}  // namespace

IndexLookup match_db_index(int db_fd, const std::string& db_path, std::string_view name, DirList& matches) {
    const ParentFolder parent = open_parent(db_path);
    matches.clear();
    if (!parent.dir.ok()) return IndexLookup::Unusable;
    return match_db_index(db_fd, parent.dir.get(), parent.name, name, matches);
}

IndexLookup match_db_index(int db_fd, int dir, const std::string& db_name, std::string_view name,
                           DirList& matches) {
    matches.clear();
    if (name.empty()) return IndexLookup::Done;
    if (name.find('\0') != std::string_view::npos) return IndexLookup::Unusable;
    DbIndex index;
    if (!open_db_index(dir, db_name, db_fd, index)) return IndexLookup::Unusable;
    IndexBody body(index);
    if (!body.ok()) return IndexLookup::Unusable;

    // The entries the plain lookup can give are those whose last component shares the longest
    // beginning with the name that any does; the keys' longest such beginning (within their
    // bytes) is found beside the name's place in the sorted keys, and the records whose keys
    // begin with it hold every entry that shares that much or more.
    const std::uint64_t want = index_key(name);
    std::uint64_t at = 0;
    if (!search(body, index.count, want, true, at)) return IndexLookup::Unusable;
    std::size_t shared = 0;
    for (std::uint64_t i : {at, at - 1}) {  // at - 1 wraps round for 0, and is then passed over
        if (i >= index.count) continue;
        std::uint64_t k = 0;
        if (!body.key(i, k)) return IndexLookup::Unusable;
        shared = std::max(shared, common_bytes(want, k));
    }
    if (shared == 0) return IndexLookup::Done;  // no last component's fold begins with the name's first byte
    // A component can share more of the name's fold than of its characters ("aﬃ" shares "aff" of
    // "affa"'s fold, but only its "a"): when the entries read share less of the name than their
    // keys, the ones whose keys share that much are read instead, which hold every entry that
    // shares as much or more.
    for (;;) {
        const std::uint64_t low_bits = shared == kIndexKeyBytes ? 0 : ~std::uint64_t{0} >> (8 * shared);
        std::uint64_t lo = 0, hi = 0;
        if (!search(body, index.count, want & ~low_bits, true, lo) ||
            !search(body, index.count, want | low_bits, false, hi) || hi < lo)
            return IndexLookup::Unusable;
        if (hi - lo > kIndexCandidatesMax) return IndexLookup::Unusable;

        std::vector<IndexRecord> cands;
        cands.reserve(static_cast<std::size_t>(hi - lo));
        if (!body.read(lo, hi, cands)) return IndexLookup::Unusable;
        // The plain lookup hands entries on in file order.
        std::sort(cands.begin(), cands.end(),
                  [](const IndexRecord& a, const IndexRecord& b) { return a.where < b.where; });
        DirMatcher m(name);
        char buf[kDbEntryMax + 2];
        std::uint64_t next_free = 0;  // lines may not overlap
        for (const IndexRecord& r : cands) {
            const std::uint64_t off = r.where >> 16;
            const std::size_t len = static_cast<std::size_t>(r.where & 0xFFFF);
            if (len < 2 || len > kDbEntryMax || off < next_free) return IndexLookup::Unusable;
            // The line with the byte before it (a line end, unless it is the first) and after it.
            const std::size_t before = off > 0 ? 1 : 0;
            if (!read_exactly(db_fd, buf, len + 1 + before, static_cast<off_t>(off - before)))
                return IndexLookup::Unusable;
            const std::string_view line(buf + before, len);
            if ((before && buf[0] != '\n') || buf[before + len] != '\n' || !valid_entry(line) ||
                last_component(line).empty() || index_key(last_component(line)) != r.key)
                return IndexLookup::Unusable;
            m.feed(line);
            next_free = off + len + 1;
        }
        const std::size_t best = m.best_folded_length();
        if (m.found_exact() || best >= shared || shared == 1) {
            matches = m.take();
            return IndexLookup::Done;
        }
        shared = std::max<std::size_t>(best, 1);
    }
}
