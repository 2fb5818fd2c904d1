/*
 * Turns one kept frame into an SVG picture: a field, the car at its height, the text the plug-in
 * drew, and a caption with the frame's state. canvasSvg writes these from back to front, as SVG
 * paints later elements over earlier ones. Heights, colours and text sizes may be nan or infinite,
 * so they are checked or replaced before they become coordinates or attributes. If no text was
 * drawn, whyNothingWasDrawn supplies the reason shown in its place.
 */
#include "hostprogram/CanvasPicture.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include "hostprogram/Svg.h"

namespace floorlock::host {

namespace {

// std::clamp hands a nan through unchanged, so values pass here first and reach it as finite
// numbers.
double finiteOr(float value, double fallback) {
    return std::isfinite(value) ? static_cast<double>(value) : fallback;
}

std::string floorlockState(const FrameState& state) {
    if (!state.pluginLoaded) {
        return "Floorlock not loaded";
    }
    std::string text = state.enabled ? "Floorlock on" : "Floorlock off";
    text += state.freeplay ? ", in free play" : ", not in free play";
    text += state.render ? ", readout on" : ", readout off";
    return text;
}

}  // namespace

// The first condition that fails is the answer, so a plug-in that is not loaded is not also called
// off. An empty result means that none of these four explains the empty canvas, and the picture
// then gives no reason.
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
    // The field begins 62 percent down the picture: on a canvas 1080 high at 669.6.
    const double ground = height * 0.62;
    SvgWriter svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << canvas.size.X << "\" height=\""
        << canvas.size.Y << "\" viewBox=\"0 0 " << canvas.size.X << ' ' << canvas.size.Y << "\">\n"
        << "<title>Canvas of frame " << frame.number << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#1d2733\"/>\n"
        << "<rect y=\"" << ground << "\" width=\"100%\" height=\"" << height - ground
        << "\" fill=\"#2f5d3a\"/>\n";

    // The car, seen from the side, its origin as high above the field as the frame had it (one
    // canvas unit to one uu, cut at the top of the picture). A height that was no number has
    // no place, so the car is not drawn.
    if (state.height && std::isfinite(*state.height)) {
        const double carWidth = 118.0;
        const double carHeight = 36.0;
        // A height below 0 is drawn at the ground. At the other end, with the ground at 669.6, a
        // car 5000 up is cut to 633.6, which puts its upper edge at 18.
        const double above =
            std::clamp(static_cast<double>(*state.height), 0.0, ground - carHeight);
        const double carX = width * 0.5 - carWidth / 2.0;
        // The origin is the middle of the 36 units of the car, hence the half: at height 17 over a
        // ground of 669.6 the upper edge is at 634.6.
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
        const auto channel = [](float value) {
            // Clamped before rounding, since lround has no defined result for a number too large
            // for it: 300 becomes 255, and nan becomes 0.
            return static_cast<int>(std::lround(std::clamp(finiteOr(value, 0.0), 0.0, 255.0)));
        };
        // As wide and tall as the canvas measures the text at the scales it was drawn with.
        const Vector2F size = (*canvas.measure)(text.text, text.xScale, text.yScale);
        // Size and length have a floor of 1, so that text measured as 0 or less does not give
        // attributes SVG refuses. A size that is no number becomes 16 high and 1 wide.
        svg << "<text x=\"" << text.position.X << "\" y=\"" << text.position.Y
            << "\" dominant-baseline=\"hanging\" font-family=\"monospace\" font-size=\""
            << std::max(finiteOr(size.Y, 16.0), 1.0) << "\" textLength=\""
            << std::max(finiteOr(size.X, 1.0), 1.0)
            << "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"rgb(" << channel(text.color.R) << ','
            << channel(text.color.G) << ',' << channel(text.color.B) << ")\" fill-opacity=\""
            << std::clamp(finiteOr(text.color.A, 255.0), 0.0, 255.0) / 255.0 << "\">"
            << escapeXml(text.text) << "</text>\n";
    }
    // Depends on the drawn text alone, so a frame without a car but with a readout gets no such
    // message.
    if (canvas.drawn.empty()) {
        const std::string why = whyNothingWasDrawn(state);
        svg << "<text id=\"nothing-drawn\" x=\"" << width / 2.0 << "\" y=\"90\" "
            << "text-anchor=\"middle\" font-family=\"sans-serif\" font-size=\"34\" "
            << "fill=\"#f0c674\">Floorlock drew nothing in this frame"
            << (why.empty() ? std::string() : ": " + escapeXml(why)) << "</text>\n";
    }

    SvgWriter where;
    {
        // The writer gives one decimal, too few to tell neighbouring frames apart, so the time is
        // formatted here with three: 1.25 reads "1.250".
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
    // Both caption lines are placed from the lower edge, at 1018 and 1056 on a canvas 1080 high,
    // and come last so that they lie over everything else.
    svg << "<g id=\"caption\" font-family=\"sans-serif\" font-size=\"28\" fill=\"#dddddd\">\n"
        << "<text x=\"24\" y=\"" << height - 62.0 << "\">" << escapeXml(where.str())
        << "</text>\n<text x=\"24\" y=\"" << height - 24.0 << "\">" << escapeXml(settings)
        << "</text>\n</g>\n</svg>\n";
    return svg.str();
}

}  // namespace floorlock::host
