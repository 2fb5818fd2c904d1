#pragma once

#include <iosfwd>
#include <string>

#include "filewriter/System.h"
#include "hostprogram/files/LineReader.h"
#include "hostprogram/run/CommandLine.h"

// The program's run from its command line to its exit status: every file checked first, then
// the session, its summary and its pictures.
namespace floorlock::hostprogram {

// Runs the program; `defaultModule` is the module this build made. Returns the exit status: 0
// when everything asked for was done, 1 when a line failed or a picture could not be written, 2
// when the run could not start (a file that cannot be used, a module that cannot be loaded).
// `input` is standard input, for a script or the prompt; `system`, through which the files are
// read and written.
int runProgram(const Arguments& arguments, const std::string& defaultModule,
               const ByteSource& input, std::ostream& out, std::ostream& errors,
               filewriter::System& system = filewriter::realSystem());

}  // namespace floorlock::hostprogram
