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
constexpr double kNumbersTop = 62.0;  // the marks' numbers, under a legend of one line
constexpr double kInnerHeight = 360.0;
constexpr double kMarkFontSize = 11.0;
// DejaVu Sans Mono and its kin: 0.6 em a character, a little more for safety.
constexpr double kMarkCharWidth = kMarkFontSize * 0.61;
// The list of the marks below the plot: its columns, its lines, and the most of a text each
// line shows.
constexpr std::size_t kListColumns = 3;
constexpr double kListLineHeight = 15.0;
constexpr std::size_t kLongestListText = 44;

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

// What the legend shows of one thing the plot draws: its symbol, drawn 25 wide from the
// entry's start around the middle of its line, and its text.
struct LegendEntry {
    std::string symbol;
    std::string text;
    const char* colour = nullptr;  // the text's, where it is not the legend's
};

std::string lineSymbol(const char* colour, int width, const char* dashes = "") {
    return std::string("<line x2=\"25\" stroke=\"") + colour + "\" stroke-width=\"" +
           std::to_string(width) + "\"" + dashes + "/>";
}

std::string stripSymbol(const std::string& paint) {
    return "<rect y=\"-5\" width=\"25\" height=\"10\" " + paint + "/>";
}

std::string markSymbol(const char* colour, const char* stroke) {
    return std::string("<line x1=\"12\" y1=\"-6\" x2=\"12\" y2=\"6\" stroke=\"") + colour + "\"" +
           stroke + "/>";
}

struct Legend {
    std::string svg;
    double height = 0.0;  // below the first line of the legend
};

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
        svg << "<g transform=\"translate(" << at << ',' << middle << ")\">" << entry.symbol
            << "</g>\n<text x=\"" << at + 30.0 << "\" y=\"" << middle + 4.0 << '"';
        if (entry.colour != nullptr) {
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
    double top = 100.0;         // the highest height shown
    double legendHeight = 0.0;  // below its first line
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
    const std::string acted = std::string("fill=\"") + kActedColour + "\" fill-opacity=\"0.15\"";
    std::vector<LegendEntry> entries = {
        {lineSymbol(kHeightColour, 2), "car height"},
        {lineSymbol(kThresholdColour, 2, " stroke-dasharray=\"8 5\""), "height threshold"},
        {"<rect y=\"-7\" width=\"25\" height=\"14\" " + acted + "/>", "Floorlock acted"},
    };
    if (actedInPart) {
        entries.push_back(
            {"<rect y=\"-7\" width=\"25\" height=\"14\" "
             "fill=\"url(#part-of-the-time)\"/>",
             "Floorlock acted part of the time (frames merged)"});
    }
    entries.push_back(
        {stripSymbol(std::string("fill=\"") + kPushColour + "\" fill-opacity=\"0.9\""),
         "Floorlock pushed down"});
    if (forcelessPushes) {
        entries.push_back({stripSymbol(std::string("fill=\"none\" stroke=\"") + kPushColour + '"'),
                           "pushed with a force of 0, moving nothing"});
    }
    entries.push_back({lineSymbol(kGroundColour, 3), "ground"});
    entries.push_back({markSymbol(kMarkColour, " stroke-dasharray=\"2 3\""),
                       "what the script did (numbered, listed below)", kMarkColour});
    if (plot.canvasTime) {
        entries.push_back(
            {markSymbol(kCanvasColour, " stroke-width=\"2\""), "canvas picture", kCanvasColour});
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

// Every mark: its line from its number down to the ground, and the number of its group.
void drawMarks(SvgWriter& svg, const PlotPlace& place, const std::vector<PlacedLabel>& labels) {
    svg << "<g id=\"marks\" font-size=\"" << kMarkFontSize << "\" font-family=\"monospace\" fill=\""
        << kMarkColour << "\">\n";
    const double baseline = kNumbersTop + place.legendHeight + 11.0;
    for (const PlacedLabel& label : labels) {
        for (const double line : label.lineXs) {
            svg << "<line x1=\"" << line << "\" y1=\"" << baseline - 9.0 << "\" x2=\"" << line
                << "\" y2=\"" << place.plotBottom << "\" stroke=\"" << kMarkColour
                << "\" stroke-opacity=\"0.6\" stroke-dasharray=\"2 3\"/>\n";
        }
        svg << "<text x=\"" << label.x << "\" y=\"" << baseline << "\">" << label.text
            << "</text>\n";
    }
    svg << "</g>\n";
}

// What each number stands for, in columns below the plot: the mark's text, as long as a column
// takes, its time beside it.
void drawMarkList(SvgWriter& svg, const std::vector<SessionMark>& marks, double top) {
    const std::size_t rows = (marks.size() + kListColumns - 1) / kListColumns;
    const double column = (kWidth - kLeft - kRight) / static_cast<double>(kListColumns);
    svg << "<g id=\"mark-list\" font-size=\"" << kMarkFontSize
        << "\" font-family=\"monospace\" fill=\"" << kMarkColour << "\">\n";
    for (std::size_t index = 0; index < marks.size(); ++index) {
        const std::string& text = marks[index].text;
        std::string shown = text.substr(0, kLongestListText);
        // Cut before a byte that continues a UTF-8 sequence, and marked so.
        while (shown.size() < text.size() && !shown.empty() &&
               (static_cast<unsigned char>(text[shown.size()]) & 0xC0U) == 0x80U) {
            shown.pop_back();
        }
        if (shown.size() < text.size()) {
            shown += "...";
        }
        SvgWriter line;
        line << std::to_string(index + 1) << ' ' << marks[index].time << " s " << shown;
        svg << "<text x=\"" << kLeft + static_cast<double>(index / rows) * column << "\" y=\""
            << top + static_cast<double>(index % rows) * kListLineHeight << "\">"
            << escapeXml(line.str()) << "</text>\n";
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
    const std::vector<PlacedLabel> labels = placeLabels(marks, 4.0, kWidth - 4.0, kMarkCharWidth);
    const Legend legend = legendOf(legendEntries(plot));
    place.legendHeight = legend.height;
    place.plotTop = kNumbersTop + legend.height + 22.0;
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
    const double listTop = notesTop + static_cast<double>(notes.size()) * 16.0 + 8.0;
    const std::size_t listRows = (plot.marks->size() + kListColumns - 1) / kListColumns;
    const double pictureHeight = listTop + static_cast<double>(listRows) * kListLineHeight;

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
    drawMarks(svg, place, labels);
    drawMarkList(svg, *plot.marks, listTop + 4.0);
    if (plot.canvasTime) {
        drawCanvasFrame(svg, place, *plot.canvasTime);
    }
    svg << legend.svg;
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace floorlock::hostprogram
