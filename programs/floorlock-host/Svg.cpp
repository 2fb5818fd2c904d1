/*
 * Builds two SVG documents as strings, one plotting the car's height over a session and one
 * redrawing a single frame's canvas. Both go through a small writer that fixes the number format,
 * and both escape outside text before it enters the markup. The plot first settles its time span
 * and height scale, since the two mappings from data to picture coordinates depend on them, and
 * then emits its layers in order. SVG paints later elements over earlier ones, so that order
 * decides what lies on top. Nothing is kept between calls, and the caller gets the finished text.
 */
#include "Svg.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace floorlock_host {

namespace {

// Every number in the pictures: fixed, classic locale, so that files read the same everywhere.
class SvgWriter {
public:
    SvgWriter() {
        // A global locale with a decimal comma would turn the point 1.5,2.0 into 1,5,2,0, which a
        // viewer reads as two points; digit grouping would break numbers too.
        out_.imbue(std::locale::classic());
        // Both settings stay in force for the stream's life, so each floating-point value gets one
        // decimal; whole-number types print without one.
        out_ << std::fixed << std::setprecision(1);
    }
    // Returns the writer itself, not the stream, so that a chain of insertions stays on this
    // class.
    template <class T>
    SvgWriter& operator<<(const T& value) {
        out_ << value;
        return *this;
    }
    std::string str() const { return out_.str(); }

private:
    std::ostringstream out_;
};

constexpr double kPlotWidth = 1100.0;
constexpr double kPlotHeight = 520.0;
// The margins leave a plot area of 1000 by 390 units. The top one holds the title, the legend and
// the note about cut flights, whose title and legend sit at fixed y values and do not follow a
// change of kTop; the bottom one holds the time labels and the notes under them.
constexpr double kLeft = 70.0;
constexpr double kRight = 30.0;
constexpr double kTop = 70.0;
constexpr double kBottom = 60.0;
constexpr const char* kHeightColour = "#1f5fbf";
constexpr const char* kThresholdColour = "#d62728";
constexpr const char* kEnforcingColour = "#2e9e44";
constexpr const char* kMarkColour = "#7a4fa0";
constexpr const char* kCanvasColour = "#e08a00";

// Picks an axis step that gives about five divisions or fewer: a fifth of the range, rounded up to
// 1, 2, 2.5, 5 or 10 times a power of ten. A range of 300 gives 60, magnitude 10, so 100; a range
// of 12 gives 2.4, magnitude 1, so 2.5. The range must be above zero because of the logarithm.
double niceStep(double range) {
    const double raw = range / 5.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (raw <= factor * magnitude) {
            return factor * magnitude;
        }
    }
    // Reached only if rounding in the logarithm or the power leaves the raw step just above ten
    // magnitudes.
    return 10.0 * magnitude;
}

// Replaces NaN and both infinities, which would otherwise spread through the scaling and end up as
// words in the coordinates.
double finiteOr(float value, double fallback) {
    return std::isfinite(value) ? static_cast<double>(value) : fallback;
}

// The top of the height axis: what matters is where the car was while Floorlock enforced and
// where the threshold stood; the car's free flights may go far higher.
double axisTop(const std::vector<FrameRecord>& frames, double& highest) {
    // The axis never covers less than 100. A threshold of 200 asks for 300 and an enforced height
    // of 250 for 275, so 300 wins; a flight to 1800 outside enforcement only raises `highest`,
    // which the caller uses for its note.
    double fitted = 100.0;
    highest = 0.0;
    for (const FrameRecord& frame : frames) {
        fitted = std::max(fitted, finiteOr(frame.threshold, 0.0) * 1.5);
        if (frame.hasCar) {
            highest = std::max(highest, finiteOr(frame.height, 0.0));
            if (frame.enforcing) {
                fitted = std::max(fitted, finiteOr(frame.height, 0.0) * 1.1);
            }
        }
    }
    // Without an enforcing span the whole flight is the picture.
    const bool anyEnforcing =
        std::any_of(frames.begin(), frames.end(), [](const FrameRecord& f) { return f.enforcing; });
    if (!anyEnforcing) {
        fitted = std::max(fitted, highest * 1.1);
    }
    return fitted;
}

}  // namespace

// Works one character at a time, so the ampersands it adds are not escaped again. Bytes other than
// these five are copied as they are, which keeps UTF-8 sequences whole.
std::string escapeXml(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Both pointers in the plot must be set, as they are followed without a check. An empty history is
// fine: it gives bare axes of one second by 100 units.
std::string heightPlotSvg(const HeightPlot& plot) {
    const std::vector<FrameRecord>& frames = plot.history->records();
    // The last record's end is taken as the full length, so records must be in time order. The
    // lower bound keeps the division in `x` and the logarithm in niceStep valid.
    const double duration = frames.empty() ? 1.0 : std::max(frames.back().time, 1e-3);
    double highest = 0.0;
    double top = axisTop(frames, highest);
    const double step = niceStep(top);
    // Rounds the top up to a whole step so the highest grid line is the plot's upper edge: 330
    // with a step of 100 becomes 400.
    top = std::ceil(top / step) * step;

    const double innerWidth = kPlotWidth - kLeft - kRight;
    const double innerHeight = kPlotHeight - kTop - kBottom;
    const auto x = [&](double time) { return kLeft + time / duration * innerWidth; };
    // Picture y grows downwards, so height 0 lands at 460 and the axis top at 70. Clamping would
    // let a NaN through, which is why frame values pass finiteOr first.
    const auto y = [&](double height) {
        const double clamped = std::clamp(height, 0.0, top);
        return kTop + innerHeight - clamped / top * innerHeight;
    };

    SvgWriter svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kPlotWidth << "\" height=\""
        << kPlotHeight << "\" viewBox=\"0 0 " << kPlotWidth << ' ' << kPlotHeight
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<title>Car height over the session</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";

    // The spans where Floorlock enforced: on, loaded and in free play.
    svg << "<g id=\"enforcing-spans\" fill=\"" << kEnforcingColour << "\" fill-opacity=\"0.15\">\n";
    // A negative start means that no span is open.
    double spanStart = -1.0;
    double previousEnd = 0.0;
    const auto closeSpan = [&] {
        svg << "<rect x=\"" << x(spanStart) << "\" y=\"" << kTop << "\" width=\""
            << x(previousEnd) - x(spanStart) << "\" height=\"" << innerHeight << "\"/>\n";
        spanStart = -1.0;
    };
    for (const FrameRecord& frame : frames) {
        const double start = frame.time - frame.seconds;
        if (frame.enforcing && spanStart < 0.0) {
            spanStart = start;
        }
        // Closes before previousEnd moves on, so the span ends with the last enforcing frame: with
        // enforcement from 0 to 2 s and a frame without it from 2 to 3 s, the rectangle stops at
        // 2.
        if (!frame.enforcing && spanStart >= 0.0) {
            closeSpan();
        }
        previousEnd = frame.time;
    }
    // A span still open when the records run out gets its rectangle here.
    if (spanStart >= 0.0) {
        closeSpan();
    }
    svg << "</g>\n";

    // Axes, grid and labels.
    svg << "<g id=\"axes\" stroke=\"#888888\" stroke-width=\"1\">\n";
    // Multiplying a whole index avoids the drift of repeated addition, and the half step of slack
    // keeps the top line despite rounding without letting in another.
    for (long index = 0; static_cast<double>(index) * step <= top + step / 2.0; ++index) {
        const double level = static_cast<double>(index) * step;
        svg << "<line x1=\"" << kLeft << "\" y1=\"" << y(level) << "\" x2=\"" << kLeft + innerWidth
            << "\" y2=\"" << y(level) << "\" stroke-opacity=\"0.3\"/>\n";
    }
    svg << "<line x1=\"" << kLeft << "\" y1=\"" << kTop << "\" x2=\"" << kLeft << "\" y2=\""
        << kTop + innerHeight << "\"/>\n"
        << "<line x1=\"" << kLeft << "\" y1=\"" << kTop + innerHeight << "\" x2=\""
        << kLeft + innerWidth << "\" y2=\"" << kTop + innerHeight << "\"/>\n"
        << "</g>\n<g id=\"labels\" fill=\"#333333\">\n";
    for (long index = 0; static_cast<double>(index) * step <= top + step / 2.0; ++index) {
        const double level = static_cast<double>(index) * step;
        svg << "<text x=\"" << kLeft - 8.0 << "\" y=\"" << y(level) + 4.0
            << "\" text-anchor=\"end\">" << std::lround(level) << "</text>\n";
    }
    // The duration is not rounded up to a step, so the last label may fall short of the right
    // edge: 12 s gets labels up to 10.0. The slack is only a hundredth of a step, so no label
    // lands visibly past the end.
    const double timeStep = niceStep(duration);
    for (long index = 0; static_cast<double>(index) * timeStep <= duration + timeStep / 100.0;
         ++index) {
        const double when = static_cast<double>(index) * timeStep;
        svg << "<text x=\"" << x(when) << "\" y=\"" << kTop + innerHeight + 18.0
            << "\" text-anchor=\"middle\">" << when << " s</text>\n";
    }
    svg << "<text x=\"" << kLeft << "\" y=\"22\" font-size=\"15\">Car height (uu) over time"
        << "</text>\n";
    // Can hold only when some frame was enforcing; otherwise the axis was already fitted to the
    // highest flight.
    if (highest > top) {
        svg << "<text id=\"cut\" x=\"" << kLeft + innerWidth << "\" y=\"" << kTop - 6.0
            << "\" text-anchor=\"end\" fill=\"" << kHeightColour << "\">flights above "
            << std::lround(top) << " are cut at the top (highest " << std::lround(highest)
            << ")</text>\n";
    }
    svg << "</g>\n";

    // The threshold as the setting stood in each frame.
    svg << "<polyline id=\"threshold\" fill=\"none\" stroke=\"" << kThresholdColour
        << "\" stroke-width=\"2\" stroke-dasharray=\"8 5\" points=\"";
    for (const FrameRecord& frame : frames) {
        svg << x(frame.time) << ',' << y(finiteOr(frame.threshold, 0.0)) << ' ';
    }
    svg << "\"/>\n";

    // The car's height, broken where there was no car and where the car was put somewhere.
    svg << "<g id=\"height\" fill=\"none\" stroke=\"" << kHeightColour
        << "\" stroke-width=\"2\">\n";
    bool open = false;
    for (const FrameRecord& frame : frames) {
        // A frame without a car ends the line and adds no point. A moved frame ends it too but
        // falls through and starts the next line, so A, B, C moved, D draws A-B and C-D with no
        // stroke for the jump.
        if (!frame.hasCar || (open && frame.moved)) {
            if (open) {
                svg << "\"/>\n";
                open = false;
            }
            if (!frame.hasCar) {
                continue;
            }
        }
        if (!open) {
            svg << "<polyline points=\"";
            open = true;
        }
        svg << x(frame.time) << ',' << y(finiteOr(frame.height, 0.0)) << ' ';
    }
    if (open) {
        svg << "\"/>\n";
    }
    svg << "</g>\n";

    // What the script changed, and when; labels take turns at three heights.
    svg << "<g id=\"marks\" font-size=\"11\" fill=\"" << kMarkColour << "\">\n";
    std::size_t index = 0;
    for (const SessionMark& mark : *plot.marks) {
        const double at = x(mark.time);
        // Baselines go 82, 96, 110 and then 82 again, so close neighbours overlap less.
        const double labelY = kTop + 12.0 + static_cast<double>(index % 3) * 14.0;
        svg << "<line x1=\"" << at << "\" y1=\"" << kTop << "\" x2=\"" << at << "\" y2=\""
            << kTop + innerHeight << "\" stroke=\"" << kMarkColour
            << "\" stroke-opacity=\"0.6\" stroke-dasharray=\"2 3\"/>\n"
            << "<text x=\"" << at + 3.0 << "\" y=\"" << labelY << "\">" << escapeXml(mark.text)
            << "</text>\n";
        ++index;
    }
    if (plot.unmarkedChanges != 0) {
        svg << "<text x=\"" << kLeft + innerWidth << "\" y=\"" << kTop + innerHeight + 36.0
            << "\" text-anchor=\"end\">and " << plot.unmarkedChanges
            << " later changes, not marked</text>\n";
    }
    svg << "</g>\n";

    if (plot.canvasTime) {
        const double at = x(*plot.canvasTime);
        svg << "<g id=\"canvas-frame\" fill=\"" << kCanvasColour << "\">\n"
            << "<line x1=\"" << at << "\" y1=\"" << kTop << "\" x2=\"" << at << "\" y2=\""
            << kTop + innerHeight << "\" stroke=\"" << kCanvasColour << "\" stroke-width=\"2\"/>\n"
            << "<text x=\"" << at << "\" y=\"" << kTop + innerHeight + 32.0
            << "\" text-anchor=\"middle\">canvas picture</text>\n</g>\n";
    }

    const double legendX = kPlotWidth - 560.0;
    svg << "<g id=\"legend\" font-size=\"12\" fill=\"#333333\">\n"
        << "<line x1=\"" << legendX << "\" y1=\"38\" x2=\"" << legendX + 25.0
        << "\" y2=\"38\" stroke=\"" << kHeightColour << "\" stroke-width=\"2\"/>\n"
        << "<text x=\"" << legendX + 30.0 << "\" y=\"42\">car height</text>\n"
        << "<line x1=\"" << legendX + 110.0 << "\" y1=\"38\" x2=\"" << legendX + 135.0
        << "\" y2=\"38\" stroke=\"" << kThresholdColour
        << "\" stroke-width=\"2\" stroke-dasharray=\"8 5\"/>\n"
        << "<text x=\"" << legendX + 140.0 << "\" y=\"42\">height threshold</text>\n"
        << "<rect x=\"" << legendX + 250.0 << "\" y=\"31\" width=\"25\" height=\"14\" fill=\""
        << kEnforcingColour << "\" fill-opacity=\"0.15\"/>\n"
        << "<text x=\"" << legendX + 280.0
        << "\" y=\"42\">Floorlock enforcing (on, in free play)</text>\n"
        << "<text x=\"" << legendX + 500.0 << "\" y=\"42\" fill=\"" << kMarkColour
        << "\">| change</text>\n"
        << "</g>\n</svg>\n";
    return svg.str();
}

std::string canvasSvg(const standin::Canvas& canvas, const CanvasCaption& caption,
                      const standin::TextMeasure& measure) {
    const double width = canvas.size.X;
    const double height = canvas.size.Y;
    // The field fills the lower 38 percent: on a canvas 1000 high, the ground line is at 620.
    const double ground = height * 0.62;
    SvgWriter svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << canvas.size.X << "\" height=\""
        << canvas.size.Y << "\" viewBox=\"0 0 " << canvas.size.X << ' ' << canvas.size.Y << "\">\n"
        << "<title>Canvas of frame " << caption.frame << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#1d2733\"/>\n"
        << "<rect y=\"" << ground << "\" width=\"100%\" height=\"" << height - ground
        << "\" fill=\"#2f5d3a\"/>\n";

    // The car, seen from the side, its origin as high above the field as the frame had it
    // (one canvas unit to one uu, cut at the top of the picture).
    if (caption.height) {
        const double carWidth = 118.0;
        const double carHeight = 36.0;
        // The upper bound keeps the car's top inside the picture. It must not be below zero for
        // std::clamp, so the canvas has to be at least 59 units high when there is a car.
        const double above = std::clamp(finiteOr(*caption.height, 0.0), 0.0, ground - carHeight);
        const double carX = width * 0.5 - carWidth / 2.0;
        // The origin is the middle of the 36-unit box: with the ground at 620 and a height of 100,
        // the box starts at 502 and its middle is at 520.
        const double carY = ground - above - carHeight / 2.0;
        svg << "<g id=\"car\">\n"
            << "<rect x=\"" << carX << "\" y=\"" << carY << "\" width=\"" << carWidth
            << "\" height=\"" << carHeight * 0.6 << "\" rx=\"8\" fill=\"#3a7bd5\"/>\n"
            << "<circle cx=\"" << carX + 24.0 << "\" cy=\"" << carY + carHeight * 0.62
            << "\" r=\"11\" fill=\"#111111\"/>\n"
            << "<circle cx=\"" << carX + carWidth - 24.0 << "\" cy=\"" << carY + carHeight * 0.62
            << "\" r=\"11\" fill=\"#111111\"/>\n</g>\n";
    }

    for (const standin::DrawnText& text : canvas.drawn) {
        // Colour parts become whole numbers from 0 to 255: 127.6 gives 128, 300 gives 255, and a
        // value that is not finite gives 0.
        const auto channel = [](float value) {
            return static_cast<int>(std::lround(std::clamp(finiteOr(value, 0.0), 0.0, 255.0)));
        };
        // As wide and tall as the host measures the text at the scales it was drawn with.
        const Vector2F size = measure(text.text, text.xScale, text.yScale);
        // textLength with lengthAdjust stretches the glyphs to the measured width whatever
        // monospace font the viewer has. Size and length are held to at least 1 so that empty or
        // tiny measures stay valid. Opacity is scaled from 255 to 1 and written with one decimal,
        // so an alpha of 100 becomes 0.4.
        svg << "<text x=\"" << text.position.X << "\" y=\"" << text.position.Y
            << "\" dominant-baseline=\"hanging\" font-family=\"monospace\" font-size=\""
            << std::max(finiteOr(size.Y, 16.0), 1.0) << "\" textLength=\""
            << std::max(finiteOr(size.X, 1.0), 1.0)
            << "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"rgb(" << channel(text.color.R) << ','
            << channel(text.color.G) << ',' << channel(text.color.B) << ")\" fill-opacity=\""
            << std::clamp(finiteOr(text.color.A, 255.0), 0.0, 255.0) / 255.0 << "\">"
            << escapeXml(text.text) << "</text>\n";
    }

    // A second writer gives the caption the same number format while it is put together, before it
    // is escaped as a whole.
    SvgWriter place;
    place << "Frame " << caption.frame << " at " << caption.time << " s; ";
    if (caption.height) {
        place << "car at height " << finiteOr(*caption.height, 0.0);
    } else {
        place << "no car";
    }
    svg << "<text id=\"caption\" x=\"24\" y=\"" << height - 24.0
        << "\" font-family=\"sans-serif\" font-size=\"28\" fill=\"#dddddd\">"
        << escapeXml(place.str()) << "</text>\n</svg>\n";
    return svg.str();
}

}  // namespace floorlock_host
