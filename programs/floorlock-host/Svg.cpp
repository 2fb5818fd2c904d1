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
        out_.imbue(std::locale::classic());
        out_ << std::fixed << std::setprecision(1);
    }
    template <class T>
    SvgWriter& operator<<(const T& value) {
        out_ << value;
        return *this;
    }
    std::string str() const { return out_.str(); }

private:
    std::ostringstream out_;
};

constexpr double kPlotWidth = 1000.0;
constexpr double kPlotHeight = 420.0;
constexpr double kLeft = 70.0;
constexpr double kRight = 20.0;
constexpr double kTop = 40.0;
constexpr double kBottom = 50.0;

double niceStep(double range) {
    const double raw = range / 5.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (raw <= factor * magnitude) {
            return factor * magnitude;
        }
    }
    return 10.0 * magnitude;
}

double finiteOr(float value, double fallback) {
    return std::isfinite(value) ? static_cast<double>(value) : fallback;
}

}  // namespace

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

std::string heightPlotSvg(const std::vector<FrameRecord>& frames) {
    const double duration = frames.empty() ? 1.0 : std::max(frames.back().time, 1e-3);
    double top = 100.0;
    for (const FrameRecord& frame : frames) {
        if (frame.hasCar) {
            top = std::max(top, finiteOr(frame.height, 0.0));
        }
        top = std::max(top, finiteOr(frame.threshold, 0.0));
    }
    const double step = niceStep(top * 1.1);
    top = std::ceil(top * 1.1 / step) * step;

    const double innerWidth = kPlotWidth - kLeft - kRight;
    const double innerHeight = kPlotHeight - kTop - kBottom;
    const auto x = [&](double time) { return kLeft + time / duration * innerWidth; };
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

    // The spans where Floorlock was on.
    svg << "<g id=\"enabled-spans\" fill=\"#2e9e44\" fill-opacity=\"0.15\">\n";
    double spanStart = -1.0;
    double previousEnd = 0.0;
    for (const FrameRecord& frame : frames) {
        const double start = frame.time - frame.seconds;
        if (frame.enabled && spanStart < 0.0) {
            spanStart = start;
        }
        if (!frame.enabled && spanStart >= 0.0) {
            svg << "<rect x=\"" << x(spanStart) << "\" y=\"" << kTop << "\" width=\""
                << x(previousEnd) - x(spanStart) << "\" height=\"" << innerHeight << "\"/>\n";
            spanStart = -1.0;
        }
        previousEnd = frame.time;
    }
    if (spanStart >= 0.0) {
        svg << "<rect x=\"" << x(spanStart) << "\" y=\"" << kTop << "\" width=\""
            << x(previousEnd) - x(spanStart) << "\" height=\"" << innerHeight << "\"/>\n";
    }
    svg << "</g>\n";

    // Axes, grid and labels.
    svg << "<g id=\"axes\" stroke=\"#888888\" stroke-width=\"1\">\n";
    for (long index = 0; static_cast<double>(index) * step <= top + step / 2.0; ++index) {
        const double mark = static_cast<double>(index) * step;
        svg << "<line x1=\"" << kLeft << "\" y1=\"" << y(mark) << "\" x2=\"" << kLeft + innerWidth
            << "\" y2=\"" << y(mark) << "\" stroke-opacity=\"0.3\"/>\n";
    }
    svg << "<line x1=\"" << kLeft << "\" y1=\"" << kTop << "\" x2=\"" << kLeft << "\" y2=\""
        << kTop + innerHeight << "\"/>\n"
        << "<line x1=\"" << kLeft << "\" y1=\"" << kTop + innerHeight << "\" x2=\""
        << kLeft + innerWidth << "\" y2=\"" << kTop + innerHeight << "\"/>\n"
        << "</g>\n<g id=\"labels\" fill=\"#333333\">\n";
    for (long index = 0; static_cast<double>(index) * step <= top + step / 2.0; ++index) {
        const double mark = static_cast<double>(index) * step;
        svg << "<text x=\"" << kLeft - 8.0 << "\" y=\"" << y(mark) + 4.0
            << "\" text-anchor=\"end\">" << std::lround(mark) << "</text>\n";
    }
    const double timeStep = niceStep(duration);
    for (long index = 0; static_cast<double>(index) * timeStep <= duration + timeStep / 100.0;
         ++index) {
        const double mark = static_cast<double>(index) * timeStep;
        svg << "<text x=\"" << x(mark) << "\" y=\"" << kTop + innerHeight + 18.0
            << "\" text-anchor=\"middle\">" << mark << " s</text>\n";
    }
    svg << "<text x=\"" << kLeft << "\" y=\"24\" font-size=\"15\">Car height (uu) over time; "
        << "shaded: Floorlock on</text>\n</g>\n";

    // The threshold as the setting stood in each frame, then the car's height.
    const auto polyline = [&](const char* id, const char* colour, const char* extra, auto&& valueOf,
                              auto&& include) {
        svg << "<polyline id=\"" << id << "\" fill=\"none\" stroke=\"" << colour
            << "\" stroke-width=\"2\"" << extra << " points=\"";
        for (const FrameRecord& frame : frames) {
            if (include(frame)) {
                svg << x(frame.time) << ',' << y(valueOf(frame)) << ' ';
            }
        }
        svg << "\"/>\n";
    };
    polyline(
        "threshold", "#d62728", " stroke-dasharray=\"8 5\"",
        [](const FrameRecord& frame) { return finiteOr(frame.threshold, 0.0); },
        [](const FrameRecord&) { return true; });
    polyline(
        "height", "#1f5fbf", "",
        [](const FrameRecord& frame) { return finiteOr(frame.height, 0.0); },
        [](const FrameRecord& frame) { return frame.hasCar; });

    svg << "<g id=\"legend\" font-size=\"12\">\n"
        << "<line x1=\"" << kPlotWidth - 300.0 << "\" y1=\"20\" x2=\"" << kPlotWidth - 275.0
        << "\" y2=\"20\" stroke=\"#1f5fbf\" stroke-width=\"2\"/>\n"
        << "<text x=\"" << kPlotWidth - 270.0 << "\" y=\"24\">height</text>\n"
        << "<line x1=\"" << kPlotWidth - 200.0 << "\" y1=\"20\" x2=\"" << kPlotWidth - 175.0
        << "\" y2=\"20\" stroke=\"#d62728\" stroke-width=\"2\" stroke-dasharray=\"8 5\"/>\n"
        << "<text x=\"" << kPlotWidth - 170.0 << "\" y=\"24\">height threshold</text>\n"
        << "</g>\n</svg>\n";
    return svg.str();
}

std::string canvasSvg(const standin::Canvas& canvas, std::size_t frameNumber) {
    SvgWriter svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << canvas.size.X << "\" height=\""
        << canvas.size.Y << "\" viewBox=\"0 0 " << canvas.size.X << ' ' << canvas.size.Y << "\">\n"
        << "<title>Canvas of frame " << frameNumber << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#1d2733\"/>\n"
        << "<rect y=\"" << canvas.size.Y * 0.62 << "\" width=\"100%\" height=\""
        << canvas.size.Y * 0.38 << "\" fill=\"#2f5d3a\"/>\n";
    for (const standin::DrawnText& text : canvas.drawn) {
        const auto channel = [](float value) {
            return static_cast<int>(std::lround(std::clamp(finiteOr(value, 0.0), 0.0, 255.0)));
        };
        // The stand-in's glyphs are 9 units wide and 16 tall at scale 1.
        const double width =
            9.0 * static_cast<double>(text.text.size()) * finiteOr(text.xScale, 1.0);
        svg << "<text x=\"" << text.position.X << "\" y=\"" << text.position.Y
            << "\" dominant-baseline=\"hanging\" font-family=\"monospace\" font-size=\""
            << 16.0 * finiteOr(text.yScale, 1.0) << "\" textLength=\"" << width
            << "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"rgb(" << channel(text.color.R) << ','
            << channel(text.color.G) << ',' << channel(text.color.B) << ")\" fill-opacity=\""
            << std::clamp(finiteOr(text.color.A, 255.0), 0.0, 255.0) / 255.0 << "\">"
            << escapeXml(text.text) << "</text>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace floorlock_host
