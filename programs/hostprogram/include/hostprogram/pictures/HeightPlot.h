#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "hostprogram/session/FrameHistory.h"
#include "hostprogram/session/SessionMark.h"

namespace floorlock::hostprogram {

// The car's height over the session: the ground, the threshold, the spans where Floorlock was
// enforcing (on, loaded and in free play), the frames where it pushed the car down, gaps where
// there was no car or its height was no number, every mark of the session with its label, and
// the frame the canvas picture shows. The height axis is fitted to the enforcing spans and the
// threshold, so that what Floorlock did fills the picture; flights above it are cut at the top
// and said so.
struct HeightPlot {
    const FrameHistory* history = nullptr;
    const std::vector<SessionMark>* marks = nullptr;
    std::size_t unmarkedChanges = 0;
    std::optional<double> canvasTime;  // when the canvas picture's frame ended
};

std::string heightPlotSvg(const HeightPlot& plot);

}  // namespace floorlock::hostprogram
