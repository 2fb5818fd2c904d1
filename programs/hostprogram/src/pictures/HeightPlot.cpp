#include "hostprogram/pictures/HeightPlot.h"

#include <algorithm>
#include <cmath>

#include "hostprogram/pictures/Axis.h"
#include "hostprogram/pictures/MarkLabels.h"
#include "hostprogram/pictures/Svg.h"

namespace floorlock::hostprogram {

namespace {

constexpr double kWidth = 1100.0;
constexpr double kLeft = 80.0;
constexpr double kRight = 30.0;
constexpr double kRowsTop = 62.0;  // the first row of mark labels under a legend of one line
constexpr double kRowHeight = 14.0;
constexpr double kInnerHeight = 360.0;
constexpr double kMarkFontSize = 11.0;
// DejaVu Sans Mono and its kin: 0.6 em a character, a little more for safety.
constexpr double kMarkCharWidth = kMarkFontSize * 0.61;

constexpr const char* kHeightColour = "#1f5fbf";
constexpr const char* kThresholdColour = "#d62728";
constexpr const char* kActedColour = "#2e9e44";
constexpr const char* kPushColour = "#e4572e";
constexpr const char* kGroundColour = "#8c6d46";
constexpr const char* kMarkColour = "#7a4fa0";
constexpr const char* kCanvasColour = "#e08a00";

double finiteOr(float value, double fallback) {
    return std::isfinite(value) ? static_cast<double>(value) : fallback;
}

// The top of the height axis: what matters is where the car was while Floorlock acted and where
// the threshold stood; the car's free flights may go far higher.
double fittedTop(const std::vector<FrameSample>& frames, double& highest) {
    double fitted = 100.0;
    highest = 0.0;
    bool anyActed = false;
    for (const FrameSample& frame : frames) {
        fitted = std::max(fitted, finiteOr(frame.threshold, 0.0) * 1.5);
        anyActed = anyActed || frame.actedFrames != 0;
        if (frame.hasCar) {
            highest = std::max(highest, finiteOr(frame.height, 0.0));
            if (frame.actedFrames != 0) {
                fitted = std::max(fitted, finiteOr(frame.height, 0.0) * 1.1);
            }
        }
    }
    // Without a span where Floorlock acted the whole flight is the picture.
    return anyActed ? fitted : std::max(fitted, highest * 1.1);
}

// What the legend shows of one thing the plot draws.
struct LegendEntry {
    enum Kind { Line, DashedLine, ThickLine, Shade, Hatch, Strip, HollowStrip, Mark, Bar };
    Kind kind;
    const char* colour;
    std::string text;
};

struct Legend {
    std::string svg;
    double height = 0.0;  // below the first line of the legend
};

// An entry's symbol, 25 wide from `at`, around the line's middle.
void drawLegendSymbol(SvgWriter& svg, const LegendEntry& entry, double at, double middle) {
    switch (entry.kind) {
        case LegendEntry::Line:
        case LegendEntry::DashedLine:
        case LegendEntry::ThickLine:
            svg << "<line x1=\"" << at << "\" y1=\"" << middle << "\" x2=\"" << at + 25.0
                << "\" y2=\"" << middle << "\" stroke=\"" << entry.colour << "\" stroke-width=\""
                << (entry.kind == LegendEntry::ThickLine ? 3 : 2) << '"'
                << (entry.kind == LegendEntry::DashedLine ? " stroke-dasharray=\"8 5\"" : "")
                << "/>\n";
            break;
        case LegendEntry::Shade:
            svg << "<rect x=\"" << at << "\" y=\"" << middle - 7.0
                << "\" width=\"25\" height=\"14\" fill=\"" << entry.colour
                << "\" fill-opacity=\"0.15\"/>\n";
            break;
        case LegendEntry::Hatch:
            svg << "<rect x=\"" << at << "\" y=\"" << middle - 7.0
                << "\" width=\"25\" height=\"14\" fill=\"url(#part-of-the-time)\"/>\n";
            break;
        case LegendEntry::Strip:
            svg << "<rect x=\"" << at << "\" y=\"" << middle - 5.0
                << "\" width=\"25\" height=\"10\" fill=\"" << entry.colour
                << "\" fill-opacity=\"0.9\"/>\n";
            break;
        case LegendEntry::HollowStrip:
            svg << "<rect x=\"" << at << "\" y=\"" << middle - 4.5
                << "\" width=\"25\" height=\"9\" fill=\"none\" stroke=\"" << entry.colour
                << "\"/>\n";
            break;
        case LegendEntry::Mark:
        case LegendEntry::Bar:
            svg << "<line x1=\"" << at + 12.0 << "\" y1=\"" << middle - 6.0 << "\" x2=\""
                << at + 12.0 << "\" y2=\"" << middle + 6.0 << "\" stroke=\"" << entry.colour << '"'
                << (entry.kind == LegendEntry::Mark ? " stroke-dasharray=\"2 3\""
                                                    : " stroke-width=\"2\"")
                << "/>\n";
            break;
    }
}

// The legend's entries one after the other under the title, on as many lines as they need.
Legend legendOf(const std::vector<LegendEntry>& entries) {
    constexpr double kLegendCharWidth = 6.8;
    constexpr double kLineHeight = 18.0;
    SvgWriter svg;
    svg << "<g id=\"legend\" font-size=\"12\" fill=\"#333333\">\n";
    double at = kLeft;
    double line = 0.0;
    for (const LegendEntry& entry : entries) {
        const double width = 30.0 + static_cast<double>(entry.text.size()) * kLegendCharWidth;
        if (at + width > kWidth - kRight && at > kLeft) {
            at = kLeft;
            line += kLineHeight;
        }
        const double middle = 42.0 + line;
        drawLegendSymbol(svg, entry, at, middle);
        svg << "<text x=\"" << at + 30.0 << "\" y=\"" << middle + 4.0 << '"';
        if (entry.kind == LegendEntry::Mark || entry.kind == LegendEntry::Bar) {
            svg << " fill=\"" << entry.colour << '"';
        }
        svg << '>' << escapeXml(entry.text) << "</text>\n";
        at += width + 15.0;
    }
    svg << "</g>\n";
    return {svg.str(), line};
}

// Where the plot's things go: time across, height up, in the plot's box.
struct PlotPlace {
    const std::vector<FrameSample>* frames = nullptr;
    double duration = 1.0;
    double top = 100.0;  // the highest height shown
    double plotTop = 0.0;
    double plotBottom = 0.0;
    double innerWidth = kWidth - kLeft - kRight;

    double x(double time) const { return kLeft + time / duration * innerWidth; }
    double y(double height) const {
        const double clamped = std::clamp(height, 0.0, top);
        return plotBottom - clamped / top * kInnerHeight;
    }
};

std::vector<LegendEntry> legendEntries(const HeightPlot& plot) {
    bool actedInPart = false;
    bool forcelessPushes = false;
    for (const FrameSample& frame : plot.history->samples()) {
        actedInPart = actedInPart || frame.actedInPart();
        forcelessPushes = forcelessPushes || frame.forcelessPushFrames != 0;
    }
    std::vector<LegendEntry> entries = {
        {LegendEntry::Line, kHeightColour, "car height"},
        {LegendEntry::DashedLine, kThresholdColour, "height threshold"},
        {LegendEntry::Shade, kActedColour, "Floorlock acted"},
    };
    if (actedInPart) {
        entries.push_back(
            {LegendEntry::Hatch, kActedColour, "Floorlock acted part of the time (frames merged)"});
    }
    entries.push_back({LegendEntry::Strip, kPushColour, "Floorlock pushed down"});
    if (forcelessPushes) {
        entries.push_back(
            {LegendEntry::HollowStrip, kPushColour, "pushed with a force of 0, moving nothing"});
    }
    entries.push_back({LegendEntry::ThickLine, kGroundColour, "ground"});
    entries.push_back({LegendEntry::Mark, kMarkColour, "what the script did"});
    if (plot.canvasTime) {
        entries.push_back({LegendEntry::Bar, kCanvasColour, "canvas picture"});
    }
    return entries;
}

// One run of rectangles, each over the frames `inSpan` holds for, one after the other.
template <class InSpan>
void drawSpans(SvgWriter& svg, const PlotPlace& place, const char* id, InSpan inSpan,
               double spanTop, double spanHeight, const std::string& paint) {
    svg << "<g id=\"" << id << "\" " << paint << ">\n";
    double start = -1.0;
    double end = 0.0;
    const auto close = [&] {
        svg << "<rect x=\"" << place.x(start) << "\" y=\"" << spanTop << "\" width=\""
            << std::max(place.x(end) - place.x(start), 1.0) << "\" height=\"" << spanHeight
            << "\"/>\n";
        start = -1.0;
    };
    for (const FrameSample& frame : *place.frames) {
        if (inSpan(frame) && start < 0.0) {
            start = frame.time - frame.seconds;
        }
        if (!inSpan(frame) && start >= 0.0) {
            close();
        }
        end = frame.time;
    }
    if (start >= 0.0) {
        close();
    }
    svg << "</g>\n";
}

// The spans where Floorlock acted, and under the axis the frames where it pushed. Once the
// history is thinned a sample stands for several frames: one in which it acted only part of
// the time is hatched, not shaded, and a push of force 0 is drawn hollow, so that no thinning
// makes it look as if Floorlock acted, or pushed, where it did not.
void drawActing(SvgWriter& svg, const PlotPlace& place) {
    svg << "<defs><pattern id=\"part-of-the-time\" width=\"6\" height=\"6\" "
        << "patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\">"
        << "<rect width=\"2\" height=\"6\" fill=\"" << kActedColour
        << "\" fill-opacity=\"0.35\"/></pattern></defs>\n";
    drawSpans(
        svg, place, "acted-spans", [](const FrameSample& f) { return f.actedThroughout(); },
        place.plotTop, kInnerHeight,
        std::string("fill=\"") + kActedColour + "\" fill-opacity=\"0.15\"");
    drawSpans(
        svg, place, "acted-in-part", [](const FrameSample& f) { return f.actedInPart(); },
        place.plotTop, kInnerHeight, "fill=\"url(#part-of-the-time)\"");
    drawSpans(
        svg, place, "pushes",
        [](const FrameSample& f) { return f.pushedFrames > f.forcelessPushFrames; },
        place.plotBottom + 6.0, 10.0,
        std::string("fill=\"") + kPushColour + "\" fill-opacity=\"0.9\"");
    drawSpans(
        svg, place, "forceless-pushes",
        [](const FrameSample& f) { return f.forcelessPushFrames != 0; }, place.plotBottom + 6.5,
        9.0, std::string("fill=\"none\" stroke=\"") + kPushColour + "\" stroke-width=\"1\"");
}

// Grid, axes and their labels, and the notes under the time axis, one a line.
void drawAxes(SvgWriter& svg, const PlotPlace& place, const Axis& heights, const Axis& times,
              const std::vector<std::string>& notes, double notesTop) {
    svg << "<g id=\"axes\" stroke=\"#888888\" stroke-width=\"1\">\n";
    for (std::size_t index = 0; index < heights.ticks(); ++index) {
        svg << "<line x1=\"" << kLeft << "\" y1=\"" << place.y(heights.tick(index)) << "\" x2=\""
            << kLeft + place.innerWidth << "\" y2=\"" << place.y(heights.tick(index))
            << "\" stroke-opacity=\"0.3\"/>\n";
    }
    svg << "<line x1=\"" << kLeft << "\" y1=\"" << place.plotTop << "\" x2=\"" << kLeft
        << "\" y2=\"" << place.plotBottom << "\"/>\n</g>\n<g id=\"labels\" fill=\"#333333\">\n";
    for (std::size_t index = 0; index < heights.ticks(); ++index) {
        svg << "<text x=\"" << kLeft - 8.0 << "\" y=\"" << place.y(heights.tick(index)) + 4.0
            << "\" text-anchor=\"end\">" << heights.label(heights.tick(index)) << "</text>\n";
    }
    // The time axis ends with the session, and its ticks with it.
    for (std::size_t index = 0;
         index < times.ticks() && times.tick(index) <= place.duration * (1 + 1e-9); ++index) {
        svg << "<text x=\"" << place.x(times.tick(index)) << "\" y=\"" << place.plotBottom + 34.0
            << "\" text-anchor=\"middle\">" << times.label(times.tick(index)) << "</text>\n";
    }
    svg << "<text x=\"" << kLeft - 8.0 << "\" y=\"" << place.plotBottom + 15.0
        << "\" text-anchor=\"end\" font-size=\"11\" fill=\"" << kPushColour << "\">pushed</text>\n";
    for (std::size_t index = 0; index < notes.size(); ++index) {
        svg << "<text x=\"" << kLeft << "\" y=\"" << notesTop + static_cast<double>(index) * 16.0
            << "\">" << escapeXml(notes[index]) << "</text>\n";
    }
    svg << "</g>\n";
    // The ground the car stands on, as the time axis.
    svg << "<line id=\"ground\" x1=\"" << kLeft << "\" y1=\"" << place.plotBottom << "\" x2=\""
        << kLeft + place.innerWidth << "\" y2=\"" << place.plotBottom << "\" stroke=\""
        << kGroundColour << "\" stroke-width=\"3\"/>\n";
}

// The car's height, broken where there was no car, where its height was no number and where it
// was put somewhere. Where a sample stands for several frames, the car went from its lowest to
// its highest in them: drawn as a stroke from one to the other, so that no dip or peak is lost.
void drawHeight(SvgWriter& svg, const PlotPlace& place) {
    svg << "<g id=\"height\" fill=\"none\" stroke=\"" << kHeightColour
        << "\" stroke-width=\"2\">\n";
    bool open = false;
    for (const FrameSample& frame : *place.frames) {
        const bool drawn = frame.hasCar && std::isfinite(frame.height);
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
        svg << place.x(frame.time) << ',' << place.y(frame.height) << ' ';
    }
    if (open) {
        svg << "\"/>\n";
    }
    svg << "</g>\n";
    svg << "<g id=\"height-range\" stroke=\"" << kHeightColour << "\" stroke-width=\"1\">\n";
    for (const FrameSample& frame : *place.frames) {
        if (frame.hasCar && frame.frames > 1 && std::isfinite(frame.height) &&
            std::isfinite(frame.lowest) && place.y(frame.lowest) - place.y(frame.height) >= 1.0) {
            svg << "<line x1=\"" << place.x(frame.time) << "\" y1=\"" << place.y(frame.lowest)
                << "\" x2=\"" << place.x(frame.time) << "\" y2=\"" << place.y(frame.height)
                << "\"/>\n";
        }
    }
    svg << "</g>\n";
}

// The threshold as the setting stood in each frame, over the height, on a white halo so that
// a dense band of heights never hides it.
void drawThreshold(SvgWriter& svg, const PlotPlace& place) {
    SvgWriter points;
    for (const FrameSample& frame : *place.frames) {
        points << place.x(frame.time) << ',' << place.y(finiteOr(frame.threshold, 0.0)) << ' ';
    }
    const std::string thresholdPoints = points.str();
    svg << "<g id=\"threshold\" fill=\"none\">\n"
        << "<polyline stroke=\"#ffffff\" stroke-opacity=\"0.85\" stroke-width=\"6\" points=\""
        << thresholdPoints << "\"/>\n"
        << "<polyline stroke=\"" << kThresholdColour
        << "\" stroke-width=\"2\" stroke-dasharray=\"8 5\" points=\"" << thresholdPoints
        << "\"/>\n</g>\n";
}

// Every mark: its line from its label's row down to the ground, and the label of its group.
void drawMarks(SvgWriter& svg, const PlotPlace& place, const LabelLayout& labels, double rowsTop) {
    svg << "<g id=\"marks\" font-size=\"" << kMarkFontSize << "\" font-family=\"monospace\" fill=\""
        << kMarkColour << "\">\n";
    for (const PlacedLabel& label : labels.labels) {
        const double baseline =
            rowsTop + static_cast<double>(label.row) * kRowHeight + kRowHeight - 3.0;
        for (const double line : label.lineXs) {
            svg << "<line x1=\"" << line << "\" y1=\"" << baseline - 9.0 << "\" x2=\"" << line
                << "\" y2=\"" << place.plotBottom << "\" stroke=\"" << kMarkColour
                << "\" stroke-opacity=\"0.6\" stroke-dasharray=\"2 3\"/>\n";
        }
        svg << "<text x=\"" << label.x << "\" y=\"" << baseline << "\">" << escapeXml(label.text)
            << "</text>\n";
    }
    svg << "</g>\n";
}

void drawCanvasFrame(SvgWriter& svg, const PlotPlace& place, double time) {
    const double at = place.x(time);
    const double labelX = std::clamp(at, kLeft + 45.0, kWidth - kRight - 45.0);
    svg << "<g id=\"canvas-frame\" fill=\"" << kCanvasColour << "\">\n"
        << "<line x1=\"" << at << "\" y1=\"" << place.plotTop << "\" x2=\"" << at << "\" y2=\""
        << place.plotBottom << "\" stroke=\"" << kCanvasColour << "\" stroke-width=\"2\"/>\n"
        << "<text x=\"" << labelX << "\" y=\"" << place.plotBottom + 52.0
        << "\" text-anchor=\"middle\">canvas picture</text>\n</g>\n";
}

}  // namespace

std::string heightPlotSvg(const HeightPlot& plot) {
    PlotPlace place;
    place.frames = &plot.history->samples();
    const std::vector<FrameSample>& frames = *place.frames;
    place.duration = frames.empty() ? 1.0 : std::max(frames.back().time, 1e-3);
    double highest = 0.0;
    const Axis heights(fittedTop(frames, highest));
    const Axis times(place.duration);
    place.top = heights.top();

    std::vector<MarkLabel> marks;
    for (const SessionMark& mark : *plot.marks) {
        marks.push_back(MarkLabel{place.x(mark.time), mark.text});
    }
    const LabelLayout labels = placeLabels(marks, 4.0, kWidth - 4.0, kMarkCharWidth);
    const Legend legend = legendOf(legendEntries(plot));
    const double rowsTop = kRowsTop + legend.height;
    place.plotTop = rowsTop + static_cast<double>(labels.rows) * kRowHeight + 8.0;
    place.plotBottom = place.plotTop + kInnerHeight;

    std::vector<std::string> notes;
    if (highest > place.top) {
        notes.push_back("Flights above " + heights.label(place.top) +
                        " uu are cut at the top (highest " + heights.label(highest) + ").");
    }
    if (plot.unmarkedChanges != 0) {
        notes.push_back("And " + std::to_string(plot.unmarkedChanges) + " later marks, not shown.");
    }
    const double notesTop = place.plotBottom + 70.0;
    const double pictureHeight = notesTop + static_cast<double>(notes.size()) * 16.0 + 8.0;

    SvgWriter svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\""
        << pictureHeight << "\" viewBox=\"0 0 " << kWidth << ' ' << pictureHeight
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<title>Car height over the session</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
        << "<text x=\"" << kLeft << "\" y=\"24\" font-size=\"15\">Car height (uu) over time (s)"
        << "</text>\n";
    drawActing(svg, place);
    drawAxes(svg, place, heights, times, notes, notesTop);
    drawHeight(svg, place);
    drawThreshold(svg, place);
    drawMarks(svg, place, labels, rowsTop);
    if (plot.canvasTime) {
        drawCanvasFrame(svg, place, *plot.canvasTime);
    }
    svg << legend.svg;
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace floorlock::hostprogram
