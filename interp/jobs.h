// Job control: programs stopped with Ctrl-Z or sent on with "bg", the table that keeps them,
// and the foreground wait that makes them.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/globals.h"

enum class JobState { running, stopped };

struct Job {
    int number = 0;    // "%N"
    pid_t group = 0;   // its process group (the command processor leads it)
    std::string line;  // as it was run
    JobState state = JobState::stopped;
    termios modes{};  // the terminal's modes when it stopped
    bool has_modes = false;
    int stop_status = 0;  // the wait status of its last stop
};

// A job's state as a report and "jobs" show it: "Stopped", "Running", "Done", "Exit 3",
// "Killed" (the signal's own name for the others).
std::string job_state_text(int wait_status);

class Jobs {
public:
    // Takes the terminal for job control; false (no job control, as without a terminal) when
    // standard input is not a terminal. Once, when the shell starts reading lines.
    bool start();
    bool enabled() const { return enabled_; }

    // Waits for the foreground program that leads `group` and holds the terminal. A program
    // that stops becomes a job (or stays one: `line`'s job when it was continued with "fg").
    // Returns the status as the prompt's "$r" shows it, 128+signal for a stop.
    int wait_foreground(pid_t group, std::string_view line, bool just_started);

    // A program started in the background ("cmd &") becomes a running job, the current one.
    // Its number, or 0 when there is no room for it.
    int start_background(pid_t group, std::string_view line);
    bool full() const { return static_cast<int>(jobs_.size()) >= kJobsMax; }

    // Reports the jobs that ended or stopped since the last report, and forgets the ended
    // ones. Before each prompt and before "jobs".
    void report();
    void list() const;  // "jobs"

    // The job a spec names: "%N", "N", "%+", "%%", "%-", "%PREFIX", "%?TEXT"; "" is the current
    // job. Null when none does, or when a prefix fits more than one.
    Job* find(std::string_view spec);
    // "fg": the terminal, its modes and SIGCONT to the job, then waits for it.
    int foreground(Job& job);
    // "bg": SIGCONT; it runs on without the terminal.
    void background(Job& job);
    // "kill -SIG %N": the signal to the job's process group, and SIGCONT after it to a stopped
    // job so that it acts on it. Waits a moment for the job to end (or stop, for a stop
    // signal), so that the next prompt reports it. False with errno set when it was not sent.
    bool signal(Job& job, int sig);
    // The job whose process group `pid` leads, or null.
    Job* by_group(pid_t pid);
    // "wait": until each of the jobs numbered ends or stops, or an interrupt (Ctrl-C) comes.
    // The status of the last one as "$r" shows it (128+signal for a stop); 128+SIGINT when
    // interrupted. A job already stopped counts at once. Ended jobs stay for the next report.
    int wait_for(const std::vector<int>& numbers);
    // The numbers of the jobs that run (not stopped), for "wait" alone.
    std::vector<int> running() const;

    // "exit" with stopped jobs: the first time it is refused with a warning. True when the
    // shell may end.
    bool may_end();
    void not_ending() { warned_ = false; }  // another line came between
    // The shell ends: stopped jobs are hung up and continued so that they see it.
    void hang_up_stopped();

    const std::vector<Job>& jobs() const { return jobs_; }

    // Whether a program was killed or stopped since the last call (its terminal modes were
    // reset): it had no chance to leave the alternate screen, which the next prompt leaves.
    bool take_program_cut_short() { return std::exchange(cut_short_, false); }

private:
    Job* add(pid_t group, std::string_view line);
    void touch(int number);  // the job becomes the current one
    void forget(int number);
    Job* by_number(int number);
    char mark(int number) const;  // '+', '-' or ' '

    std::vector<Job> jobs_;
    std::vector<int> recent_;  // job numbers, most recently stopped or continued first
    bool enabled_ = false;
    bool warned_ = false;
    bool cut_short_ = false;
};
