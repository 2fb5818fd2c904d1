#include <cstdint>
#include <string>
#include <utility>

#include "Floorlock.h"
#include "ReadoutLayout.h"
#include "ValuesText.h"
#include "bakkesmod/wrappers/CanvasWrapper.h"
#include "bakkesmod/wrappers/structs.h"

namespace {

constexpr LinearColor kGreen{0.0F, 255.0F, 0.0F, 255.0F};
constexpr LinearColor kRed{255.0F, 0.0F, 0.0F, 255.0F};

// Texts are measured at one scale and drawn at another: the host's sizes for (2, 1) are what
// places the lines.
constexpr float kMeasureXScale = 2.0F;
constexpr float kMeasureYScale = 1.0F;
constexpr float kDrawXScale = 2.0F;
constexpr float kDrawYScale = 2.0F;

}  // namespace

void Floorlock::drawReadout(CanvasWrapper& canvas) const {
    namespace layout = floorlock::layout;

    canvas.SetColor(kGreen);
    // Made on the first readout and kept until the module is unloaded, so that a draw costs
    // no allocation for a text that never changes; the first-use guard makes it safe for two
    // plug-ins drawing at once.
    static const std::string enabledBanner = "Floorlock is enabled";

    // Made afresh in every readout, so a changed setting shows on the next frame.
    std::string valuesText = floorlock::formatValuesText(*heightThreshold, *downwardForce);

    // As the banner: made once, on the first readout, and kept.
    static const std::string aboveThresholdText = "Car is above threshold";

    const Vector2F bannerSize = canvas.GetStringSize(enabledBanner, kMeasureXScale, kMeasureYScale);
    const Vector2F valuesSize = canvas.GetStringSize(valuesText, kMeasureXScale, kMeasureYScale);
    const Vector2F warningSize =
        canvas.GetStringSize(aboveThresholdText, kMeasureXScale, kMeasureYScale);

    const std::int32_t w1 = layout::truncateToInt32(bannerSize.X);
    const std::int32_t h1 = layout::truncateToInt32(bannerSize.Y);
    const std::int32_t w2 = layout::truncateToInt32(valuesSize.X);
    const std::int32_t h2 = layout::truncateToInt32(valuesSize.Y);
    const std::int32_t w3 = layout::truncateToInt32(warningSize.X);
    const std::int32_t h3 = layout::truncateToInt32(warningSize.Y);

    const std::int32_t canvasWidth = canvas.GetSize().X;

    canvas.SetPosition(Vector2{layout::centredX(canvasWidth, w1), layout::line1Y(h1)});
    canvas.DrawString(enabledBanner, kDrawXScale, kDrawYScale);

    canvas.SetPosition(Vector2{layout::centredX(canvasWidth, w2), layout::line2Y(h1, h2)});
    canvas.DrawString(std::move(valuesText), kDrawXScale, kDrawYScale);

    if (carAboveThreshold) {
        canvas.SetColor(kRed);
        canvas.SetPosition(Vector2{layout::centredX(canvasWidth, w3), layout::line3Y(h1, h2, h3)});
        canvas.DrawString(aboveThresholdText, kDrawXScale, kDrawYScale);
    }
}
