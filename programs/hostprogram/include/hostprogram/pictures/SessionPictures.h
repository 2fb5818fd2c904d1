#pragma once

#include <iosfwd>

#include "hostprogram/run/CommandLine.h"
#include "hostprogram/session/Session.h"

namespace floorlock::hostprogram {

// Writes the pictures the command line asks for (--plot, --canvas) of a session that ran: all
// of them or none, so that a run that cannot write one leaves every file as it was, and says
// so. Returns whether they were written.
bool writeSessionPictures(const Arguments& arguments, const Session& session, std::ostream& out,
                          std::ostream& errors);

}  // namespace floorlock::hostprogram
