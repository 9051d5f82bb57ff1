// Runs command lines through the real dispatcher inside the test process, against a session
// of its own per test, and collects what they write.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/globals.h"
#include "interp/dispatch.h"
#include "interp/shell.h"

struct Output {
    std::string out;
    std::string err;
};

class LanguageTest : public ::testing::Test {
protected:
    explicit LanguageTest(Launcher& launcher = system_launcher()) : shell_(launcher) {}

    // A fresh session: empty tables and history, default options.
    void reset() { shell_ = Shell(*shell_.launcher); }

    // Dispatches each line in turn, as if typed.
    Output run(const std::vector<std::string>& lines) {
        std::fflush(stdout);
        std::fflush(stderr);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        for (const std::string& line : lines) dispatch_line(shell_, line);
        std::fflush(stdout);
        std::fflush(stderr);
        Output o;
        o.out = ::testing::internal::GetCapturedStdout();
        o.err = ::testing::internal::GetCapturedStderr();
        return o;
    }

    std::vector<std::string> history() const { return shell_.history.rows(); }

    Shell shell_;
};
