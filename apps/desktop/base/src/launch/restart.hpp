// Restarting the program (after its cache folder moved or was cleared): the request closes the
// main window the usual way (it saves and remembers the project) and ends the loop; once the
// program has gone through its normal exit, main starts the same program file again in its
// place, with the same arguments.
#pragma once

namespace qm_desktop::launch {

void ask_restart();
bool restart_asked();
// Replaces the process with a new start of the program; returns only when that fails.
void restart_program(char** argv);

}  // namespace qm_desktop::launch
