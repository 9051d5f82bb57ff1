// Lines typed at a real terminal (the pty harness), each one once the prompt has asked for it:
// for what the shell does only with lines that come from a terminal, such as saving them.
//
//   const auto r = typed::run({"echo one", "h"}, typed::saving_to(file));
//   EXPECT_NE(r.out.find("\t[1]:\techo one\n"), std::string::npos);
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/pty_session.h"

namespace typed {

// A prompt no line of a test prints, so that each one the shell shows can be counted.
inline constexpr std::string_view kPrompt = "kes-ready>";

inline harness::SessionOptions saving_to(const std::string& file, std::vector<std::string> args = {"-q"}) {
    harness::SessionOptions o;
    o.args = std::move(args);
    o.env["KESTRUNE_HISTFILE"] = file;
    o.cols = 200;  // a listed entry stays on one row
    return o;
}

// A shell at a terminal that lines are typed into one at a time.
class Typist {
public:
    explicit Typist(harness::SessionOptions options) : session_(with_prompt(std::move(options))) {
        ready_ = next_prompt();
    }

    // Types the line and Enter once the prompt asks for it; then waits for the next prompt.
    // False when none came.
    bool type(std::string_view line, int timeout_ms = 10000) {
        if (!ready_) return false;
        session_.send(std::string(line) + "\r");
        ready_ = next_prompt(timeout_ms);
        return ready_;
    }

    // Types "exit" and waits for the shell to end: its exit status, -1 when it did not.
    int finish() {
        if (!ended_) {
            session_.send("exit\r");
            status_ = session_.wait_exit(10000);
            ended_ = true;
        }
        return status_;
    }

    // The text the terminal received: CR LF as LF, and without the control sequences (the
    // title, the cursor's shape, the editor's moves) between the pieces of text.
    std::string out() const {
        std::string text;
        const std::string& raw = session_.output();
        text.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
            if (raw[i] != '\x1b' || i + 1 >= raw.size()) {
                text += raw[i];
                continue;
            }
            const char kind = raw[++i];
            if (kind == '[') {  // CSI: up to its final byte
                while (i + 1 < raw.size() && !(raw[i + 1] >= 0x40 && raw[i + 1] <= 0x7e)) ++i;
                ++i;
            } else if (kind == ']') {  // OSC: up to BEL or ST
                while (i + 1 < raw.size() && raw[i + 1] != '\a' && raw[i + 1] != '\x1b') ++i;
                ++i;
                if (i < raw.size() && raw[i] == '\x1b') ++i;  // the backslash of ST
            }
        }
        return text;
    }

    harness::PtySession& session() { return session_; }

private:
    static harness::SessionOptions with_prompt(harness::SessionOptions o) {
        o.env["PROMPT"] = std::string(kPrompt);
        return o;
    }

    bool next_prompt(int timeout_ms = 10000) {
        return session_.wait_until(
            [&] {
                const std::size_t at = session_.output().find(kPrompt, searched_);
                if (at == std::string::npos) {
                    const std::size_t size = session_.output().size();
                    searched_ = size > kPrompt.size() ? size - kPrompt.size() : 0;
                    return false;
                }
                searched_ = at + kPrompt.size();
                return true;
            },
            timeout_ms);
    }

    harness::PtySession session_;
    std::size_t searched_ = 0;
    bool ready_ = false;
    bool ended_ = false;
    int status_ = -1;
};

struct Run {
    std::string out;  // the text the terminal received, as Typist::out gives it
    int status = -1;
    bool typed = false;  // every line was taken at a prompt
};

// Types the lines, then "exit".
inline Run run(const std::vector<std::string>& lines, harness::SessionOptions options) {
    Typist t(std::move(options));
    Run r;
    r.typed = true;
    for (const std::string& line : lines) r.typed = t.type(line) && r.typed;
    r.status = t.finish();
    r.out = t.out();
    return r;
}

}  // namespace typed
