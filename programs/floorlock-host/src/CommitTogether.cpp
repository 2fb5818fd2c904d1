/*
 * Puts several pending files in place as if in one step: all of them, or as far as possible none.
 * Each file that will be replaced first gets a second name for its old content; then the new files
 * move in one by one. If a move fails, those before it are undone from these second names, and if
 * all succeed the names are removed. Each step carries an InterruptUndo that is changed along with
 * it, so an interruption in between can be undone too.
 */
#include "hostprogram/CommitTogether.h"

#include <optional>
#include <system_error>

#include "hostprogram/InterruptUndo.h"
#include "hostprogram/SystemCalls.h"

namespace floorlock::host {

namespace fs = std::filesystem;

namespace {

// One file of the commit, and the second name its old content keeps meanwhile.
struct Step {
    // Points into the caller's list, which has to stay unchanged until the commit returns.
    const FileToCommit* file = nullptr;
    fs::path backup;  // empty: nothing is replaced
    InterruptUndo undo;
};

// A second name beside the target for its old content; why not, or empty.
std::string keepOldContent(Step& step) {
    // A link gives the old content another name without copying it and leaves the target where it
    // is, so nothing is missing if the commit stops here.
    const fs::path& target = step.file->file->target();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path backup = besideTarget(target, attempt, "old");
        const std::error_code error = system::link(target, backup);
        if (error == std::errc::file_exists) {
            continue;
        }
        if (error) {
            return error.message();
        }
        step.backup = backup;
        step.undo = InterruptUndo::removing(backup);
        return "";
    }
    return "no free name beside it";
}

// A second name that cannot be removed is only reported; the new content is in place all the same.
void dropBackups(std::vector<Step>& steps, std::vector<std::string>& lines) {
    for (Step& step : steps) {
        if (step.backup.empty()) {
            continue;
        }
        if (const std::error_code error = system::remove(step.backup)) {
            lines.push_back("the old content of " + step.file->name + " stays beside it as " +
                            step.backup.filename().string() + " (" + error.message() + ")");
        }
        step.backup.clear();
        step.undo.release();
    }
}

}  // namespace

CommitOutcome commitTogether(const std::vector<FileToCommit>& files) {
    CommitOutcome outcome;
    // All files are asked before one is touched, so each that could not be written is named.
    for (const FileToCommit& file : files) {
        if (!file.file->error().empty()) {
            outcome.lines.push_back("cannot write " + file.name + ": " + file.file->error());
        }
    }
    if (!outcome.lines.empty()) {
        return outcome;
    }

    std::vector<Step> steps(files.size());
    for (std::size_t index = 0; index < files.size(); ++index) {
        steps[index].file = &files[index];
        if (!files[index].file->replaces()) {
            continue;
        }
        if (const std::string why = keepOldContent(steps[index]); !why.empty()) {
            outcome.lines.push_back("cannot write " + files[index].name +
                                    ": its old content could not be kept to put back (" + why +
                                    ")");
            std::vector<std::string> ignored;
            dropBackups(steps, ignored);
            return outcome;
        }
    }

    for (std::size_t index = 0; index < steps.size(); ++index) {
        Step& step = steps[index];
        if (step.file->file->moveInPlace()) {
            const fs::path& target = step.file->file->target();
            // From here on, undoing means more than removing the second name: a new file has to
            // go, and a replaced one has to get its old content back.
            step.undo = step.backup.empty() ? InterruptUndo::removing(target)
                                            : InterruptUndo::movingBack(step.backup, target);
            continue;
        }
        outcome.lines.push_back("cannot write " + step.file->name + ": " +
                                step.file->file->error());
        // Those already in place go back as they were, newest first.
        bool allBack = true;
        // With index 2 this visits 1 and then 0; with index 0 nothing has moved and the loop does
        // not run.
        for (std::size_t done = index; done-- > 0;) {
            Step& back = steps[done];
            const fs::path& target = back.file->file->target();
            const std::error_code error =
                back.backup.empty() ? system::remove(target) : system::rename(back.backup, target);
            back.undo.release();
            if (!error) {
                back.backup.clear();
                continue;
            }
            allBack = false;
            outcome.lines.push_back(
                back.file->name + " holds this session's content: it could not be " +
                (back.backup.empty() ? std::string("removed again (") + error.message() + ")"
                                     : std::string("put back (") + error.message() +
                                           "); its old content is beside it as " +
                                           back.backup.filename().string()));
            // Clearing the name keeps dropBackups from deleting what is now the last copy of the
            // old content.
            back.backup.clear();
        }
        std::vector<std::string> ignored;
        dropBackups(steps, ignored);
        outcome.asTheyWere = allBack;
        return outcome;
    }
    // Waits until the last file is in place, as a failure before that needs the old content.
    dropBackups(steps, outcome.lines);
    for (Step& step : steps) {
        step.undo.release();
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace floorlock::host
