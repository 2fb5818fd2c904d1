// The canvas handed to drawables: it logs every operation and keeps what ends up drawn.
#include "bakkesmod/wrappers/CanvasWrapper.h"

#include <string>
#include <utility>

#include "HandleTargets.h"
#include "standin/Operations.h"
#include "standin/World.h"

namespace standin = floorlock::standin;

namespace {

using standin::HandleKind;
using standin::detail::calls;

// Shared by DrawString and GetStringSize, so that both log alike: the text Hi with scales 1 and
// 1.5 gives `"Hi", 1, 1.5`.
std::string textAndScales(const std::string& text, float xScale, float yScale) {
    return standin::quote(text) + ", " + standin::formatFloat(xScale) + ", " +
           standin::formatFloat(yScale);
}

}  // namespace

// Only counts the handle; a copy is reported through handleCopied instead. The address must be
// that of a standin::Canvas that outlives the use of the handle, as objectAt dereferences it
// unchecked.
CanvasWrapper::CanvasWrapper(std::uintptr_t address) : address_(address) {
    calls().handleMade(HandleKind::Canvas);
}

CanvasWrapper::CanvasWrapper(const CanvasWrapper& other) : address_(other.address_) {
    calls().handleCopied(HandleKind::Canvas, standin::op::kCanvasCopy,
                         [] { return std::string("copy"); });
}

// Assignment only changes which canvas is reached. The number of live handles stays the same, so
// nothing is reported.
CanvasWrapper& CanvasWrapper::operator=(const CanvasWrapper& other) = default;

CanvasWrapper::~CanvasWrapper() {
    calls().handleReleased(HandleKind::Canvas, standin::op::kCanvasRelease, "");
}

void CanvasWrapper::SetColor(LinearColor color) {
    calls().enter(standin::op::kSetColor, [&] {
        return standin::formatFloat(color.R) + ", " + standin::formatFloat(color.G) + ", " +
               standin::formatFloat(color.B) + ", " + standin::formatFloat(color.A);
    });
    // The color is kept on the canvas, not in the handle, so it also holds for draws made through
    // another copy of the handle.
    standin::detail::objectAt<standin::Canvas>(address_).color = color;
}

void CanvasWrapper::SetPosition(Vector2 position) {
    calls().enter(standin::op::kSetPosition,
                  [&] { return std::to_string(position.X) + ", " + std::to_string(position.Y); });
    standin::detail::objectAt<standin::Canvas>(address_).position = position;
}

void CanvasWrapper::DrawString(std::string text, float xScale, float yScale) {
    calls().enter(standin::op::kDrawString, [&] { return textAndScales(text, xScale, yScale); });
    standin::Canvas& canvas = standin::detail::objectAt<standin::Canvas>(address_);
    // A full list must grow in the push_back below, and that allocation is the host's, not the
    // drawable's. With 4 of 4 places taken the counter goes up; with 3 of 4 it does not.
    if (canvas.drawn.size() == canvas.drawn.capacity()) {
        ++canvas.hostAllocations;
    }
    // Position and color are stored with the text, so a later SetPosition or SetColor leaves it as
    // drawn. The text may be moved only here, after enter has had its chance to quote it.
    canvas.drawn.push_back(
        standin::DrawnText{std::move(text), canvas.position, canvas.color, xScale, yScale});
}

Vector2F CanvasWrapper::GetStringSize(std::string text, float xScale, float yScale) {
    calls().enter(standin::op::kGetStringSize, [&] { return textAndScales(text, xScale, yScale); });
    // The measure comes from Drawing, which puts its current one on each canvas it makes. Nothing
    // is added to the drawn texts.
    return (*standin::detail::objectAt<standin::Canvas>(address_).measure)(text, xScale, yScale);
}

Vector2 CanvasWrapper::GetSize() {
    calls().enter(standin::op::kGetSize);
    return standin::detail::objectAt<standin::Canvas>(address_).size;
}
