// What kind of program a file is. A windowed program is an ELF executable that links a display
// or toolkit library directly (its dynamic section names it); those get a session of their own.
#include "interp/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/fd.h"
#include "base/io.h"
#include "base/util.h"

namespace {

// Bounds on what is read of a file that claims to be ELF, so a damaged or hostile file costs
// little: program headers, dynamic entries and the string table each stay within these.
constexpr std::uint64_t kMaxProgramHeaders = 4096;
constexpr std::uint64_t kMaxDynamicBytes = 1 << 20;
constexpr std::uint64_t kMaxStringTableBytes = 4 << 20;

// Libraries a program needs only when it opens windows (prefixes of the DT_NEEDED names).
constexpr std::array<std::string_view, 16> kDisplayLibraries = {
    "libX11.so",  "libxcb.so",   "libwayland-client.so",
    "libgtk-",    "libgtk3",     "libgtk4",
    "libgdk-",    "libgdk3",     "libSDL2",
    "libSDL3",    "libSDL-",     "libglfw.so",
    "libfltk.so", "libQtGui.so", "libQtWidgets.so",
    "libwx_gtk",
};

bool is_display_library(std::string_view lib) {
    for (std::string_view prefix : kDisplayLibraries)
        if (lib.substr(0, prefix.size()) == prefix) return true;
    // Qt 5 and 6: libQt5Gui, libQt6Widgets and so on.
    if (lib.size() > 6 && lib.substr(0, 5) == "libQt" && lib[5] >= '0' && lib[5] <= '9') {
        const std::string_view rest = lib.substr(6);
        return rest.substr(0, 3) == "Gui" || rest.substr(0, 7) == "Widgets";
    }
    return false;
}

// Reads exactly n bytes at offset; false on a short read.
bool read_at(int fd, std::uint64_t offset, std::size_t n, std::vector<unsigned char>& out) {
    out.assign(n, 0);
    return read_exactly(fd, out.data(), n, static_cast<off_t>(offset));
}

// The first bytes of the file, read once: the magic, the ELF header, the program headers and
// often the dynamic strings of a small program lie in them, so most checks need one read.
constexpr std::size_t kHeadBytes = 4096;

class FileBytes {
public:
    explicit FileBytes(int fd) : fd_(fd) {
        head_.resize(kHeadBytes);
        const std::size_t got =
            static_cast<std::size_t>(std::max<ssize_t>(0, read_full(fd, head_.data(), kHeadBytes, 0)));
        whole_ = got < kHeadBytes;  // a short read: the file ends within the head
        head_.resize(got);
    }
    // Exactly n bytes at offset; false when the file is shorter.
    bool read(std::uint64_t offset, std::size_t n, std::vector<unsigned char>& out) const {
        if (offset <= head_.size() && n <= head_.size() - offset) {
            out.assign(head_.begin() + static_cast<std::ptrdiff_t>(offset),
                       head_.begin() + static_cast<std::ptrdiff_t>(offset + n));
            return true;
        }
        if (whole_) return false;
        return read_at(fd_, offset, n, out);
    }

private:
    int fd_;
    std::vector<unsigned char> head_;
    bool whole_ = false;
};

// Field access in the file's own byte order and word size.
struct ElfReader {
    bool is64;
    bool little;

    std::uint64_t get(const unsigned char* p, int size) const {
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i) {
            const int idx = little ? size - 1 - i : i;
            v = (v << 8) | p[idx];
        }
        return v;
    }
    std::uint64_t word(const unsigned char* p) const { return get(p, is64 ? 8 : 4); }
};

struct Load {
    std::uint64_t vaddr, offset, filesz;
};

// The DT_NEEDED names of an ELF file; false when the file is not a usable ELF executable.
bool elf_needed(const FileBytes& file, std::vector<std::string>& needed) {
    std::vector<unsigned char> h;
    if (!file.read(0, 52, h)) return false;
    if (h[4] != 1 && h[4] != 2) return false;
    if (h[5] != 1 && h[5] != 2) return false;
    const ElfReader r{h[4] == 2, h[5] == 1};
    if (r.is64 && !file.read(0, 64, h)) return false;
    const std::uint64_t type = r.get(&h[16], 2);
    if (type != 2 && type != 3) return false;  // ET_EXEC or ET_DYN
    const std::uint64_t phoff = r.is64 ? r.get(&h[32], 8) : r.get(&h[28], 4);
    const std::uint64_t phentsize = r.get(&h[r.is64 ? 54 : 42], 2);
    const std::uint64_t phnum = r.get(&h[r.is64 ? 56 : 44], 2);
    const std::uint64_t min_ent = r.is64 ? 56 : 32;
    if (phnum == 0 || phnum > kMaxProgramHeaders || phentsize < min_ent) return true;

    std::vector<unsigned char> ph;
    if (!file.read(phoff, static_cast<std::size_t>(phnum * phentsize), ph)) return true;
    std::vector<Load> loads;
    std::uint64_t dyn_off = 0, dyn_size = 0;
    bool have_dyn = false;
    for (std::uint64_t i = 0; i < phnum; ++i) {
        const unsigned char* p = &ph[static_cast<std::size_t>(i * phentsize)];
        const std::uint64_t p_type = r.get(p, 4);
        std::uint64_t offset, vaddr, filesz;
        if (r.is64) {
            offset = r.get(p + 8, 8);
            vaddr = r.get(p + 16, 8);
            filesz = r.get(p + 32, 8);
        } else {
            offset = r.get(p + 4, 4);
            vaddr = r.get(p + 8, 4);
            filesz = r.get(p + 16, 4);
        }
        if (p_type == 1) loads.push_back({vaddr, offset, filesz});
        if (p_type == 2) {
            have_dyn = true;
            dyn_off = offset;
            dyn_size = filesz;
        }
    }
    if (!have_dyn) return true;  // statically linked: a program all the same
    if (dyn_size > kMaxDynamicBytes) dyn_size = kMaxDynamicBytes;
    std::vector<unsigned char> dyn;
    if (!file.read(dyn_off, static_cast<std::size_t>(dyn_size), dyn)) return true;

    const std::size_t ent = r.is64 ? 16 : 8;
    std::vector<std::uint64_t> offsets;
    std::uint64_t strtab = 0, strsz = 0;
    bool have_strtab = false;
    for (std::size_t at = 0; at + ent <= dyn.size(); at += ent) {
        const std::uint64_t tag = r.word(&dyn[at]);
        const std::uint64_t val = r.word(&dyn[at + ent / 2]);
        if (tag == 0) break;  // DT_NULL
        if (tag == 1) offsets.push_back(val);
        if (tag == 5) {
            strtab = val;
            have_strtab = true;
        }
        if (tag == 10) strsz = val;
    }
    if (!have_strtab || offsets.empty()) return true;
    // The string table is given as an address: find the loaded segment that holds it.
    std::uint64_t str_off = 0;
    bool mapped = false;
    for (const Load& l : loads) {
        if (strtab >= l.vaddr && strtab - l.vaddr < l.filesz) {
            str_off = l.offset + (strtab - l.vaddr);
            const std::uint64_t room = l.filesz - (strtab - l.vaddr);
            if (strsz == 0 || strsz > room) strsz = room;
            mapped = true;
            break;
        }
    }
    if (!mapped) return true;
    if (strsz > kMaxStringTableBytes) strsz = kMaxStringTableBytes;
    std::vector<unsigned char> strs;
    if (!file.read(str_off, static_cast<std::size_t>(strsz), strs)) return true;
    for (std::uint64_t off : offsets) {
        if (off >= strs.size()) continue;
        std::string name;
        for (std::size_t i = static_cast<std::size_t>(off); i < strs.size() && strs[i] != 0; ++i)
            name.push_back(static_cast<char>(strs[i]));
        needed.push_back(std::move(name));
    }
    return true;
}

// The extension of the file-name part, dot included; "" when there is none.
std::string_view extension_of(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return base.substr(dot);
}

}  // namespace

ProgramKind program_kind(std::string_view path) {
    if (path.empty()) return ProgramKind::unknown;
    const std::string_view ext = extension_of(path);
    if (iequals(ext, ".cmd")) return ProgramKind::terminal;
    if (iequals(ext, ".bat")) return ProgramKind::dos;

    const Fd fd(::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return ProgramKind::unknown;
    const FileBytes bytes(fd.get());
    std::vector<unsigned char> magic;
    if (!bytes.read(0, 2, magic)) return ProgramKind::unknown;
    if (magic[0] == '#' && magic[1] == '!') return ProgramKind::terminal;
    if (magic[0] == 'M' && magic[1] == 'Z') return ProgramKind::dos;
    if (!bytes.read(0, 4, magic)) return ProgramKind::unknown;
    if (magic[0] != 0x7f || magic[1] != 'E' || magic[2] != 'L' || magic[3] != 'F')
        return ProgramKind::unknown;
    std::vector<std::string> needed;
    if (!elf_needed(bytes, needed)) return ProgramKind::unknown;
    for (const std::string& lib : needed)
        if (is_display_library(lib)) return ProgramKind::windowed;
    return ProgramKind::terminal;
}
