#pragma once

// The one unfinished file the program may have at a time (the new copy of a file it is
// replacing) is removed when a signal ends the program, so that no interrupted run leaves it
// behind: Ctrl-C, Ctrl-\, a termination signal, a closed terminal or pipe, an alarm, a user
// signal, a limit of processor time. A write beyond the file size limit fails as a write, with
// the copy removed and the target as it was, instead of ending the program.
namespace floorlock::hostprogram {

// Installs the handlers; main() does, once. A signal the program was started with ignored
// (nohup, a shell's background job) stays ignored.
void removeUnfinishedFileOnSignal();

}  // namespace floorlock::hostprogram
