/*
 * Enters kestrune_main, which leaves through exit_shell rather than returning a status here.
 */
#include "shell/kestrune.h"

int main(int argc, char** argv) { return kestrune_main(argc, argv); }
