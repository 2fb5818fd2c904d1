#pragma once

#include <cstdint>
#include <string>

#include "bakkesmod/wrappers/sdk_export.h"
#include "bakkesmod/wrappers/structs.h"

// The surface the host hands to drawables for one drawn frame.
class PLUGINSDK_API CanvasWrapper {
public:
    explicit CanvasWrapper(std::uintptr_t address);
    CanvasWrapper(const CanvasWrapper& other);
    CanvasWrapper& operator=(const CanvasWrapper& other);
    ~CanvasWrapper();

    // Colour of every later DrawString.
    void SetColor(LinearColor color);
    // Top-left corner of the next DrawString.
    void SetPosition(Vector2 position);
    void DrawString(std::string text, float xScale, float yScale);
    // Width and height of the text as DrawString would lay it out with those scales.
    Vector2F GetStringSize(std::string text, float xScale, float yScale);
    Vector2 GetSize();

    std::uintptr_t address() const { return address_; }

private:
    std::uintptr_t address_;
};
