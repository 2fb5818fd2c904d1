#include "Floorlock.h"

// The host calls the drawable, and so this, once per drawn frame. The canvas is released when
// the call ends, whichever way it ends.
void Floorlock::onDraw(CanvasWrapper canvas) {
    if (!enforceGround()) {
        return;
    }
    if (*render) {
        drawReadout(canvas);
    }
}
