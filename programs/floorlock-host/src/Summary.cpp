/*
 * Folds a session's frames one at a time into a running summary, then prints that summary as text.
 * Frames must be added in order, since the last one's time becomes the session length and the
 * frame count serves as the frame number.
 */
#include "hostprogram/Summary.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>

#include "standin/World.h"

namespace floorlock::host {

namespace {

std::string fixedTwo(double value) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(2) << value;
    return text.str();
}

// A float in its shortest exact form with at least one decimal: 0.5, -2.0, 1.5.
std::string withDecimal(float value) {
    // A whole number such as 2 gains ".0"; "1e+20" already shows its form, and nan or inf must
    // stay bare.
    std::string text = standin::formatFloat(value);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

}  // namespace

void SessionStatistics::add(const FrameRecord& frame, bool pluginOn) {
    Summary& s = summary_;
    ++s.frames;
    s.seconds = frame.time;
    if (!frame.hasCar) {
        return;
    }
    // Set before the height is judged, so printing can tell "no car" from a car whose height was
    // never finite.
    s.hadCar = true;
    s.hadCarWhileOn = s.hadCarWhileOn || pluginOn;
    if (aboveThreshold(frame.height, frame.threshold)) {
        (pluginOn ? s.aboveWhileOn : s.aboveWhileOff) += frame.seconds;
    }
    if (!std::isfinite(frame.height)) {
        // Keeps the first such frame, numbered from 1, while the last moves on with each one.
        s.firstNotANumber = s.firstNotANumber.value_or(s.frames);
        s.lastNotANumber = s.frames;
        // Leaving here keeps nan and infinity out of both maxima.
        return;
    }
    // An empty maximum starts from this height, not 0, so a session entirely below zero reports
    // correctly.
    s.highest = std::max(s.highest.value_or(frame.height), frame.height);
    if (pluginOn) {
        s.highestWhileOn = std::max(s.highestWhileOn.value_or(frame.height), frame.height);
    }
}

void printSummary(const Summary& summary, std::ostream& out) {
    out << "Session: " << summary.frames << (summary.frames == 1 ? " frame, " : " frames, ")
        << fixedTwo(summary.seconds) << " s\n";
    out << "Above the height threshold: " << fixedTwo(summary.aboveWhileOn)
        << " s with Floorlock on, " << fixedTwo(summary.aboveWhileOff) << " s with it off\n";
    const auto height = [](const std::optional<float>& value, bool any, const char* none) {
        if (value) {
            return fixedTwo(*value);
        }
        return std::string(any ? "no height that was a number" : none);
    };
    out << "Highest height: " << height(summary.highest, summary.hadCar, "no car") << " (while on: "
        << height(summary.highestWhileOn, summary.hadCarWhileOn, "never on with a car") << ")\n";
    if (summary.firstNotANumber) {
        out << "The car's height was no number (nan or infinite) ";
        // Last equal to the frame count means the session ended without a finite height.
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
}

}  // namespace floorlock::host
