#pragma once

#include <filesystem>

// What the program undoes when it is interrupted (Ctrl-C, a termination signal) while it puts
// files in place: each step it registers here is undone by the signal's handler, with calls a
// handler may make, so that an interrupted run leaves no half-written file and every file as it
// was.
namespace floorlock::host {

// Installs the handlers; main() does, once.
void undoOnInterrupt();
// What the handlers do: every step registered and not released is undone, newest first.
void undoInterruptedSteps();

// One step to undo on an interrupt until it is released: a file to remove, or a file to move
// back over another. Steps are undone newest first.
class InterruptUndo {
public:
    InterruptUndo() = default;
    static InterruptUndo removing(const std::filesystem::path& path);
    static InterruptUndo movingBack(const std::filesystem::path& from,
                                    const std::filesystem::path& to);
    InterruptUndo(InterruptUndo&& other) noexcept;
    InterruptUndo& operator=(InterruptUndo&& other) noexcept;
    InterruptUndo(const InterruptUndo&) = delete;
    InterruptUndo& operator=(const InterruptUndo&) = delete;
    ~InterruptUndo();

    // The step is done with: an interrupt no longer undoes it.
    void release() noexcept;

private:
    explicit InterruptUndo(int slot) : slot_(slot) {}

    int slot_ = -1;
};

}  // namespace floorlock::host
