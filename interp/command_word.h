// What a command word names, for the colours of the line being typed. Only reads: the
// session's tables (built-ins, aliases, associations, the drive map), the completion's listing
// of the programs along PATH and, for a word none of these knows, one stat of the name, kept
// for the rest of the line so each distinct word costs at most one.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "complete/commands.h"
#include "editor/highlight.h"

struct Shell;

class CommandWords final : public CommandWordJudge {
public:
    // Both must outlive this object.
    CommandWords(const Shell& shell, PathPrograms& programs);

    // A new line is read: the words are judged afresh, and the PATH listing is brought up to
    // date (each folder's stat, and a read of those that changed) before the first key.
    void begin_line() override;

    // `word` as typed (quotes and all); `alone`: nothing follows it in its command.
    WordKind classify(std::string_view word, bool alone) override;

private:
    WordKind decide(std::string_view typed, bool alone);
    bool shell_form(std::string_view typed) const;
    bool along_path(std::string_view name);
    void take_listing();
    enum class FileKind { none, directory, program };
    FileKind file_kind(std::string_view path) const;  // the one stat

    const Shell& shell_;
    PathPrograms& programs_;
    bool listing_known_ = false;  // programs_set_ holds a listing
    std::size_t listing_generation_ = 0;
    std::unordered_set<std::string> programs_set_;
    std::size_t longest_program_ = 0;  // of the names in programs_set_
    std::size_t longest_name_ = 0;     // of the built-ins, the dispatcher's words and the aliases
    std::unordered_map<std::string, WordKind> kinds_;  // this line's words, with their alone flag
    uid_t uid_;
    std::vector<gid_t> groups_;
};
