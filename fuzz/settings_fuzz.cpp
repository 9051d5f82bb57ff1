// The settings-file reader over any file content. Lines go to a recording dispatcher, so
// nothing a fuzzed file says is run.
#include <stdlib.h>

#include <fstream>

#include "base/globals.h"
#include "base/util.h"
#include "fuzz/recording_shell.h"
#include "interp/settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    setenv("EMXSHELL", "/bin/true", 1);  // should anything reach the command processor anyway
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::scratch_dir() + "/settings";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Odd inputs: every dispatch fails, and the reader must stop at the first failure.
    Shell& shell = fuzz::recording_shell();
    fuzz::dispatches_fail = size % 2 != 0;
    read_settings_file(shell, DispatchContext(), path);
    // ("-x" and "Exec" lines run whatever their result, so only files without them.)
    bool has_exec_lines = false;
    for (std::string_view l : fuzz::lines(fuzz::as_text(data, size)))
        has_exec_lines = has_exec_lines || istarts_with(l, "-x") || istarts_with(l, "exec");
    if (fuzz::dispatches_fail && !has_exec_lines) FUZZ_CHECK(fuzz::dispatched.size() <= 1);
    for (const auto& l : fuzz::dispatched) FUZZ_CHECK(l.find('\n') == std::string::npos);
    // Never more commands than the file has lines.
    size_t newlines = 0;
    for (size_t i = 0; i < size; ++i) newlines += data[i] == '\n';
    FUZZ_CHECK(fuzz::dispatched.size() <= newlines + 1);
    fuzz::dispatches_fail = false;
    return 0;
}
