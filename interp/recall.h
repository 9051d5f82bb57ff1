// History recall commands typed at the prompt: !!, !n, !prefix, ^old^new.
#pragma once

#include "interp/command_line.h"
#include "interp/dispatch.h"

// Recalls, edits and dispatches a previous command (the recalled line records as it runs).
Outcome recall_command(Shell& shell, const DispatchContext& context, const CommandLine& cl);
