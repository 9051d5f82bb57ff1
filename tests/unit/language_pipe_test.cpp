// The command language through the real program with piped input: each script's whole
// transcript (prompt "@", the echoed line, what the shell and its commands wrote) and its
// diagnostics, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/run_shell.h"

using harness::run_shell;
using harness::RunOptions;

namespace {

struct Script {
    const char* what;
    std::string input;  // lines typed; "exit" is added
    std::string out;    // the transcript after the first prompt, up to the "exit" line
    std::string err;
};

TEST(LanguageThroughThePipe, Transcripts) {
    const Script scripts[] = {
        {"alias define, use, show, list, remove",
         "alias ll = echo listed %1\nll one two\nalias ll\nalias\nunalias ll\nalias\n",
         "@alias ll = echo listed %1\n@ll one two\nlisted one two\n\n@alias ll\nll = echo listed %1\n"
         "@alias\nll = echo listed %1\n@unalias ll\n@alias\nno aliases defined\n",
         ""},
        {"alias errors", "alias nope\nalias x = y\nunalias nope\n",
         "@alias nope\nno such alias: 'nope'\n@alias x = y\n@unalias nope\nno such alias: 'nope'\n", ""},
        {"recall: !!, !n, !prefix, ^old^new (each echoed), failures",
         "echo first\n!!\n!01\n!ech\n^first^second\n!99\n^zzz^y\n",
         "@echo first\nfirst\n\n@!!\necho first\nfirst\n\n@!01\necho first\nfirst\n\n@!ech\necho "
         "first\nfirst\n\n"
         "@^first^second\necho second\nsecond\n\n@!99\n@^zzz^y\n",
         "no such previous command in history\nno such previous command in history\n"},
        {"$* takes the newest entry's last word", "echo copy a.txt b.txt\necho $* more\n",
         "@echo copy a.txt b.txt\ncopy a.txt b.txt\n\n@echo $* more\necho b.txt\nb.txt\n\n", ""},
        {"ext: define, show, run by the data file's name, remove",
         "ext txt = echo viewing %1\next txt\nnotes.txt\nunext txt\next\n",
         "@ext txt = echo viewing %1\n@ext txt\ntxt = echo viewing %1\n@notes.txt\nviewing notes.txt\n\n"
         "@unext txt\n@ext\nno extensions defined\n",
         ""},
        {"set: assign with references, show, remove",
         "set KES_A=x\nset KES_B=<%kes_a%%kes_none%\nset KES_B\nset KES_B=\nset KES_B\n",
         "@set KES_A=x\n\n@set KES_B=<%kes_a%%kes_none%\n\n@set KES_B\nKES_B = <x\n\n"
         "@set KES_B=\n\n@set KES_B\nKES_B = (null)\n\n",
         ""},
        {"usage lines of built-ins without their argument", "title\nkill\nqdx\n",
         "@title\ntitle <name>?\n@kill\nkill <pid>?\n@qdx\nqdx what?\n", ""},
        {"verify switch", "verify\nverify on\nverify\n",
         "@verify\nVERIFY is off.\n\n@verify on\n\n@verify\nVERIFY is on.\n\n", ""},
        {"kill never signals a process group", "kill 0\n",
         "@kill 0\nInvalid PID! Use the Linux command \"ps -e\" to get a list of running processes.\n\n", ""},
        {"history listing after recorded lines", "echo a\nalias q = r\nh\n",
         "@echo a\na\n\n@alias q = r\n@h\n\t[1]:\techo a\n\t[2]:\talias q = r\n", ""},
    };
    for (const Script& s : scripts) {
        RunOptions o;
        o.env["PROMPT"] = "@";
        const auto r = run_shell(s.input + "exit\n", o);
        EXPECT_EQ(r.status, 0) << s.what;
        // The transcript starts with the line before the first prompt and ends with "@exit\n".
        EXPECT_EQ(r.out, "\n" + s.out + "@exit\n") << s.what;
        EXPECT_EQ(r.err, s.err) << s.what;
    }
}

}  // namespace
