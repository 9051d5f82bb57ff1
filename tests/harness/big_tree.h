// A drive of 20x20x20 folders for the tests that interrupt a scan: made once in the build
// folder and kept there from run to run, lent to one test at a time. Making 8,000 folders is
// quick; removing them again takes seconds, far longer than the scans that use them.
//
//   harness::BigTree tree;                  // waits for the tree, with nothing else in it
//   run_a_scan_on(tree.path());
//   tree.clean();                           // between attempts: databases and caches go
#pragma once

#include <string>

namespace harness {

class BigTree {
public:
    BigTree();   // waits until no other test holds it; makes it if it is not there whole
    ~BigTree();  // cleans it and lets the next test have it
    BigTree(const BigTree&) = delete;
    BigTree& operator=(const BigTree&) = delete;

    const std::string& path() const { return path_; }  // its real path
    // Removes whatever a scan left at its top (the database, the cache folder, any file).
    void clean() const;

    static constexpr int kFanOut = 20;  // folders d0..d19, each with e0..e19, each with f0..f19

private:
    int lock_ = -1;
    std::string path_;
};

}  // namespace harness
