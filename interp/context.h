// How a line is being dispatched, and what came of it.
#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

// Where a line came from.
enum class Origin { typed, option, alias, association, recall, last_word, settings_file, list };

// A settings file by identity, so that one that sources itself is refused.
struct FileId {
    dev_t device;
    ino_t inode;
};

// How one line is being dispatched. Nested dispatches (an alias expansion, a recalled line,
// the lines of a settings file) each get a context of their own that points to the one
// around it; none outlives its line.
class DispatchContext {
public:
    DispatchContext() = default;  // a line typed at the prompt
    // A line given with an option is the session's own, like one typed with a leading blank:
    // it did not come from the terminal.
    explicit DispatchContext(Origin origin) : origin_(origin), save_(origin == Origin::typed) {}

    // The context for a line this one produces. Lines the shell made itself (an expansion,
    // a settings file's lines) are not recorded; a recalled or rebuilt line records as its
    // maker does.
    DispatchContext nested(Origin origin, std::optional<FileId> file = std::nullopt) const;

    // A line typed with a leading blank: the history keeps it, the history file does not; nor
    // does it keep what a recall or an expansion of that line records.
    DispatchContext unsaved() const {
        DispatchContext c = *this;
        c.save_ = false;
        return c;
    }

    Origin origin() const { return origin_; }
    bool records() const { return record_; }
    bool saves() const { return save_; }
    int depth() const { return depth_; }
    // This line or one around it came from `origin`.
    bool inside(Origin origin) const;
    // The file is being read by this line or one around it.
    bool reading(const FileId& file) const;

    // The dispatcher notes the line it dispatches in this context, for as long as it runs.
    void note_line(const std::string& line) const { line_ = &line; }
    // The line as the user wrote it (typed, recalled, or in a settings file): this one, or for
    // an alias or association expansion the line it expanded. Jobs are listed by it.
    std::string written_line() const;
    // Entries at the history's end that the line around this one recorded before its parts
    // run (a list): a recall in it looks past them, to the lines typed before, as sh's does.
    int own_entries() const { return own_entries_; }
    void set_own_entries(int n) { own_entries_ = n; }

private:
    Origin origin_ = Origin::typed;
    bool record_ = true;
    bool save_ = true;
    int depth_ = 0;
    int own_entries_ = 0;
    std::optional<FileId> file_;
    const DispatchContext* outer_ = nullptr;
    mutable const std::string* line_ = nullptr;
};

// When the dispatcher records the typed line in the history.
enum class Records {
    after,  // once the command has run
    // Before it runs: a command that may run for long (a program, a job, the manual, a file's
    // lines, a scan or a chooser), so that a hang-up meanwhile cannot lose the line.
    before,
    never,
    with_argument,  // after it has run, unless the line is the command word alone
    per_builtin,    // (forms only) as the command word's row says (interp/builtins/table.h)
};

// What a form or a built-in did with its line.
struct Outcome {
    // Its status (the prompt's "$r", the exit status after -c): a program's, or 1 and up for a
    // command of the shell's that failed. None: 0, unless a line it dispatched in turn set one.
    std::optional<int> status;
    bool launched = false;  // the line reached the launch step
    // The line the history takes instead of the typed one ("rd x\" is recorded as "rd x").
    std::optional<std::string> recorded_as;
    // The settings-file reader stops at a line that reached the launch step and failed.
    bool launch_failed() const { return launched && status && *status != 0; }
};

// The outcome of a command of the shell's own that could not do what the line asked.
inline Outcome failure(int status = 1) {
    Outcome out;
    out.status = status;
    return out;
}
