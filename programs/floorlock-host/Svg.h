#pragma once

#include <string>
#include <vector>

#include "Session.h"
#include "standin/World.h"

// Pictures of a session a person would rather look at than read.
namespace floorlock_host {

// The car's height over the session, the threshold line and the spans where Floorlock was on.
std::string heightPlotSvg(const std::vector<FrameRecord>& frames);

// A frame's canvas as the readout drew it: each text at its position, in its colour.
std::string canvasSvg(const standin::Canvas& canvas, std::size_t frameNumber);

// Text made safe for an XML document's character data and attribute values.
std::string escapeXml(const std::string& text);

}  // namespace floorlock_host
