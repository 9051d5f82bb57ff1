// The directory database loader and the lookup by name over any file content.
// Input: the name to look up, a NUL, then the database file's text.
#include <fstream>

#include "finder/dirdb.h"
#include "finder/lookup.h"
#include "fuzz/fuzz_support.h"
#include "shell/util.h"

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

    // Read from a file the same text gives the same list.
    const std::string path = fuzz::scratch_dir() + "/QDX_DAT";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    DirList from_file;
    FUZZ_CHECK(readDirList(path, from_file));
    FUZZ_CHECK(from_file.bytes() == list.bytes());
    FUZZ_CHECK(from_file.size() == list.size());

    // Written back and read again, nothing changes.
    FUZZ_CHECK(writeDirFile(path, list));
    DirList again;
    FUZZ_CHECK(readDirList(path, again));
    FUZZ_CHECK(again.bytes() == list.bytes());

    const auto matches = match_dirs(list, name);
    if (name.empty()) FUZZ_CHECK(matches.empty());
    bool any_exact = false;
    for (size_t i = 0; i < list.size(); ++i) any_exact = any_exact || iequals(last_component(list[i]), name);
    for (size_t k = 0; k < matches.size(); ++k) {
        FUZZ_CHECK(matches[k] < list.size());
        if (k) FUZZ_CHECK(matches[k - 1] < matches[k]);
        const std::string_view last = last_component(list[matches[k]]);
        if (any_exact) FUZZ_CHECK(iequals(last, name));
        else FUZZ_CHECK(!last.empty() && istarts_with(name, last.substr(0, 1)));
    }
    return 0;
}
