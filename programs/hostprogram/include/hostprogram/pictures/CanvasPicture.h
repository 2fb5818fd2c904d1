#pragma once

#include <cstddef>
#include <string>

#include "hostprogram/session/Session.h"
#include "standin/World.h"

namespace floorlock::hostprogram {

// A frame's canvas as the readout drew it: each text at its position, in its colour, as wide
// and tall as the canvas's text measure makes it; the car beside, at its height; and a caption
// with the frame, the car, Floorlock's state, the threshold and the force. A frame that drew
// nothing says why in plain words.
std::string canvasSvg(const KeptFrame& frame);

// Why Floorlock drew nothing in a frame where it did that, in plain words, or empty if its
// rules have it draw.
std::string whyNothingWasDrawn(Activity activity);

}  // namespace floorlock::hostprogram
