#include "hostprogram/pictures/CanvasPicture.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include "hostprogram/pictures/Svg.h"

namespace floorlock::hostprogram {

namespace {

constexpr double kCarWidth = 118.0;
constexpr double kCarHeight = 36.0;

double finiteOr(float value, double fallback) {
    return std::isfinite(value) ? static_cast<double>(value) : fallback;
}

// Whether Floorlock acted in the frame, in the words of the summary and the plot.
std::string floorlockState(const FrameState& state) {
    if (!state.pluginLoaded) {
        return "Floorlock did not act: not loaded";
    }
    if (!state.enabled) {
        return "Floorlock did not act: off";
    }
    if (!state.freeplay) {
        return "Floorlock did not act: on, but not in free play";
    }
    return std::string("Floorlock acted: on, in free play, readout ") +
           (state.render ? "on" : "off");
}

// The bottom of what the frame drew on the canvas, as the canvas measures it.
double drawnBottom(const standin::Canvas& canvas) {
    double bottom = 0.0;
    for (const standin::DrawnText& text : canvas.drawn) {
        const Vector2F size = (*canvas.measure)(text.text, text.xScale, text.yScale);
        bottom = std::max(bottom, static_cast<double>(text.position.Y) + finiteOr(size.Y, 0.0));
    }
    return bottom;
}

// Where the car is drawn: one canvas unit to one uu above the field, in the room between the
// field and what the frame drew, so that it never covers the readout.
struct CarPlace {
    double ground = 0.0;  // the field's line
    double room = 0.0;    // the most height shown
    double carX = 0.0;
    double scaleX = 0.0;
};

void drawScale(SvgWriter& svg, const CarPlace& place) {
    svg << "<g id=\"height-scale\" stroke=\"#8899aa\" fill=\"#8899aa\" "
        << "font-family=\"sans-serif\" font-size=\"18\">\n"
        << "<line x1=\"" << place.scaleX << "\" y1=\"" << place.ground << "\" x2=\"" << place.scaleX
        << "\" y2=\"" << place.ground - place.room << "\"/>\n";
    for (double tick = 0.0; tick <= place.room; tick += 100.0) {
        svg << "<line x1=\"" << place.scaleX - 6.0 << "\" y1=\"" << place.ground - tick
            << "\" x2=\"" << place.scaleX << "\" y2=\"" << place.ground - tick << "\"/>\n"
            << "<text x=\"" << place.scaleX - 12.0 << "\" y=\"" << place.ground - tick + 6.0
            << "\" text-anchor=\"end\" stroke=\"none\">" << static_cast<long>(tick)
            << " uu</text>\n";
    }
    svg << "</g>\n";
}

// The threshold on the scale where it fits; one above the room is said so at the room's top.
void drawThreshold(SvgWriter& svg, const CarPlace& place, float value) {
    const double threshold = finiteOr(value, -1.0);
    if (threshold < 0.0) {
        return;
    }
    const bool fits = threshold <= place.room;
    const double y = place.ground - (fits ? threshold : place.room);
    svg << "<g id=\"height-threshold\" stroke=\"#d62728\" fill=\"#d62728\" "
        << "font-family=\"sans-serif\" font-size=\"18\">\n";
    if (fits) {
        svg << "<line x1=\"" << place.scaleX << "\" y1=\"" << y << "\" x2=\""
            << place.carX + kCarWidth + 60.0 << "\" y2=\"" << y
            << "\" stroke-dasharray=\"10 6\" stroke-width=\"2\"/>\n";
    }
    svg << "<text x=\"" << place.carX + kCarWidth + 70.0 << "\" y=\"" << y + 6.0
        << "\" stroke=\"none\">height threshold";
    if (!fits) {
        svg << ' ' << escapeXml(standin::formatFloat(value)) << " uu, above the picture";
    }
    svg << "</text>\n</g>\n";
}

// The car, seen from the side. A car higher than the room is drawn at its top, over a break in
// the scale, with its height; a height that was no number has no place, so it is not drawn.
void drawCarBody(SvgWriter& svg, const CarPlace& place, std::optional<float> height) {
    if (!height || !std::isfinite(*height)) {
        return;
    }
    const double above = std::clamp(static_cast<double>(*height), 0.0, place.room);
    const double carX = place.carX;
    const double carY = place.ground - above - kCarHeight / 2.0;
    svg << "<g id=\"car\">\n"
        << "<rect x=\"" << carX << "\" y=\"" << carY << "\" width=\"" << kCarWidth << "\" height=\""
        << kCarHeight * 0.6 << "\" rx=\"8\" fill=\"#3a7bd5\"/>\n"
        << "<circle cx=\"" << carX + 24.0 << "\" cy=\"" << carY + kCarHeight * 0.62
        << "\" r=\"11\" fill=\"#111111\"/>\n"
        << "<circle cx=\"" << carX + kCarWidth - 24.0 << "\" cy=\"" << carY + kCarHeight * 0.62
        << "\" r=\"11\" fill=\"#111111\"/>\n</g>\n";
    if (static_cast<double>(*height) > place.room) {
        const double breakY = place.ground - place.room + 24.0;
        const double x = place.scaleX;
        svg << "<g id=\"car-above-the-picture\" fill=\"#f0c674\" stroke=\"#f0c674\" "
            << "font-family=\"sans-serif\" font-size=\"22\">\n"
            << "<polyline fill=\"none\" stroke-width=\"3\" points=\"" << x - 14.0 << ','
            << breakY + 6.0 << ' ' << x - 4.0 << ',' << breakY - 6.0 << ' ' << x + 4.0 << ','
            << breakY + 6.0 << ' ' << x + 14.0 << ',' << breakY - 6.0 << "\"/>\n"
            << "<text x=\"" << carX + kCarWidth + 20.0 << "\" y=\"" << carY + 18.0
            << "\" stroke=\"none\">car at " << escapeXml(standin::formatFloat(*height))
            << " uu, above the picture</text>\n</g>\n";
    }
}

void drawCar(SvgWriter& svg, const KeptFrame& frame, double width, double ground) {
    CarPlace place;
    place.ground = ground;
    const double roomTop = std::max(drawnBottom(frame.canvas), 0.0) + 40.0;
    place.room = std::max(ground - roomTop - kCarHeight, 0.0);
    place.carX = width * 0.5 - kCarWidth / 2.0;
    place.scaleX = place.carX - 90.0;
    drawScale(svg, place);
    drawThreshold(svg, place, frame.state.threshold);
    drawCarBody(svg, place, frame.state.height);
}

}  // namespace

std::string whyNothingWasDrawn(const FrameState& state) {
    if (!state.pluginLoaded) {
        return "the plug-in is not loaded";
    }
    if (!state.enabled) {
        return "it is off (Floorlock_Enabled 0)";
    }
    if (!state.freeplay) {
        return "the game is not in free play";
    }
    if (!state.render) {
        return "its readout is off (Floorlock_Render 0)";
    }
    return "";
}

std::string canvasSvg(const KeptFrame& frame) {
    const standin::Canvas& canvas = frame.canvas;
    const FrameState& state = frame.state;
    const double width = canvas.size.X;
    const double height = canvas.size.Y;
    const double ground = height * 0.62;
    SvgWriter svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << canvas.size.X << "\" height=\""
        << canvas.size.Y << "\" viewBox=\"0 0 " << canvas.size.X << ' ' << canvas.size.Y << "\">\n"
        << "<title>Canvas of frame " << frame.number << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#1d2733\"/>\n"
        << "<rect y=\"" << ground << "\" width=\"100%\" height=\"" << height - ground
        << "\" fill=\"#2f5d3a\"/>\n";
    drawCar(svg, frame, width, ground);

    for (const standin::DrawnText& text : canvas.drawn) {
        const auto channel = [](float value) {
            return static_cast<int>(std::lround(std::clamp(finiteOr(value, 0.0), 0.0, 255.0)));
        };
        // As wide and tall as the canvas measures the text at the scales it was drawn with.
        const Vector2F size = (*canvas.measure)(text.text, text.xScale, text.yScale);
        svg << "<text x=\"" << text.position.X << "\" y=\"" << text.position.Y
            << "\" dominant-baseline=\"hanging\" font-family=\"monospace\" font-size=\""
            << std::max(finiteOr(size.Y, 16.0), 1.0) << "\" textLength=\""
            << std::max(finiteOr(size.X, 1.0), 1.0)
            << "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"rgb(" << channel(text.color.R) << ','
            << channel(text.color.G) << ',' << channel(text.color.B) << ")\" fill-opacity=\""
            << opacityText(std::clamp(finiteOr(text.color.A, 255.0), 0.0, 255.0) / 255.0) << "\">"
            << escapeXml(text.text) << "</text>\n";
    }
    if (canvas.drawn.empty()) {
        const std::string why = whyNothingWasDrawn(state);
        svg << "<text id=\"nothing-drawn\" x=\"" << width / 2.0 << "\" y=\"90\" "
            << "text-anchor=\"middle\" font-family=\"sans-serif\" font-size=\"34\" "
            << "fill=\"#f0c674\">Floorlock drew nothing in this frame"
            << (why.empty() ? std::string() : ": " + escapeXml(why)) << "</text>\n";
    }

    SvgWriter where;
    {
        std::ostringstream time;
        time.imbue(std::locale::classic());
        time << std::fixed << std::setprecision(3) << frame.time;
        where << "Frame " << frame.number << " at " << time.str() << " s; ";
    }
    if (!state.height) {
        where << "no car";
    } else if (std::isfinite(*state.height)) {
        where << "car at height " << *state.height;
    } else {
        where << "the car's height was no number (" << standin::formatFloat(*state.height) << ")";
    }
    const std::string settings = floorlockState(state) + "; height threshold " +
                                 standin::formatFloat(state.threshold) + ", downward force " +
                                 standin::formatFloat(state.force);
    svg << "<g id=\"caption\" font-family=\"sans-serif\" font-size=\"28\" fill=\"#dddddd\">\n"
        << "<text x=\"24\" y=\"" << height - 62.0 << "\">" << escapeXml(where.str())
        << "</text>\n<text x=\"24\" y=\"" << height - 24.0 << "\">" << escapeXml(settings)
        << "</text>\n</g>\n</svg>\n";
    return svg.str();
}

}  // namespace floorlock::hostprogram
