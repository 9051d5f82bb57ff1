// Where candidates come from: a list of sources, each a function from the word being completed
// and its context to names. The engine (complete/complete.h) asks every source that applies to
// the word, in the table's order, and hands what they gave to one choice (complete/choice.h).
//
// A new source is one file that defines a Source and one row of the table in sources.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/drives.h"
#include "complete/candidates.h"
#include "complete/commands.h"
#include "complete/dir_cache.h"
#include "complete/token.h"

// How a candidate goes into the line: a command's name and a file's name are quoted for sh
// (a file's with "./" before a leading "-"), a variable's name is closed as its reference opened.
enum class CandidateKind : std::uint8_t { command, file, variable };

// What the sources read, for one Tab.
struct SourceContext {
    const Drives& drives;          // drive letters in a word
    DirCache& cache;               // the directory read kept for the next Tab
    const CommandNames& commands;  // the shell's own command names (none: no such names)
    PathPrograms& programs;        // the programs along PATH, kept between Tabs
    BlankRule blanks;              // names offered by their blanks (plain mode after a quote)
};

// Takes a source's candidates, one name at a time. A name an earlier source gave is dropped.
class CandidateSink {
public:
    virtual ~CandidateSink() = default;
    virtual void add(std::string_view name) = 0;
};

struct Source {
    CandidateKind kind;
    // The source has candidates for this word (a variable reference, the command word, ...).
    bool (*applies)(const CompletionWord& w);
    // Every name for the word: those that begin with its typed part (typed_part), letters
    // folded, a directory's with "/" appended; in any order, each once.
    void (*gather)(const CompletionWord& w, const SourceContext& context, CandidateSink& out);
};

// The sources in the order their candidates are offered.
std::span<const Source* const> completion_sources();

// What the sources match names against: the variable's name being typed, or the word's name part.
std::string_view typed_part(const CompletionWord& w);
