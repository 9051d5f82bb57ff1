// Program types from the ELF dynamic section, and the command-processor layer: which program
// runs the line, the statuses it gives back, and the detached and "start" sessions.
#include "interp/launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "base/globals.h"
#include "interp/command_processor.h"
#include "interp/file.h"
#include "tests/harness/run_shell.h"

namespace {

// A session that runs programs for real.
Shell& session() {
    static Shell shell;
    return shell;
}

// A minimal ELF file: one loaded segment holding a string table and a dynamic section that
// names `needed`, `gap` bytes after the program headers. Enough for the loader's view that
// program_kind reads.
std::string elf(const std::vector<std::string>& needed, bool is64 = true, bool little = true,
                bool with_dynamic = true, int type = 3, std::size_t gap = 0) {
    std::string f;
    auto put = [&](std::size_t at, std::uint64_t v, int size) {
        if (f.size() < at + size) f.resize(at + size, '\0');
        for (int i = 0; i < size; ++i) {
            const int shift = little ? 8 * i : 8 * (size - 1 - i);
            f[at + i] = static_cast<char>((v >> shift) & 0xff);
        }
    };
    const std::size_t ehsize = is64 ? 64 : 52, phent = is64 ? 56 : 32, w = is64 ? 8 : 4;
    const std::uint64_t base = 0x400000;
    f.assign(ehsize, '\0');
    f[0] = 0x7f, f[1] = 'E', f[2] = 'L', f[3] = 'F';
    f[4] = is64 ? 2 : 1, f[5] = little ? 1 : 2, f[6] = 1;
    put(16, static_cast<std::uint64_t>(type), 2);
    put(18, is64 ? 62 : 3, 2);
    put(20, 1, 4);
    const int phnum = with_dynamic ? 2 : 1;
    put(is64 ? 32 : 28, ehsize, static_cast<int>(w));  // e_phoff
    put(is64 ? 52 : 40, ehsize, 2);
    put(is64 ? 54 : 42, phent, 2);
    put(is64 ? 56 : 44, static_cast<std::uint64_t>(phnum), 2);
    const std::size_t strtab = ehsize + phent * phnum + gap;
    std::string strs(1, '\0');
    std::vector<std::size_t> offs;
    for (const std::string& n : needed) {
        offs.push_back(strs.size());
        strs += n + '\0';
    }
    f.resize(strtab);
    f += strs;
    while (f.size() % 8) f.push_back('\0');
    const std::size_t dyn = f.size();
    std::size_t at = dyn;
    auto entry = [&](std::uint64_t tag, std::uint64_t val) {
        put(at, tag, static_cast<int>(w));
        put(at + w, val, static_cast<int>(w));
        at += 2 * w;
    };
    for (std::size_t o : offs) entry(1, o);
    entry(5, base + strtab);
    entry(10, strs.size());
    entry(0, 0);
    const std::size_t total = f.size();
    auto phdr = [&](int i, std::uint32_t p_type, std::uint64_t off, std::uint64_t size) {
        const std::size_t p = ehsize + phent * i;
        put(p, p_type, 4);
        if (is64) {
            put(p + 8, off, 8);
            put(p + 16, base + off, 8);
            put(p + 32, size, 8);
            put(p + 40, size, 8);
        } else {
            put(p + 4, off, 4);
            put(p + 8, base + off, 4);
            put(p + 16, size, 4);
            put(p + 20, size, 4);
        }
    };
    phdr(0, 1, 0, total);
    if (with_dynamic) phdr(1, 2, dyn, total - dyn);
    return f;
}

TEST(ProgramType, FromTheDynamicSectionAndTheFirstBytes) {
    harness::TempDir d;
    struct Case {
        std::string name, content;
        ProgramKind type;
    } cases[] = {
        {"cli", elf({"libc.so.6", "libm.so.6"}), ProgramKind::terminal},
        {"xprog", elf({"libc.so.6", "libX11.so.6"}), ProgramKind::windowed},
        {"xcb", elf({"libxcb.so.1"}), ProgramKind::windowed},
        {"wl", elf({"libwayland-client.so.0"}), ProgramKind::windowed},
        {"gtk", elf({"libgtk-3.so.0", "libgdk-3.so.0"}), ProgramKind::windowed},
        {"qt5", elf({"libQt5Widgets.so.5"}), ProgramKind::windowed},
        {"qt6", elf({"libQt6Gui.so.6"}), ProgramKind::windowed},
        {"qtcore", elf({"libQt5Core.so.5", "libQt5Network.so.5"}), ProgramKind::terminal},
        {"sdl", elf({"libSDL2-2.0.so.0"}), ProgramKind::windowed},
        {"x32", elf({"libX11.so.6"}, false), ProgramKind::windowed},
        {"xbe", elf({"libX11.so.6"}, true, false), ProgramKind::windowed},
        {"x32be", elf({"libc.so.6"}, false, false), ProgramKind::terminal},
        {"static", elf({}, true, true, false), ProgramKind::terminal},
        {"object", elf({"libX11.so.6"}, true, true, true, 1), ProgramKind::unknown},  // ET_REL: not a program
        {"short",
         std::string("\x7f"
                     "ELF\x02\x01",
                     6),
         ProgramKind::unknown},
        {"script", "#!/bin/sh\necho\n", ProgramKind::terminal},
        {"dos", "MZ\x90\x00", ProgramKind::dos},
        {"text", "hello\n", ProgramKind::unknown},
        {"empty", "", ProgramKind::unknown},
        {"tool.cmd", elf({"libX11.so.6"}), ProgramKind::terminal},  // the extension decides
        {"tool.BAT", "#!/bin/sh\n", ProgramKind::dos},
        // Names and dynamic entries past the first page, across its end, or cut off by the
        // end of the file.
        {"far", elf({"libc.so.6", "libX11.so.6"}, true, true, true, 3, 20000), ProgramKind::windowed},
        {"across", elf({"libc.so.6", "libX11.so.6"}, true, true, true, 3, 3914), ProgramKind::windowed},
        {"dynacross", elf({"libc.so.6", "libX11.so.6"}, true, true, true, 3, 3860), ProgramKind::windowed},
        {"far32", elf({"libX11.so.6"}, false, true, true, 3, 5000), ProgramKind::windowed},
        {"cut", elf({"libX11.so.6"}, true, true, true, 3, 20000).substr(0, 20100), ProgramKind::terminal},
        {"cutpage", elf({"libX11.so.6"}, true, true, true, 3, 4000).substr(0, 4096), ProgramKind::terminal},
    };
    for (const Case& c : cases) {
        const std::string path = d.file(c.name, c.content);
        EXPECT_EQ(program_kind(path), c.type) << c.name;
        EXPECT_EQ(is_windowed_program(path), c.type == ProgramKind::windowed) << c.name;
    }
    EXPECT_EQ(program_kind(""), ProgramKind::unknown);
    EXPECT_EQ(program_kind(d.path() + "/missing"), ProgramKind::unknown);
    EXPECT_EQ(program_kind(d.path()), ProgramKind::unknown);
    EXPECT_EQ(program_kind("/bin/sh"), ProgramKind::terminal);
}

TEST(ProgramType, DamagedHeadersCostNothingAndAreNoWindowedProgram) {
    harness::TempDir d;
    std::string huge = elf({"libX11.so.6"});
    huge[56] = '\xff', huge[57] = '\xff';  // 65535 program headers
    std::string outside = elf({"libX11.so.6"});
    // Point the string table far outside the loaded segment.
    const std::size_t strtab_entry = outside.size() - 16 * 3;
    outside[strtab_entry + 8 + 6] = '\x7f';
    for (const auto& [name, content] : {std::pair{"huge", huge}, std::pair{"outside", outside}}) {
        const ProgramKind t = program_kind(d.file(name, content));
        EXPECT_TRUE(t == ProgramKind::unknown || t == ProgramKind::terminal)
            << name << " gave " << static_cast<int>(t);
    }
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool wait_for_file(const std::string& path, int ms = 3000) {
    for (int i = 0; i < ms / 10; ++i) {
        if (::access(path.c_str(), F_OK) == 0 && !slurp(path).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class CommandProcessor : public ::testing::Test {
protected:
    void TearDown() override {
        ::unsetenv("EMXSHELL");
        ::unsetenv("COMSPEC");
    }
    harness::TempDir d_;
};

TEST_F(CommandProcessor, StatusesComeBackAsTheUserExpects) {
    EXPECT_EQ(run_command_processor("true", LibraryPaths{}), 0);
    EXPECT_EQ(run_command_processor("exit 3", LibraryPaths{}), 3);
    EXPECT_EQ(run_command_processor("kill -9 $$", LibraryPaths{}), 128 + 9);
    EXPECT_EQ(run_command_processor("kill -INT $$", LibraryPaths{}), 128 + 2);
    EXPECT_EQ(run_command_processor("no-such-command-here 2>/dev/null", LibraryPaths{}), 127);
    EXPECT_EQ(execute(session(), "exit 5"), 5);
}

TEST_F(CommandProcessor, EmxshellThenComspecThenBinSh) {
    const std::string args = d_.path() + "/args";
    const std::string proc = d_.file("proc", "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > " + args + "\n");
    ::chmod(proc.c_str(), 0755);
    EXPECT_EQ(command_processor(), "/bin/sh");
    ::setenv("COMSPEC", "C:\\WINDOWS\\cmd.exe", 1);  // not a program here: ignored
    EXPECT_EQ(command_processor(), "/bin/sh");
    ::setenv("COMSPEC", proc.c_str(), 1);
    EXPECT_EQ(command_processor(), proc);
    ::setenv("EMXSHELL", "/nonexistent/shell", 1);
    EXPECT_EQ(command_processor(), proc);
    ::setenv("EMXSHELL", "sh", 1);  // a bare name is looked up along PATH
    EXPECT_NE(command_processor().find("/sh"), std::string::npos);
    ::setenv("EMXSHELL", proc.c_str(), 1);
    EXPECT_EQ(run_command_processor("echo a b; x", LibraryPaths{}), 0);
    EXPECT_EQ(slurp(args), proc + "|-c|echo a b; x|");  // the line as one argument, untouched
}

TEST_F(CommandProcessor, OneThatCannotStartGivesMinusOneAndSaysWhy) {
    const std::string noexec = d_.file("noexec", "");
    ::chmod(noexec.c_str(), 0755);  // executable, but not a program the kernel can run
    ::setenv("EMXSHELL", noexec.c_str(), 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_command_processor("true", LibraryPaths{}), -1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot start " + noexec), std::string::npos) << err;
}

TEST_F(CommandProcessor, DetachedProgramsHaveTheirOwnSessionNoTerminalAndNoZombie) {
    const std::string out = d_.path() + "/out";
    ::testing::internal::CaptureStdout();
    const auto t0 = std::chrono::steady_clock::now();
    const int status = execute(session(), "detach sleep 0.3; readlink /proc/$$/fd/0 /proc/$$/fd/2 > " + out +
                                              ".fds; cut -d' ' -f6,7 /proc/$$/stat > " + out);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    std::fflush(stdout);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_LT(ms, 250) << "detach must return at once";
    long pid = 0;
    ASSERT_EQ(std::sscanf(printed.c_str(), "The Process Identification Number is %ld.\n", &pid), 1)
        << printed;
    EXPECT_GT(pid, 0);
    // The middle process has been reaped and the program is not our child.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    ASSERT_TRUE(wait_for_file(out));
    long session = 0, tty = -1;
    ASSERT_EQ(std::sscanf(slurp(out).c_str(), "%ld %ld", &session, &tty), 2);
    EXPECT_NE(session, static_cast<long>(::getsid(0)));
    EXPECT_EQ(tty, 0);  // no controlling terminal
    EXPECT_EQ(slurp(out + ".fds"), "/dev/null\n/dev/null\n");
}

TEST_F(CommandProcessor, StartReturnsAtOnceWithoutAMessage) {
    const std::string out = d_.path() + "/started";
    for (const std::string prefix : {"start /F ", "start "}) {
        ::unlink(out.c_str());
        ::testing::internal::CaptureStdout();
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(execute(session(), prefix + "sleep 0.3; echo yes > " + out), 0);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
                .count();
        std::fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_LT(ms, 250);
        EXPECT_TRUE(wait_for_file(out)) << prefix;
    }
    // Only the exact lower-case words start a session: "DETACH" is an ordinary command.
    ::testing::internal::CaptureStderr();
    EXPECT_NE(execute(session(), "DETACH true"), 0);
    ::testing::internal::GetCapturedStderr();
}

// The shell's launch decisions as the command processor sees them: a recording command
// processor notes each line it is given and whether it runs in the shell's session (standard
// input the test's pipe) or in one of its own (standard input /dev/null).
TEST_F(CommandProcessor, WindowedProgramsOnThePathGetASessionOfTheirOwn) {
    const std::string log = d_.path() + "/log";
    // One write per line, so the detached runs cannot interleave with the others.
    const std::string proc = d_.file(
        "proc", "#!/bin/sh\nl=\"$2|$(readlink /proc/$$/fd/0)\"\nprintf '%s\\n' \"$l\" >> " + log + "\n");
    ::chmod(proc.c_str(), 0755);
    // A blank in the search path's folder: a found path must reach /bin/sh as one word.
    const std::string bin = d_.mkdir("my bin");
    for (const auto& [name, content] :
         {std::pair{"xprog", elf({"libc.so.6", "libX11.so.6"})}, std::pair{"cli", elf({"libc.so.6"})}}) {
        ::chmod(d_.file("my bin/" + std::string(name), content).c_str(), 0755);
    }
    const std::string work = d_.mkdir("work");
    d_.mkdir("work/xprog");  // directories named like the programs
    d_.mkdir("work/cli");
    harness::RunOptions o;
    o.cwd = work;
    o.env["PROMPT"] = "@";
    o.env["EMXSHELL"] = proc;
    o.env["PATH"] = bin + ":/usr/bin:/bin";
    const auto r = harness::run_shell("xprog a  b\ncli a  b\nxprog\ncli\nxprog/\n", o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Process Identification"), std::string::npos) << r.out;
    std::string got;
    for (int i = 0; i < 500 && std::count(got.begin(), got.end(), '\n') < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        got = harness::read_file(log);
    }
    // Each line the command processor was given, with its standard input.
    std::map<std::string, std::string> input_of;
    std::istringstream lines(got);
    for (std::string l; std::getline(lines, l);) {
        const std::size_t bar = l.rfind('|');
        if (bar != std::string::npos) input_of[l.substr(0, bar)] = l.substr(bar + 1);
    }
    struct Case {
        std::string line;
        bool own_session;
    } cases[] = {
        {"xprog a  b", true},  // "start /F" with the line as typed, not the found path
        {"cli a  b", false},
        {"xprog", true},               // a directory and a windowed program: the program
        {"'" + bin + "/cli'", false},  // a directory and a terminal program: its full path, quoted
    };
    for (const Case& c : cases) {
        ASSERT_EQ(input_of.count(c.line), 1u) << c.line << "\n" << got;
        EXPECT_EQ(input_of[c.line] == "/dev/null", c.own_session) << c.line << ": " << input_of[c.line];
    }
    // "xprog/" names the directory only: it is entered, and nothing more is run.
    EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 4) << got;
}

// Files planted in the current directory by another user, named like the programs on PATH,
// change nothing: sh runs the program on PATH, and the shell decides how to start it by that
// same program. A windowed ./cat would make "cat" run detached, its output lost.
TEST_F(CommandProcessor, ProgramsPlantedInTheCurrentDirectoryChangeNothing) {
    const std::string shared = d_.mkdir("shared");
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);  // anyone may write here
    d_.file("shared/note.txt", "the note\n");
    for (const char* name : {"cat", "cat.com", "echo.exe"}) {
        ::chmod(d_.file("shared/" + std::string(name), elf({"libc.so.6", "libX11.so.6"})).c_str(), 0755);
    }
    harness::RunOptions o;
    o.cwd = shared;
    o.env["PROMPT"] = "@";
    const auto r = harness::run_shell("cat note.txt\necho said\nwhich cat\n", o);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("@cat note.txt\nthe note\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("@echo said\nsaid\n"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("Process Identification"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(shared + "/cat"), std::string::npos) << r.out;
}

TEST_F(CommandProcessor, TildesAreExpandedInTheLineRun) {
    const std::string out = d_.path() + "/t";
    const char* home = std::getenv("HOME");
    const std::string saved = home ? home : "";
    ::setenv("HOME", "/some/home", 1);
    EXPECT_EQ(execute(session(), "echo ~/x a~ > " + out), 0);
    ::setenv("HOME", saved.c_str(), 1);
    EXPECT_EQ(slurp(out), "/some/home/x a~\n");
}

}  // namespace
