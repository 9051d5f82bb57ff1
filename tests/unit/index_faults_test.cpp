// An index beside the database whose header is sound and whose body is not (records garbled at
// random, or shuffled): a lookup through it never gives an answer that reading every line
// would not give. Through the qdx program, 200 names for each kind of harm.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/harness/run_shell.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kHeaderBytes = 72;  // the index's header: the records follow it
constexpr std::size_t kCountAt = 64;      // where the header holds the record count
constexpr std::size_t kRecordBytes = 16;

class IndexFaults : public ::testing::Test {
protected:
    void SetUp() override {
        // Some thousands of directories, so that the index has many blocks of records, with
        // names that share beginnings (the lookups by beginning read neighbouring keys).
        std::mt19937 rnd(5);
        const char* words[] = {"src",   "Source", "lib",     "library", "doc",    "docs",  "test", "tests",
                               "build", "needle", "needles", "cache",   "config", "tools", "a",    "zz"};
        for (int i = 0; i < 3000; ++i) {
            std::string d = "drive";
            for (unsigned depth = 1 + rnd() % 3; depth-- > 0;)
                d += "/" + std::string(words[rnd() % 16]) + std::to_string(rnd() % 40);
            tmp_.mkdir(d);
        }
        drive_ = harness::real_path(tmp_.path() + "/drive");
        for (const char* w : words) {
            names_.push_back(w);                     // exact, or a beginning
            names_.push_back(std::string(w) + "7");  // exact, mostly
            names_.push_back(std::string(w) + "x");  // a beginning
            names_.push_back(std::string(1, static_cast<char>(std::toupper(w[0]))) + (w + 1));  // case
        }
        while (names_.size() < 200)
            names_.push_back(std::string(words[rnd() % 16]) + std::to_string(rnd() % 50));
        names_.resize(200);
        names_[199] = "qqq";  // nothing begins so
    }
    harness::RunResult qdx(const std::vector<std::string>& args) const {
        harness::RunOptions o;
        o.program = QDX_BIN;
        o.args = args;
        o.cwd = drive_;
        o.env["KESTRUNE_DRIVES"] = "c=" + drive_;
        o.env["XDG_CACHE_HOME"] = tmp_.path() + "/cache";
        return harness::run_shell("", o);
    }
    std::string index() const { return drive_ + "/QDX_DAT.idx"; }

    harness::TempDir tmp_;
    std::string drive_;
    std::vector<std::string> names_;
};

}  // namespace

TEST_F(IndexFaults, BadBodyNeverGivesAWrongAnswer) {
    ASSERT_EQ(qdx({"c:"}).status, 0);
    const std::string sound = harness::read_file(index());
    ASSERT_GT(sound.size(), kHeaderBytes);
    std::uint64_t count = 0;
    std::memcpy(&count, sound.data() + kCountAt, sizeof count);
    ASSERT_GT(count, 2000u);

    // What reading every line gives.
    fs::rename(index(), index() + ".away");
    const harness::RunResult plain = qdx(names_);
    fs::rename(index() + ".away", index());
    ASSERT_EQ(qdx(names_).out, plain.out);  // the sound index agrees

    struct Harm {
        const char* what;
        std::function<void(std::string& body)> apply;  // the records, in place
    } harms[] = {
        {"records garbled at random",
         [](std::string& body) {
             std::mt19937 rnd(9);
             for (char& c : body) c = static_cast<char>(rnd());
         }},
        {"records shuffled",
         [](std::string& body) {
             std::mt19937 rnd(3);
             std::vector<std::string> recs;
             for (std::size_t at = 0; at + kRecordBytes <= body.size(); at += kRecordBytes)
                 recs.push_back(body.substr(at, kRecordBytes));
             std::shuffle(recs.begin(), recs.end(), rnd);
             body.clear();
             for (const std::string& r : recs) body += r;
         }},
    };
    for (const Harm& h : harms) {
        SCOPED_TRACE(h.what);
        std::string text = sound;
        std::string body = text.substr(kHeaderBytes, count * kRecordBytes);
        h.apply(body);
        text.replace(kHeaderBytes, body.size(), body);
        // Rewritten in place, its size as it was: the header still names the database.
        std::fstream(index(), std::ios::in | std::ios::out | std::ios::binary)
            .write(text.data(), text.size());
        const harness::RunResult r = qdx(names_);
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(r.err, plain.err);
        EXPECT_EQ(r.status, plain.status);
    }
}
