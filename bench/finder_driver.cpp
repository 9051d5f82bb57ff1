// Helper of bench/finder.sh: gives a database written by another program its index, and
// measures what writing the index adds to writing the database.
//
//   finder_driver index DB          rewrites DB as the scan writes it, with its index
//   finder_driver writecost DB RUNS  mean ms of writing DB's lines plainly, and with the index
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/util.h"
#include "finder/dirdb.h"

namespace {

template <typename F>
double mean_ms(int runs, const F& f) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) f();
    const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - t0;
    return d.count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1], db = argv[2];
    DirList list;
    if (!readDirList(db, list)) {
        std::perror(db.c_str());
        return 1;
    }
    if (mode == "index") return writeDirFile(db, list) ? 0 : 1;
    if (mode != "writecost" || argc < 4) return 2;
    const int runs = std::max(1, std::atoi(argv[3]));
    bool ok = true;
    const double plain = mean_ms(runs, [&] { ok = replace_file(db, list.bytes()) && ok; });
    const double indexed = mean_ms(runs, [&] { ok = writeDirFile(db, list) && ok; });
    std::printf("%.2f %.2f\n", plain, indexed);
    return ok ? 0 : 1;
}
