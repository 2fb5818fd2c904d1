#include "hostprogram/pictures/SessionPictures.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hostprogram/files/FileReplace.h"
#include "hostprogram/pictures/CanvasPicture.h"
#include "hostprogram/pictures/HeightPlot.h"
#include "hostprogram/session/MessageText.h"

namespace floorlock::hostprogram {

namespace {

// A picture asked for: where it goes, and what it holds or why there is none.
struct Picture {
    std::string role;
    std::string path;
    std::string content;
    std::string missing;  // why it could not be made
    std::string done;     // what to say once it is written
};

// Every picture made, or none when one cannot be: a session whose pictures cannot all be made
// leaves the files as they were. Each is then written in a replace of its own, and a message
// says of each that is not which file is new and which is as it was.
bool writePictures(std::vector<Picture>& pictures, const std::vector<NamedFile>& files,
                   std::ostream& out, std::ostream& errors) {
    bool missing = false;
    for (const Picture& picture : pictures) {
        if (!picture.missing.empty()) {
            errors << "floorlock-host: " << picture.missing << '\n';
            missing = true;
        }
    }
    if (missing) {
        errors << "floorlock-host: so "
               << (pictures.size() > 1 ? "no picture was written; the files there are as they "
                                         "were\n"
                                       : "the picture was not written; the file there is as it "
                                         "was\n");
        return false;
    }
    std::vector<std::string> written;
    std::vector<std::string> failed;
    for (const Picture& picture : pictures) {
        const std::string name = picture.role + " " + shownPath(picture.path);
        const Replacement replacement =
            replaceFile(picture.path, picture.content, othersThan(files, picture.role));
        if (replacement.ok()) {
            out << picture.done << '\n';
            written.push_back(name);
        } else {
            errors << "floorlock-host: cannot write " << name << ": "
                   << printableWhole(replacement.error) << "; it is as it was\n";
            failed.push_back(name);
        }
    }
    if (!failed.empty() && !written.empty()) {
        for (const std::string& name : written) {
            errors << "floorlock-host: " << name << " is written, with this session's picture\n";
        }
    }
    return failed.empty();
}

std::vector<Picture> picturesOf(const Arguments& arguments, const Session& session) {
    std::vector<Picture> pictures;
    const std::optional<KeptFrame>& kept = session.keptFrame();
    if (arguments.plot) {
        HeightPlot plot;
        plot.history = &session.history();
        plot.marks = &session.marks();
        plot.unmarkedChanges = session.unmarkedChanges();
        if (kept && arguments.canvas) {
            plot.canvasTime = kept->time;
        }
        pictures.push_back({kPlotRole, *arguments.plot, heightPlotSvg(plot), "",
                            "Height plot: " + printableWhole(*arguments.plot)});
    }
    if (arguments.canvas) {
        Picture picture{kCanvasRole, *arguments.canvas, "", "", ""};
        if (kept) {
            picture.content = canvasSvg(*kept);
            picture.done = "Canvas of frame " + std::to_string(kept->number) + ": " +
                           printableWhole(*arguments.canvas);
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
    return pictures.empty() || writePictures(pictures, session.files(), out, errors);
}

}  // namespace floorlock::hostprogram
