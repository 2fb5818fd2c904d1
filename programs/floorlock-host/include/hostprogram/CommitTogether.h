#pragma once

#include <string>
#include <vector>

#include "hostprogram/PendingFile.h"

// Several pending files put in place together, all of them or none: each file that is replaced
// keeps a second name for its old content until every new one is in place, and if one cannot
// be put in place, those put in place before it are put back. What cannot be put back is said
// file by file, so that what is on disk is always told.
namespace floorlock::host {

struct FileToCommit {
    PendingFile* file = nullptr;
    std::string name;  // as messages name it: the plot "p.svg"
};

struct CommitOutcome {
    bool ok = false;
    // Not ok: whether every file is as it was; if not, `lines` says which holds what.
    bool asTheyWere = true;
    // What went wrong and what is on disk now, one line each; empty when all went well.
    std::vector<std::string> lines;
};

CommitOutcome commitTogether(const std::vector<FileToCommit>& files);

}  // namespace floorlock::host
