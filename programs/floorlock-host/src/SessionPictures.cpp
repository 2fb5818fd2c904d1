/*
 * Turns a session into the height plot and the canvas picture that the arguments ask for.
 * picturesOf first builds each picture in memory, or the reason why there is none; writePictures
 * then puts them into PendingFile objects and hands those to commitTogether. No file is touched
 * while a reason is outstanding, and the success lines are printed only after the whole commit has
 * gone through.
 */
#include "hostprogram/SessionPictures.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hostprogram/CanvasPicture.h"
#include "hostprogram/CommitTogether.h"
#include "hostprogram/HeightPlot.h"
#include "hostprogram/MessageText.h"
#include "hostprogram/PendingFile.h"

namespace floorlock::host {

namespace {

// A picture asked for: where it goes, and what it holds or why there is none.
struct Picture {
    std::string role;
    std::string path;
    std::string content;
    std::string missing;  // why it could not be made
    std::string done;     // what to say once it is written
};

// Writes every picture or none: a run that cannot write them all leaves the files as they were,
// or says which holds what.
bool writePictures(std::vector<Picture>& pictures, std::ostream& out, std::ostream& errors) {
    // Says in what state the files were left, and gives false for the caller to return at once.
    const auto notWritten = [&](bool asTheyWere) {
        if (!asTheyWere) {
            errors << "floorlock-host: every other file there is as it was\n";
        } else if (pictures.size() > 1) {
            errors << "floorlock-host: so no picture was written; the files there are as they "
                      "were\n";
        } else {
            errors << "floorlock-host: so the picture was not written; the file there is as it "
                      "was\n";
        }
        return false;
    };
    bool missing = false;
    for (const Picture& picture : pictures) {
        // An empty reason means the picture has its content. The loop goes on after a reason is
        // found, so that one run reports them all.
        if (!picture.missing.empty()) {
            errors << "floorlock-host: " << picture.missing << '\n';
            missing = true;
        }
    }
    if (missing) {
        return notWritten(true);
    }
    // Owns the pending files, while files holds plain pointers to them. Being on the heap, they
    // keep their addresses as this vector grows. They must live until the commit is over, and
    // their destructors remove a partial file that was not moved into place.
    std::vector<std::unique_ptr<PendingFile>> pending;
    std::vector<FileToCommit> files;
    for (const Picture& picture : pictures) {
        // Writes the content beside the target, which keeps its old content until the commit.
        pending.push_back(std::make_unique<PendingFile>(picture.path, picture.content));
        files.push_back({pending.back().get(), picture.role + " " + shownPath(picture.path)});
    }
    const CommitOutcome outcome = commitTogether(files);
    for (const std::string& line : outcome.lines) {
        errors << "floorlock-host: " << line << '\n';
    }
    if (!outcome.ok) {
        return notWritten(outcome.asTheyWere);
    }
    for (const Picture& picture : pictures) {
        out << picture.done << '\n';
    }
    return true;
}

std::vector<Picture> picturesOf(const Arguments& arguments, const Session& session) {
    std::vector<Picture> pictures;
    const std::optional<KeptFrame>& kept = session.keptFrame();
    if (arguments.plot) {
        HeightPlot plot;
        plot.history = &session.history();
        plot.marks = &session.marks();
        plot.unmarkedChanges = session.unmarkedChanges();
        // The plot points out the canvas frame only when that picture is asked for as well and a
        // frame was kept for it.
        if (kept && arguments.canvas) {
            plot.canvasTime = kept->time;
        }
        pictures.push_back({"the plot", *arguments.plot, heightPlotSvg(plot), "",
                            "Height plot: " + printable(*arguments.plot)});
    }
    if (arguments.canvas) {
        Picture picture{"the canvas picture", *arguments.canvas, "", "", ""};
        if (kept) {
            picture.content = canvasSvg(*kept);
            // With a kept frame the picture has content and a success line; the other two branches
            // fill in only the reason, which stops the plot from being written too.
            picture.done = "Canvas of frame " + std::to_string(kept->number) + ": " +
                           printable(*arguments.canvas);
        } else if (arguments.canvasFrame) {
            picture.missing = "frame " + std::to_string(*arguments.canvasFrame) +
                              " was never drawn (the session drew " +
                              std::to_string(session.framesDrawn()) + "), so there is no " +
                              "canvas picture";
        } else {
            picture.missing = "no frame drew on the canvas, so there is no canvas picture";
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

}  // namespace

bool writeSessionPictures(const Arguments& arguments, const Session& session, std::ostream& out,
                          std::ostream& errors) {
    std::vector<Picture> pictures = picturesOf(arguments, session);
    // With no picture asked for nothing can fail, so the result is true.
    return pictures.empty() || writePictures(pictures, out, errors);
}

}  // namespace floorlock::host
