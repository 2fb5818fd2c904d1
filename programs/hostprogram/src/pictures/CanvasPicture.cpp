#include "hostprogram/pictures/CanvasPicture.h"

#include <algorithm>
#include <cmath>

#include "hostprogram/pictures/Svg.h"

namespace floorlock::hostprogram {

namespace {

constexpr double kCarWidth = 118.0;
constexpr double kCarHeight = 36.0;
// The height scale stands this far left of the car; the threshold's line runs from it to this
// far right of the car, and its label starts a little further on.
constexpr double kScaleLeftOfCar = 90.0;
constexpr double kThresholdLineRightOfCar = 60.0;
constexpr double kThresholdLabelRightOfCar = 70.0;

double finiteOr(float value, double fallback) {
    return std::isfinite(value) ? static_cast<double>(value) : fallback;
}

// What Floorlock did in the frame, in the words of the summary and the plot.
std::string captionOf(Activity activity) {
    switch (activity) {
        case Activity::NotLoaded:
            return "Floorlock did not act: not loaded";
        case Activity::Off:
            return "Floorlock did not act: off";
        case Activity::OutsideFreeplay:
            return "Floorlock did not act: on, but not in free play";
        case Activity::ActedWithoutReadout:
            return "Floorlock acted: on, in free play, readout off";
        case Activity::ActedWithReadout:
            break;
    }
    return "Floorlock acted: on, in free play, readout on";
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
            << place.carX + kCarWidth + kThresholdLineRightOfCar << "\" y2=\"" << y
            << "\" stroke-dasharray=\"10 6\" stroke-width=\"2\"/>\n";
    }
    svg << "<text x=\"" << place.carX + kCarWidth + kThresholdLabelRightOfCar << "\" y=\""
        << y + 6.0 << "\" stroke=\"none\">height threshold";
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
    place.scaleX = place.carX - kScaleLeftOfCar;
    drawScale(svg, place);
    drawThreshold(svg, place, frame.state.threshold);
    drawCarBody(svg, place, frame.state.height);
}

}  // namespace

std::string whyNothingWasDrawn(Activity activity) {
    switch (activity) {
        case Activity::NotLoaded:
            return "the plug-in is not loaded";
        case Activity::Off:
            return "it is off (Floorlock_Enabled 0)";
        case Activity::OutsideFreeplay:
            return "the game is not in free play";
        case Activity::ActedWithoutReadout:
            return "its readout is off (Floorlock_Render 0)";
        case Activity::ActedWithReadout:
            break;
    }
    return "";
}

namespace {

// One text the frame drew, as wide and tall as the canvas measures it at the scales it was
// drawn with, in its colour; one measured no height at all at the size of the stand-in's glyphs,
// so that it can be read.
void drawText(SvgWriter& svg, const standin::Canvas& canvas, const standin::DrawnText& text) {
    const auto channel = [](float value) {
        return static_cast<int>(std::lround(std::clamp(finiteOr(value, 0.0), 0.0, 255.0)));
    };
    const Vector2F size = (*canvas.measure)(text.text, text.xScale, text.yScale);
    svg << "<text x=\"" << text.position.X << "\" y=\"" << text.position.Y
        << "\" dominant-baseline=\"hanging\" font-family=\"monospace\" font-size=\""
        << (size.Y > 0.0F && std::isfinite(size.Y) ? static_cast<double>(size.Y) : 16.0)
        << "\" textLength=\"" << std::max(finiteOr(size.X, 1.0), 1.0)
        << "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"rgb(" << channel(text.color.R) << ','
        << channel(text.color.G) << ',' << channel(text.color.B) << ")\" fill-opacity=\""
        << opacityText(std::clamp(finiteOr(text.color.A, 255.0), 0.0, 255.0) / 255.0) << "\">"
        << escapeXml(text.text) << "</text>\n";
}

// The frame, the car and what Floorlock did, every number in the call log's exact form: the
// same text a person typed or the log shows.
void drawCaption(SvgWriter& svg, const KeptFrame& frame, double height) {
    const FrameState& state = frame.state;
    // To the millisecond: a frame's end is a sum of fractions no one typed.
    const auto seconds = static_cast<float>(std::round(frame.time * 1000.0) / 1000.0);
    std::string where =
        "Frame " + std::to_string(frame.number) + " at " + standin::formatFloat(seconds) + " s; ";
    if (!state.height) {
        where += "no car";
    } else if (std::isfinite(*state.height)) {
        where += "car at height " + standin::formatFloat(*state.height);
    } else {
        where += "the car's height was no number (" + standin::formatFloat(*state.height) + ")";
    }
    const std::string settings = captionOf(activityIn(state)) + "; height threshold " +
                                 standin::formatFloat(state.threshold) + ", downward force " +
                                 standin::formatFloat(state.force);
    svg << "<g id=\"caption\" font-family=\"sans-serif\" font-size=\"28\" fill=\"#dddddd\">\n"
        << "<text x=\"24\" y=\"" << height - 62.0 << "\">" << escapeXml(where)
        << "</text>\n<text x=\"24\" y=\"" << height - 24.0 << "\">" << escapeXml(settings)
        << "</text>\n</g>\n";
}

}  // namespace

std::string canvasSvg(const KeptFrame& frame) {
    const standin::Canvas& canvas = frame.canvas;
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
        drawText(svg, canvas, text);
    }
    if (canvas.drawn.empty()) {
        const std::string why = whyNothingWasDrawn(activityIn(frame.state));
        svg << "<text id=\"nothing-drawn\" x=\"" << width / 2.0 << "\" y=\"90\" "
            << "text-anchor=\"middle\" font-family=\"sans-serif\" font-size=\"34\" "
            << "fill=\"#f0c674\">Floorlock drew nothing in this frame"
            << (why.empty() ? std::string() : ": " + escapeXml(why)) << "</text>\n";
    }
    drawCaption(svg, frame, height);
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace floorlock::hostprogram
