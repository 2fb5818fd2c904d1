/*
 * Draws a session's car heights as one SVG text, from the frame records and marks the plot points
 * to. The vertical scale comes from fittedTop and the horizontal one from the last frame's time.
 * Mark labels are placed before anything is written, because the number of label rows decides
 * where the plot area starts and how tall the picture is. The parts are then written in painting
 * order, each over the ones before: spans, grid, ground, height, threshold, marks, canvas frame
 * and legend. The lambdas x and y turn seconds and heights into picture coordinates.
 */
#include "hostprogram/HeightPlot.h"

#include <algorithm>
#include <cmath>

#include "hostprogram/Axis.h"
#include "hostprogram/MarkLabels.h"
#include "hostprogram/Svg.h"

namespace floorlock::host {

namespace {

constexpr double kWidth = 1100.0;
constexpr double kLeft = 80.0;
constexpr double kRight = 30.0;
constexpr double kRowsTop = 62.0;  // the first row of mark labels
constexpr double kRowHeight = 14.0;
// Fixed, so further label rows or notes make the picture taller and do not squeeze the plot.
constexpr double kInnerHeight = 360.0;
// Used for the drawn font size and for the width estimate below, 11 * 0.61 = 6.71 a character, so
// the room placeLabels reserves follows the text.
constexpr double kMarkFontSize = 11.0;
// DejaVu Sans Mono and its kin: 0.6 em a character, a little more for safety.
constexpr double kMarkCharWidth = kMarkFontSize * 0.61;

constexpr const char* kHeightColour = "#1f5fbf";
constexpr const char* kThresholdColour = "#d62728";
constexpr const char* kEnforcingColour = "#2e9e44";
constexpr const char* kPushColour = "#e4572e";
constexpr const char* kGroundColour = "#8c6d46";
constexpr const char* kMarkColour = "#7a4fa0";
constexpr const char* kCanvasColour = "#e08a00";

// Keeps NaN and infinities out of the maxima and the coordinates, where a single one would spoil
// the scale or a whole line of points.
double finiteOr(float value, double fallback) {
    return std::isfinite(value) ? static_cast<double>(value) : fallback;
}

// The top of the height axis: what matters is where the car was while Floorlock enforced and
// where the threshold stood; the car's free flights may go far higher.
double fittedTop(const std::vector<FrameRecord>& frames, double& highest) {
    // Starts at 100 so that an empty session or a zero threshold still gives a scale y can divide
    // by. With a threshold of 200 and an enforced height of 400 the result is max(100, 300, 440) =
    // 440; an unenforced flight to 2000 in the same session raises only highest.
    double fitted = 100.0;
    highest = 0.0;
    bool anyEnforcing = false;
    for (const FrameRecord& frame : frames) {
        fitted = std::max(fitted, finiteOr(frame.threshold, 0.0) * 1.5);
        anyEnforcing = anyEnforcing || frame.enforcing;
        if (frame.hasCar) {
            // Taken from every frame with a car, enforced or not, since the caller compares it
            // with the axis top to tell whether flights are cut.
            highest = std::max(highest, finiteOr(frame.height, 0.0));
            if (frame.enforcing) {
                fitted = std::max(fitted, finiteOr(frame.height, 0.0) * 1.1);
            }
        }
    }
    // Without an enforcing span the whole flight is the picture.
    return anyEnforcing ? fitted : std::max(fitted, highest * 1.1);
}

}  // namespace

std::string heightPlotSvg(const HeightPlot& plot) {
    // Both history and marks must point to live data for the whole call, and the records must be
    // in time order, as the last one gives the duration.
    const std::vector<FrameRecord>& frames = plot.history->records();
    // x divides by this, so an empty session counts as one second and one that ends at time zero
    // as a thousandth.
    const double duration = frames.empty() ? 1.0 : std::max(frames.back().time, 1e-3);
    double highest = 0.0;
    // fittedTop fills highest as well, so this must run before the note about cut flights is
    // decided.
    const Axis heights(fittedTop(frames, highest));
    const Axis times(duration);
    const double top = heights.top();

    const double innerWidth = kWidth - kLeft - kRight;
    // The inner width is 1100 - 80 - 30 = 990, so second 5 of a 20 second session lies at 80 +
    // 0.25 * 990 = 327.5.
    const auto x = [&](double time) { return kLeft + time / duration * innerWidth; };

    std::vector<MarkLabel> marks;
    for (const SessionMark& mark : *plot.marks) {
        marks.push_back(MarkLabel{x(mark.time), mark.text});
    }
    const LabelLayout labels = placeLabels(marks, 4.0, kWidth - 4.0, kMarkCharWidth);
    // Two rows of labels put the plot's top at 62 + 2 * 14 + 8 = 98 and its bottom at 458. What
    // lies under the plot is measured from that bottom.
    const double plotTop = kRowsTop + static_cast<double>(labels.rows) * kRowHeight + 8.0;
    const double plotBottom = plotTop + kInnerHeight;
    const auto y = [&](double height) {
        // Heights above the axis top run along it, and those below zero lie on the ground line.
        // Clamping does not mend a NaN, so callers pass finite values.
        const double clamped = std::clamp(height, 0.0, top);
        return plotBottom - clamped / top * kInnerHeight;
    };

    // Notes under the time axis, one a line.
    std::vector<std::string> notes;
    if (highest > top) {
        notes.push_back("Flights above " + heights.label(top) + " uu are cut at the top (highest " +
                        heights.label(highest) + ").");
    }
    if (plot.unmarkedChanges != 0) {
        notes.push_back("And " + std::to_string(plot.unmarkedChanges) + " later marks, not shown.");
    }
    const double notesTop = plotBottom + 70.0;
    // Each note adds 16, the same step the notes are written with further down; the two have to
    // change together.
    const double pictureHeight = notesTop + static_cast<double>(notes.size()) * 16.0 + 8.0;

    // The header states the picture's height, which is why labels and notes are settled before
    // writing begins.
    SvgWriter svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\""
        << pictureHeight << "\" viewBox=\"0 0 " << kWidth << ' ' << pictureHeight
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<title>Car height over the session</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
        << "<text x=\"" << kLeft << "\" y=\"24\" font-size=\"15\">Car height (uu) over time (s)"
        << "</text>\n";

    // The spans where Floorlock enforced, and under the axis the frames where it pushed.
    const auto spans = [&](const char* id, auto inSpan, double spanTop, double spanHeight,
                           const char* colour, const char* opacity) {
        svg << "<g id=\"" << id << "\" fill=\"" << colour << "\" fill-opacity=\"" << opacity
            << "\">\n";
        // A negative start means that no span is open. Neighbouring frames for which inSpan holds
        // are joined into one rectangle.
        double start = -1.0;
        double end = 0.0;
        const auto close = [&] {
            // At least 1 wide, so that a short frame in a long session still shows: 0.01 s of 600
            // s would be only 0.0165 wide.
            svg << "<rect x=\"" << x(start) << "\" y=\"" << spanTop << "\" width=\""
                << std::max(x(end) - x(start), 1.0) << "\" height=\"" << spanHeight << "\"/>\n";
            start = -1.0;
        };
        for (const FrameRecord& frame : frames) {
            if (inSpan(frame) && start < 0.0) {
                // The span begins where its first frame began: frames at 1.00 and 1.01 s, each
                // 0.01 s long, give a rectangle from 0.99 to 1.01 s.
                start = frame.time - frame.seconds;
            }
            if (!inSpan(frame) && start >= 0.0) {
                close();
            }
            // Moved on only after the closing test, so a span ends at the last frame inside it and
            // not at the first one outside.
            end = frame.time;
        }
        // A span that lasts to the final frame has no later frame to close it.
        if (start >= 0.0) {
            close();
        }
        svg << "</g>\n";
    };
    spans(
        "enforcing-spans", [](const FrameRecord& f) { return f.enforcing; }, plotTop, kInnerHeight,
        kEnforcingColour, "0.15");
    // A strip 10 high, starting 6 below the ground line; the word "pushed" is written to the left
    // of it later.
    spans(
        "pushes", [](const FrameRecord& f) { return f.pushed; }, plotBottom + 6.0, 10.0,
        kPushColour, "0.9");

    // Grid, axes and their labels.
    svg << "<g id=\"axes\" stroke=\"#888888\" stroke-width=\"1\">\n";
    for (std::size_t index = 0; index < heights.ticks(); ++index) {
        svg << "<line x1=\"" << kLeft << "\" y1=\"" << y(heights.tick(index)) << "\" x2=\""
            << kLeft + innerWidth << "\" y2=\"" << y(heights.tick(index))
            << "\" stroke-opacity=\"0.3\"/>\n";
    }
    svg << "<line x1=\"" << kLeft << "\" y1=\"" << plotTop << "\" x2=\"" << kLeft << "\" y2=\""
        << plotBottom << "\"/>\n</g>\n<g id=\"labels\" fill=\"#333333\">\n";
    for (std::size_t index = 0; index < heights.ticks(); ++index) {
        // The extra 4 lowers the baseline, so that the figures sit about centred on their grid
        // line.
        svg << "<text x=\"" << kLeft - 8.0 << "\" y=\"" << y(heights.tick(index)) + 4.0
            << "\" text-anchor=\"end\">" << heights.label(heights.tick(index)) << "</text>\n";
    }
    // The time axis ends with the session, and its ticks with it.
    for (std::size_t index = 0; index < times.ticks() && times.tick(index) <= duration * (1 + 1e-9);
         ++index) {
        svg << "<text x=\"" << x(times.tick(index)) << "\" y=\"" << plotBottom + 34.0
            << "\" text-anchor=\"middle\">" << times.label(times.tick(index)) << "</text>\n";
    }
    svg << "<text x=\"" << kLeft - 8.0 << "\" y=\"" << plotBottom + 15.0
        << "\" text-anchor=\"end\" font-size=\"11\" fill=\"" << kPushColour << "\">pushed</text>\n";
    for (std::size_t index = 0; index < notes.size(); ++index) {
        svg << "<text x=\"" << kLeft << "\" y=\"" << notesTop + static_cast<double>(index) * 16.0
            << "\">" << escapeXml(notes[index]) << "</text>\n";
    }
    svg << "</g>\n";

    // The ground the car stands on, as the time axis.
    svg << "<line id=\"ground\" x1=\"" << kLeft << "\" y1=\"" << plotBottom << "\" x2=\""
        << kLeft + innerWidth << "\" y2=\"" << plotBottom << "\" stroke=\"" << kGroundColour
        << "\" stroke-width=\"3\"/>\n";

    // The car's height, broken where there was no car, where its height was no number and
    // where it was put somewhere.
    svg << "<g id=\"height\" fill=\"none\" stroke=\"" << kHeightColour
        << "\" stroke-width=\"2\">\n";
    // True while a polyline's points attribute is still unfinished. It has to be closed before
    // anything else is written, or the SVG is malformed.
    bool open = false;
    for (const FrameRecord& frame : frames) {
        const bool drawn = frame.hasCar && std::isfinite(frame.height);
        // A moved frame ends the line before it and then starts a new one with its own point, so
        // no stroke joins the two places: heights 10, 20 and then a moved 500 give one line from
        // 10 to 20 and another starting at 500. A frame that is not drawn only ends the line.
        if (!drawn || (open && frame.moved)) {
            if (open) {
                svg << "\"/>\n";
                open = false;
            }
            if (!drawn) {
                continue;
            }
        }
        if (!open) {
            svg << "<polyline points=\"";
            open = true;
        }
        svg << x(frame.time) << ',' << y(frame.height) << ' ';
    }
    if (open) {
        svg << "\"/>\n";
    }
    svg << "</g>\n";

    // The threshold as the setting stood in each frame, over the height, on a white halo so
    // that a dense band of heights never hides it.
    std::string thresholdPoints;
    {
        // Built once and written twice, the wide halo first and the dashed line over it, so both
        // follow the same points. A threshold that is no finite number is drawn at zero and does
        // not break the line.
        SvgWriter points;
        for (const FrameRecord& frame : frames) {
            points << x(frame.time) << ',' << y(finiteOr(frame.threshold, 0.0)) << ' ';
        }
        thresholdPoints = points.str();
    }
    svg << "<g id=\"threshold\" fill=\"none\">\n"
        << "<polyline stroke=\"#ffffff\" stroke-opacity=\"0.85\" stroke-width=\"6\" points=\""
        << thresholdPoints << "\"/>\n"
        << "<polyline stroke=\"" << kThresholdColour
        << "\" stroke-width=\"2\" stroke-dasharray=\"8 5\" points=\"" << thresholdPoints
        << "\"/>\n</g>\n";

    // Every mark: its line from its label's row down to the ground, and its label.
    svg << "<g id=\"marks\" font-size=\"" << kMarkFontSize << "\" font-family=\"monospace\" fill=\""
        << kMarkColour << "\">\n";
    // The label's text is escaped on writing, because a < or & in a mark would break the XML.
    for (const PlacedLabel& label : labels.labels) {
        // Row 0 has its baseline at 62 + 14 - 3 = 73 and row 1 at 87. The mark's line starts 9
        // above that, near the top of the letters.
        const double baseline =
            kRowsTop + static_cast<double>(label.row) * kRowHeight + kRowHeight - 3.0;
        svg << "<line x1=\"" << label.lineX << "\" y1=\"" << baseline - 9.0 << "\" x2=\""
            << label.lineX << "\" y2=\"" << plotBottom << "\" stroke=\"" << kMarkColour
            << "\" stroke-opacity=\"0.6\" stroke-dasharray=\"2 3\"/>\n"
            << "<text x=\"" << label.x << "\" y=\"" << baseline << "\">" << escapeXml(label.text)
            << "</text>\n";
    }
    svg << "</g>\n";

    if (plot.canvasTime) {
        const double at = x(*plot.canvasTime);
        // The line stays at the exact time, while its centred label is held between 125 and 1025
        // so that it keeps clear of the plot's sides near either end of the session.
        const double labelX = std::clamp(at, kLeft + 45.0, kWidth - kRight - 45.0);
        svg << "<g id=\"canvas-frame\" fill=\"" << kCanvasColour << "\">\n"
            << "<line x1=\"" << at << "\" y1=\"" << plotTop << "\" x2=\"" << at << "\" y2=\""
            << plotBottom << "\" stroke=\"" << kCanvasColour << "\" stroke-width=\"2\"/>\n"
            << "<text x=\"" << labelX << "\" y=\"" << plotBottom + 52.0
            << "\" text-anchor=\"middle\">canvas picture</text>\n</g>\n";
    }

    // The legend, on one line under the title.
    svg << "<g id=\"legend\" font-size=\"12\" fill=\"#333333\">\n"
        << "<line x1=\"" << kLeft << "\" y1=\"42\" x2=\"" << kLeft + 25.0
        << "\" y2=\"42\" stroke=\"" << kHeightColour << "\" stroke-width=\"2\"/>\n"
        << "<text x=\"" << kLeft + 30.0 << "\" y=\"46\">car height</text>\n"
        << "<line x1=\"" << kLeft + 105.0 << "\" y1=\"42\" x2=\"" << kLeft + 130.0
        << "\" y2=\"42\" stroke=\"" << kThresholdColour
        << "\" stroke-width=\"2\" stroke-dasharray=\"8 5\"/>\n"
        << "<text x=\"" << kLeft + 135.0 << "\" y=\"46\">height threshold</text>\n"
        << "<rect x=\"" << kLeft + 240.0 << "\" y=\"35\" width=\"25\" height=\"14\" fill=\""
        << kEnforcingColour << "\" fill-opacity=\"0.15\"/>\n"
        << "<text x=\"" << kLeft + 270.0 << "\" y=\"46\">Floorlock enforcing</text>\n"
        << "<rect x=\"" << kLeft + 390.0 << "\" y=\"37\" width=\"25\" height=\"10\" fill=\""
        << kPushColour << "\" fill-opacity=\"0.9\"/>\n"
        << "<text x=\"" << kLeft + 420.0 << "\" y=\"46\">Floorlock pushed down</text>\n"
        << "<line x1=\"" << kLeft + 560.0 << "\" y1=\"42\" x2=\"" << kLeft + 585.0
        << "\" y2=\"42\" stroke=\"" << kGroundColour << "\" stroke-width=\"3\"/>\n"
        << "<text x=\"" << kLeft + 590.0 << "\" y=\"46\">ground</text>\n"
        << "<line x1=\"" << kLeft + 650.0 << "\" y1=\"36\" x2=\"" << kLeft + 650.0
        << "\" y2=\"48\" stroke=\"" << kMarkColour << "\" stroke-dasharray=\"2 3\"/>\n"
        << "<text x=\"" << kLeft + 656.0 << "\" y=\"46\" fill=\"" << kMarkColour
        << "\">what the script did</text>\n";
    // Shown only together with the line it explains. The legend's offsets are fixed by hand, so a
    // longer text in one entry means moving those after it.
    if (plot.canvasTime) {
        svg << "<line x1=\"" << kLeft + 790.0 << "\" y1=\"36\" x2=\"" << kLeft + 790.0
            << "\" y2=\"48\" stroke=\"" << kCanvasColour << "\" stroke-width=\"2\"/>\n"
            << "<text x=\"" << kLeft + 796.0 << "\" y=\"46\" fill=\"" << kCanvasColour
            << "\">canvas picture</text>\n";
    }
    svg << "</g>\n</svg>\n";
    return svg.str();
}

}  // namespace floorlock::host
