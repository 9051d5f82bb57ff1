/*
 * Points a new session at dispatch_line and at a launcher that must outlive it.
 */
#include "interp/shell.h"

#include "interp/dispatch.h"

Shell::Shell(Launcher& launch) : launcher(&launch), dispatcher(dispatch_line) {}
