// The directory database loader and the lookup by name over any file content.
// Input: the name to look up, a NUL, then the database file's text (no NUL: all text).
#include <unistd.h>

#include <fstream>
#include <functional>

#include "base/util.h"
#include "finder/dirdb.h"
#include "finder/lookup.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzz::as_text(data, size);
    const size_t nul = input.find('\0');
    const std::string_view name = nul == std::string_view::npos ? std::string_view() : input.substr(0, nul);
    const std::string_view text = nul == std::string_view::npos ? input : input.substr(nul + 1);

    DirList list;
    list.parse(text);
    std::string joined;
    for (size_t i = 0; i < list.size(); ++i) {
        FUZZ_CHECK(valid_entry(list[i]));
        joined.append(list[i]);
        joined += '\n';
    }
    FUZZ_CHECK(list.bytes() == joined);

    // Read from a file, the same text gives the same list; written back and read again,
    // nothing changes. Files are slow, so only for one input in eight.
    if (std::hash<std::string_view>{}(input) % 8 == 0) {
        const std::string path = fuzz::scratch_dir() + "/QDX_DAT";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        DirList from_file;
        FUZZ_CHECK(readDirList(path, from_file));
        FUZZ_CHECK(from_file.bytes() == list.bytes() && from_file.size() == list.size());
        FUZZ_CHECK(writeDirFile(path, list));
        DirList again;
        FUZZ_CHECK(readDirList(path, again));
        FUZZ_CHECK(again.bytes() == list.bytes());
    }

    // Matches are entries of the list, in list order; an exact match hides the partial ones;
    // a partial match shares at least the name's first character.
    const DirList matches = match_dirs(list, name);
    if (name.empty()) FUZZ_CHECK(matches.empty());
    bool any_exact = false;
    for (size_t i = 0; i < list.size(); ++i) any_exact = any_exact || iequals(last_component(list[i]), name);
    size_t at = 0;
    for (size_t k = 0; k < matches.size(); ++k) {
        while (at < list.size() && list[at] != matches[k]) ++at;
        FUZZ_CHECK(at < list.size());
        ++at;
        const std::string_view last = last_component(matches[k]);
        if (any_exact)
            FUZZ_CHECK(iequals(last, name));
        else
            FUZZ_CHECK(!last.empty() && istarts_with(name, last.substr(0, 1)));
    }

    // The streaming matcher agrees with the one over the whole list.
    DirMatcher m(name);
    for (size_t i = 0; i < list.size(); ++i) m.feed(list[i]);
    FUZZ_CHECK(m.matches().bytes() == matches.bytes());

    // So does the lookup that cuts the file into slices matched side by side.
    if (std::hash<std::string_view>{}(input) % 8 == 1) {
        const std::string path = fuzz::scratch_dir() + "/QDX_DAT";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        const int fd = open_db_file(path);
        FUZZ_CHECK(fd >= 0);
        DirList sliced;
        FUZZ_CHECK(match_db_fd(fd, name, sliced, 1 + text.size() / 5));
        ::close(fd);
        FUZZ_CHECK(sliced.bytes() == matches.bytes());
    }
    return 0;
}
