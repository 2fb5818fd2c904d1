#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace floorlock::standin {

enum class HandleKind : std::size_t {
    CVar,
    Car,
    Canvas,
    SettingsService,
    GameService,
};
inline constexpr std::size_t kHandleKindCount = 5;

// The host's handles alive of each kind: counted as they are made and released.
class HandleCounts {
public:
    void made(HandleKind kind);
    void released(HandleKind kind);
    long live(HandleKind kind) const;
    long live() const;

private:
    std::array<std::atomic<long>, kHandleKindCount> live_{};
};

}  // namespace floorlock::standin
