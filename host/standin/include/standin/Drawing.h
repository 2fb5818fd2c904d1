#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/CanvasWrapper.h"
#include "bakkesmod/wrappers/sdk_export.h"
#include "bakkesmod/wrappers/structs.h"
#include "standin/CallLog.h"

namespace floorlock::standin {

using TextMeasure = std::function<Vector2F(const std::string& text, float xScale, float yScale)>;

struct DrawnText {
    std::string text;
    Vector2 position;
    LinearColor color;
    float xScale = 0.0F;
    float yScale = 0.0F;
};

// What one frame's canvas ended up with.
struct Canvas {
    Vector2 size;
    // How the host measures texts on it: its font, as it was for the frame.
    std::shared_ptr<const TextMeasure> measure;
    LinearColor color;
    Vector2 position;
    std::vector<DrawnText> drawn;
    // How often the host grew `drawn`: its own allocations in the frame, so that a count of
    // every allocation can be split into the host's and the drawable's.
    std::size_t hostAllocations = 0;
};

// The host's drawing: the drawables plug-ins registered, the frames it draws with them and how
// it measures texts.
class PLUGINSDK_API Drawing {
public:
    explicit Drawing(CallLog& calls);
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    std::size_t drawableCount() const { return drawables_.size(); }
    // Calls every drawable once with a fresh canvas of that size; returns what it holds after.
    Canvas drawFrame(Vector2 size);
    // Calls one drawable only: lets two plug-ins draw on two threads.
    Canvas drawWith(std::size_t drawableIndex, Vector2 size);

    void setTextMeasure(TextMeasure measure);
    const TextMeasure& textMeasure() const { return *measure_; }
    // The default measure: every glyph kGlyphWidth wide at x-scale 1 and kGlyphHeight tall at
    // y-scale 1.
    static constexpr float kGlyphWidth = 9.0F;
    static constexpr float kGlyphHeight = 16.0F;
    static Vector2F defaultTextMeasure(const std::string& text, float xScale, float yScale);

    void add(std::function<void(CanvasWrapper)> drawable);
    // What the host does when a plug-in goes away: it stops calling the plug-in's drawables.
    void forgetPlugin();
    // No drawables, and the default measure.
    void clear();

private:
    CallLog& calls_;
    std::vector<std::function<void(CanvasWrapper)>> drawables_;
    // Shared with the canvases it measured, which keep it as it was for their frame.
    std::shared_ptr<const TextMeasure> measure_;
};

}  // namespace floorlock::standin
