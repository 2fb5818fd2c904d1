#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "FrameRecord.h"
#include "standin/World.h"

// Pictures of a session a person would rather look at than read.
namespace floorlock_host {

// The car's height over the session: the threshold, the spans where Floorlock was enforcing
// (on, loaded and in free play), gaps where there was no car, the script's changes as marks,
// and the frame the canvas picture shows. The height axis is fitted to the enforcing spans and
// the threshold, so that what Floorlock did fills the picture; flights above it are cut at the
// top and said so.
struct HeightPlot {
    const FrameHistory* history = nullptr;
    const std::vector<SessionMark>* marks = nullptr;
    std::size_t unmarkedChanges = 0;
    std::optional<double> canvasTime;  // when the canvas picture's frame ended
};
std::string heightPlotSvg(const HeightPlot& plot);

// What the canvas picture says about its frame.
struct CanvasCaption {
    std::size_t frame = 0;
    double time = 0.0;
    std::optional<float> height;  // none: no car
};

// A frame's canvas as the readout drew it: each text at its position, in its colour, as wide
// and tall as the host's text measure makes it; the car beside, at its height, and a caption.
std::string canvasSvg(const standin::Canvas& canvas, const CanvasCaption& caption,
                      const standin::TextMeasure& measure);

// Text made safe for an XML document's character data and attribute values.
std::string escapeXml(const std::string& text);

}  // namespace floorlock_host
