// The canvas handed to drawables: it records every operation and what ends up drawn.
#include "bakkesmod/wrappers/CanvasWrapper.h"

#include <string>
#include <utility>

#include "standin/Operations.h"
#include "standin/World.h"

namespace {

// The address is that of a Canvas local to drawFrame or drawWith, so a handle may be drawn on only
// while the drawable runs and must not be kept for later.
floorlock::standin::Canvas& canvasAt(std::uintptr_t address) {
    return *reinterpret_cast<floorlock::standin::Canvas*>(address);
}

// Shared by DrawString and GetStringSize so that their logged arguments read alike: Hi at scales 1
// and 1.5 gives "Hi", 1, 1.5.
std::string textAndScales(const std::string& text, float xScale, float yScale) {
    return floorlock::standin::quote(text) + ", " + floorlock::standin::formatFloat(xScale) + ", " +
           floorlock::standin::formatFloat(yScale);
}

}  // namespace

CanvasWrapper::CanvasWrapper(std::uintptr_t address) : address_(address) {
    floorlock::standin::world().countHandle(floorlock::standin::HandleKind::Canvas, 1);
}

CanvasWrapper::CanvasWrapper(const CanvasWrapper& other) : address_(other.address_) {
    // Counted only once the copy exists, so that a failed copy leaves no handle behind.
    floorlock::standin::world().copying(floorlock::standin::op::kCanvasCopy,
                                        [] { return std::string("copy"); });
    floorlock::standin::world().countHandle(floorlock::standin::HandleKind::Canvas, 1);
}

CanvasWrapper& CanvasWrapper::operator=(const CanvasWrapper& other) = default;

CanvasWrapper::~CanvasWrapper() {
    floorlock::standin::world().lifecycle(floorlock::standin::op::kCanvasRelease, "");
    floorlock::standin::world().countHandle(floorlock::standin::HandleKind::Canvas, -1);
}

// The colour stays on the canvas until the next call; text drawn earlier keeps the colour it was
// drawn with.
void CanvasWrapper::SetColor(LinearColor color) {
    floorlock::standin::world().enter(floorlock::standin::op::kSetColor, [&] {
        return floorlock::standin::formatFloat(color.R) + ", " +
               floorlock::standin::formatFloat(color.G) + ", " +
               floorlock::standin::formatFloat(color.B) + ", " +
               floorlock::standin::formatFloat(color.A);
    });
    canvasAt(address_).color = color;
}

void CanvasWrapper::SetPosition(Vector2 position) {
    floorlock::standin::world().enter(floorlock::standin::op::kSetPosition, [&] {
        return std::to_string(position.X) + ", " + std::to_string(position.Y);
    });
    canvasAt(address_).position = position;
}

void CanvasWrapper::DrawString(std::string text, float xScale, float yScale) {
    floorlock::standin::world().enter(floorlock::standin::op::kDrawString,
                                      [&] { return textAndScales(text, xScale, yScale); });
    floorlock::standin::Canvas& canvas = canvasAt(address_);
    // A full list has to reallocate in the push below, so the growth is counted here, while it can
    // still be seen. A list without storage counts too, since 0 equals 0.
    if (canvas.drawn.size() == canvas.drawn.capacity()) {
        ++canvas.hostAllocations;
    }
    // Position and colour are copied as they stand now. Drawing does not advance the position, so
    // two strings without a SetPosition between them land on the same spot.
    canvas.drawn.push_back(floorlock::standin::DrawnText{std::move(text), canvas.position,
                                                         canvas.color, xScale, yScale});
}

Vector2F CanvasWrapper::GetStringSize(std::string text, float xScale, float yScale) {
    floorlock::standin::world().enter(floorlock::standin::op::kGetStringSize,
                                      [&] { return textAndScales(text, xScale, yScale); });
    // The canvas took its share of the text measure when it was set up, so a setTextMeasure during
    // a frame takes effect in the next one.
    return (*canvasAt(address_).measure)(text, xScale, yScale);
}

Vector2 CanvasWrapper::GetSize() {
    floorlock::standin::world().enter(floorlock::standin::op::kGetSize);
    return canvasAt(address_).size;
}
