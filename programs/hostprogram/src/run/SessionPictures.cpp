#include "hostprogram/run/SessionPictures.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "filewriter/WholeFile.h"
#include "hostprogram/pictures/CanvasPicture.h"
#include "hostprogram/pictures/HeightPlot.h"
#include "hostprogram/run/FileRoles.h"
#include "hostprogram/session/MessageText.h"

namespace floorlock::hostprogram {

namespace {

// A picture asked for: where it goes, and what it holds or why there is none.
struct Picture {
    std::string role;
    std::string path;
    std::string content;
    std::string missing;  // why it could not be made, and what would make it
    std::string done;     // what to say once it is written
};

// Why no frame gave the canvas picture: none was drawn, or none drew, and what would make one.
std::string whyNoCanvas(const Arguments& arguments, const Session& session) {
    // Tested before the count of frames: with frame 500 asked for and 120 drawn, the message names
    // both numbers, and a session that drew nothing says it drew 0.
    if (arguments.canvasFrame) {
        return "frame " + std::to_string(*arguments.canvasFrame) +
               " was never drawn (the session drew " + std::to_string(session.framesDrawn()) +
               "), so there is no canvas picture";
    }
    if (session.framesDrawn() == 0) {
        return "no frame was drawn (a frames line draws them), so there is no canvas picture";
    }
    // The reason comes from the state as the session ended, which may differ from when the frames
    // were drawn, so the message says which moment it speaks of.
    const std::string why = whyNothingWasDrawn(activityIn(session.state()));
    return "no frame drew on the canvas" +
           (why.empty() ? std::string() : " (at the end of the session, " + why + ")") +
           ", so there is no canvas picture";
}

std::vector<Picture> picturesOf(const Arguments& arguments, const Session& session) {
    std::vector<Picture> pictures;
    const std::optional<KeptFrame>& kept = session.keptFrame();
    if (arguments.plot) {
        HeightPlot plot;
        // The plot borrows the history and marks by pointer, so it must be turned into text while
        // the session still holds them.
        plot.history = &session.history();
        plot.marks = &session.marks();
        plot.unmarkedChanges = session.unmarkedChanges();
        // The plot gets the canvas frame's time only when a canvas picture is asked for as well.
        if (kept && arguments.canvas) {
            plot.canvasTime = kept->time;
        }
        pictures.push_back({kPlotRole, *arguments.plot, heightPlotSvg(plot), "",
                            "Height plot: " + printableWhole(*arguments.plot)});
    }
    if (arguments.canvas) {
        // Exactly one of done and missing is filled below, and writeSessionPictures tells the two
        // cases apart by missing being empty.
        Picture picture{kCanvasRole, *arguments.canvas, "", "", ""};
        if (kept) {
            picture.content = canvasSvg(*kept);
            picture.done = "Canvas of frame " + std::to_string(kept->number) + ": " +
                           printableWhole(*arguments.canvas);
        } else {
            picture.missing = whyNoCanvas(arguments, session);
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// What is on the disk of a picture that was not written: the file as it was, or none.
std::string asItWas(const Picture& picture, const std::string& it) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(picture.path, error))
               ? it + " is as it was"
               : "no " + picture.role.substr(4) + " is there";
}

}  // namespace

bool writeSessionPictures(const Arguments& arguments, const Session& session, std::ostream& out,
                          std::ostream& errors) {
    std::vector<std::string> written;
    bool allWritten = true;
    for (const Picture& picture : picturesOf(arguments, session)) {
        const std::string name = picture.role + " " + shownPath(picture.path);
        if (!picture.missing.empty()) {
            errors << "floorlock-host: " << printableWhole(picture.missing) << "; "
                   << asItWas(picture, name) << '\n';
            allWritten = false;
            continue;
        }
        if (const std::string error =
                filewriter::writeWhole(picture.path, picture.content, session.system());
            error.empty()) {
            out << picture.done << '\n';
            written.push_back(name);
        } else {
            errors << "floorlock-host: cannot write " << name << ": " << printableWhole(error)
                   << "; " << asItWas(picture, "it") << '\n';
            allWritten = false;
        }
    }
    // Which file is new where another is as it was.
    if (!allWritten) {
        for (const std::string& name : written) {
            errors << "floorlock-host: " << name << " is written, with this session's picture\n";
        }
    }
    return allWritten;
}

}  // namespace floorlock::hostprogram
