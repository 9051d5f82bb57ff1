// A launcher that runs nothing: it keeps every line the shell hands to the command processor
// or starts detached, so command-language tests see what would have run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "interp/shell.h"

class RecordingLauncher final : public Launcher {
public:
    static constexpr long kPid = 4242;  // what a detached start reports

    // A line holding "fail" returns status 1, as a failing program would.
    int run(std::string_view line, const LibraryPaths&) override {
        ran.emplace_back(line);
        return line.find("fail") != std::string_view::npos ? 1 : 0;
    }
    long start_detached(std::string_view line, const LibraryPaths&) override {
        detached.emplace_back(line);
        return kPid;
    }

    std::vector<std::string> ran;
    std::vector<std::string> detached;
};
