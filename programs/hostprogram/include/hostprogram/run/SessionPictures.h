#pragma once

#include <iosfwd>

#include "hostprogram/run/CommandLine.h"
#include "hostprogram/session/Session.h"

namespace floorlock::hostprogram {

// Writes the pictures the command line asks for (--plot, --canvas) of a session that ran, each
// in a replace of its own: every picture that can be made is written, and of one that cannot
// be made or written the messages say why, what would make it, and that its file is as it was.
// Returns whether all of them were written.
bool writeSessionPictures(const Arguments& arguments, const Session& session, std::ostream& out,
                          std::ostream& errors);

}  // namespace floorlock::hostprogram
