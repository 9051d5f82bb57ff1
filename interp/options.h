// The start-up options, as the option parser leaves them.
#pragma once

struct Options {
    bool title_bracketed = false;    // -b: the running program's title shows the saved one in [ ]
    bool insert_mode = true;         // cleared by -o: the editor starts each line overwriting
    bool show_credits = true;        // cleared by -q: credits, and the echo of expanded lines
    bool cycle_completion = false;   // -t: Tab cycles through the matches
    bool popup_completion = false;   // -w: Tab opens a list of the matches
    bool auto_finder = false;        // -y: a failed cd falls back to the directory finder
    bool end_after_options = false;  // -c was given: the shell ends once the options have acted
    int end_status = 0;              // and then exits with the status of the last -c command
};
