// Runs command lines through the real dispatcher inside the test process and collects what
// they write, with the alias, association and history tables emptied between tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/history.h"
#include "interp/alias.h"
#include "interp/dispatch.h"
#include "interp/ext.h"
#include "base/globals.h"

struct Output {
    std::string out;
    std::string err;
};

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset() {
        clear_alias();
        free_ext();
        clear_history();
        toadd = true;
        isalias = isext = false;
        OpeningMsg = true;
    }

    // Dispatches each line in turn, as if typed.
    static Output run(const std::vector<std::string>& lines) {
        std::fflush(stdout);
        std::fflush(stderr);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        for (const std::string& line : lines) dispatch_line(line);
        std::fflush(stdout);
        std::fflush(stderr);
        Output o;
        o.out = ::testing::internal::GetCapturedStdout();
        o.err = ::testing::internal::GetCapturedStderr();
        return o;
    }

    static std::vector<std::string> history() {
        return std::vector<std::string>(histstr.begin(), histstr.begin() + curhist);
    }
};
