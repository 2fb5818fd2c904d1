// The canvas handed to drawables: it records every operation and what ends up drawn.
#include "bakkesmod/wrappers/CanvasWrapper.h"

#include <string>
#include <utility>

#include "standin/Operations.h"
#include "standin/World.h"

namespace {

standin::Canvas& canvasAt(std::uintptr_t address) {
    return *reinterpret_cast<standin::Canvas*>(address);
}

std::string textAndScales(const std::string& text, float xScale, float yScale) {
    return standin::quote(text) + ", " + standin::formatFloat(xScale) + ", " +
           standin::formatFloat(yScale);
}

}  // namespace

CanvasWrapper::CanvasWrapper(std::uintptr_t address) : address_(address) {
    standin::world().countHandle(standin::HandleKind::Canvas, 1);
}

CanvasWrapper::CanvasWrapper(const CanvasWrapper& other) : address_(other.address_) {
    // Counted only once the copy exists, so that a failed copy leaves no handle behind.
    standin::world().copying(standin::op::kCanvasCopy, [] { return std::string("copy"); });
    standin::world().countHandle(standin::HandleKind::Canvas, 1);
}

CanvasWrapper& CanvasWrapper::operator=(const CanvasWrapper& other) = default;

CanvasWrapper::~CanvasWrapper() {
    standin::world().lifecycle(standin::op::kCanvasRelease, "");
    standin::world().countHandle(standin::HandleKind::Canvas, -1);
}

void CanvasWrapper::SetColor(LinearColor color) {
    standin::world().enter(standin::op::kSetColor, [&] {
        return standin::formatFloat(color.R) + ", " + standin::formatFloat(color.G) + ", " +
               standin::formatFloat(color.B) + ", " + standin::formatFloat(color.A);
    });
    canvasAt(address_).color = color;
}

void CanvasWrapper::SetPosition(Vector2 position) {
    standin::world().enter(standin::op::kSetPosition, [&] {
        return std::to_string(position.X) + ", " + std::to_string(position.Y);
    });
    canvasAt(address_).position = position;
}

void CanvasWrapper::DrawString(std::string text, float xScale, float yScale) {
    standin::world().enter(standin::op::kDrawString,
                           [&] { return textAndScales(text, xScale, yScale); });
    standin::Canvas& canvas = canvasAt(address_);
    if (canvas.drawn.size() == canvas.drawn.capacity()) {
        ++canvas.hostAllocations;
    }
    canvas.drawn.push_back(
        standin::DrawnText{std::move(text), canvas.position, canvas.color, xScale, yScale});
}

Vector2F CanvasWrapper::GetStringSize(std::string text, float xScale, float yScale) {
    standin::world().enter(standin::op::kGetStringSize,
                           [&] { return textAndScales(text, xScale, yScale); });
    return (*canvasAt(address_).measure)(text, xScale, yScale);
}

Vector2 CanvasWrapper::GetSize() {
    standin::world().enter(standin::op::kGetSize);
    return canvasAt(address_).size;
}
