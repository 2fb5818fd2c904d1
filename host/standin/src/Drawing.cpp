#include "standin/Drawing.h"

#include <cstdint>
#include <string>
#include <utility>

namespace floorlock::standin {

namespace {

std::shared_ptr<const TextMeasure> defaultMeasure() {
    return std::make_shared<const TextMeasure>(&Drawing::defaultTextMeasure);
}

}  // namespace

Drawing::Drawing(CallLog& calls) : calls_(calls), measure_(defaultMeasure()) {}

Canvas Drawing::drawFrame(Vector2 size) {
    if (calls_.logging()) {
        calls_.note("host.drawFrame", std::to_string(size.X) + ", " + std::to_string(size.Y));
    }
    Canvas canvas;
    canvas.size = size;
    canvas.measure = measure_;
    // A drawable registered during the frame is first called in the next one.
    const std::vector<std::function<void(CanvasWrapper)>> drawables = drawables_;
    for (const auto& drawable : drawables) {
        drawable(CanvasWrapper(reinterpret_cast<std::uintptr_t>(&canvas)));
    }
    return canvas;
}

Canvas Drawing::drawWith(std::size_t drawableIndex, Vector2 size) {
    const std::function<void(CanvasWrapper)>& drawable = drawables_.at(drawableIndex);
    Canvas canvas;
    canvas.size = size;
    canvas.measure = measure_;
    drawable(CanvasWrapper(reinterpret_cast<std::uintptr_t>(&canvas)));
    return canvas;
}

void Drawing::setTextMeasure(TextMeasure measure) {
    measure_ = std::make_shared<const TextMeasure>(std::move(measure));
}

Vector2F Drawing::defaultTextMeasure(const std::string& text, float xScale, float yScale) {
    return {static_cast<float>(text.size()) * kGlyphWidth * xScale, kGlyphHeight * yScale};
}

void Drawing::add(std::function<void(CanvasWrapper)> drawable) {
    drawables_.push_back(std::move(drawable));
}

void Drawing::forgetPlugin() {
    // Moved out first: destroying a drawable may release the last share of a bound value,
    // whose release must not find the host half-way through its own list.
    std::vector<std::function<void(CanvasWrapper)>> drawables = std::move(drawables_);
    drawables_.clear();
    drawables.clear();
}

void Drawing::clear() {
    forgetPlugin();
    measure_ = defaultMeasure();
}

}  // namespace floorlock::standin
