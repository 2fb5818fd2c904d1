/*
 * Adds up a session frame by frame and prints the totals as text. add expects one sample per drawn
 * frame, since it raises the frame count by one each time and takes its frame numbers from that
 * count. printSummary only reads the finished Summary, whose empty optionals tell it which things
 * never happened.
 */
#include "hostprogram/session/Summary.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>

#include "standin/World.h"

namespace floorlock::hostprogram {

namespace {

std::string fixedTwo(double value) {
    std::ostringstream text;
    // Keeps the global locale out: 1234.5 reads 1234.50 everywhere, never 1,234.50.
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(2) << value;
    return text.str();
}

// A float in its shortest exact form with at least one decimal: 0.5, -2.0, 1.5.
std::string withDecimal(float value) {
    std::string text = standin::formatFloat(value);
    // "-2" becomes "-2.0", while "0.5", a form with an exponent, nan and infinity stay as they
    // are.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

}  // namespace

void SessionStatistics::add(const FrameSample& frame) {
    Summary& s = summary_;
    ++s.frames;
    // Set, not added: the sample's time is already the session clock's running total.
    s.seconds = frame.time;
    const bool acted = frame.actedFrames != 0;
    s.actedSeconds += acted ? frame.seconds : 0.0;
    s.pushedFrames += frame.pushedFrames;
    s.forcelessPushFrames += frame.forcelessPushFrames;
    if (!frame.hasCar) {
        return;
    }
    s.hadCar = true;
    // Kept apart from highestWhileActing, so that printing can tell "never acted with a car" from
    // "acted, but no height was a number".
    s.hadCarWhileActing = s.hadCarWhileActing || acted;
    // Stands before the check for a finite height, so aboveThreshold judges the heights that are
    // no number as well.
    if (aboveThreshold(frame.height, frame.threshold)) {
        (acted ? s.aboveWhileActing : s.aboveWhileNotActing) += frame.seconds;
    }
    if (!std::isfinite(frame.height)) {
        // value_or keeps the first frame once it is set, while the last one moves along with each
        // such frame.
        s.firstNotANumber = s.firstNotANumber.value_or(s.frames);
        s.lastNotANumber = s.frames;
        return;
    }
    // The first height starts the maximum, rather than 0, so a session spent wholly below 0 still
    // reports its true highest.
    s.highest = std::max(s.highest.value_or(frame.height), frame.height);
    if (acted) {
        s.highestWhileActing = std::max(s.highestWhileActing.value_or(frame.height), frame.height);
    }
}

namespace {

std::string framesText(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

}  // namespace

void printSummary(const Summary& summary, std::ostream& stream) {
    // Written in the classic locale whatever the stream's, so that a summary reads the same
    // everywhere: no grouping of digits, a point before the decimals.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << "Session: " << framesText(summary.frames) << ", " << fixedTwo(summary.seconds) << " s\n";
    out << "Floorlock acted (loaded, on and in free play) for " << fixedTwo(summary.actedSeconds)
        << " s and pushed the car down in " << framesText(summary.pushedFrames);
    if (summary.forcelessPushFrames != 0) {
        out << " (" << summary.forcelessPushFrames << " of them with a force of 0, which moves "
            << "nothing)";
    }
    out << '\n';
    out << "Above the height threshold: " << fixedTwo(summary.aboveWhileActing)
        << " s while Floorlock acted, " << fixedTwo(summary.aboveWhileNotActing)
        << " s while it did not\n";
    // Three answers: the height if there is one, a note that no height was a number if there was a
    // car, else the text in `none`.
    const auto height = [](const std::optional<float>& value, bool any, const char* none) {
        if (value) {
            return fixedTwo(*value);
        }
        return std::string(any ? "no height that was a number" : none);
    };
    out << "Highest height: " << height(summary.highest, summary.hadCar, "no car")
        << " (while Floorlock acted: "
        << height(summary.highestWhileActing, summary.hadCarWhileActing,
                  "it never acted with a car")
        << ")\n";
    if (summary.firstNotANumber) {
        out << "The car's height was no number (nan or infinite) ";
        // With 5 as the first and 9 as the last such frame, a session of 9 frames prints "from
        // frame 5 on" and one of 12 prints "in frames 5 to 9".
        if (*summary.lastNotANumber == summary.frames) {
            out << "from frame " << *summary.firstNotANumber << " on\n";
        } else {
            out << "in frames " << *summary.firstNotANumber << " to " << *summary.lastNotANumber
                << '\n';
        }
    }
    if (summary.stickyForce) {
        out << "Sticky force at the end: (" << withDecimal(summary.stickyForce->Ground) << ", "
            << withDecimal(summary.stickyForce->Wall) << ")\n";
    } else {
        out << "Sticky force at the end: no car\n";
    }
    // Written as one finished string, so the caller's stream keeps its own locale and number
    // format.
    stream << out.str();
}

}  // namespace floorlock::hostprogram
