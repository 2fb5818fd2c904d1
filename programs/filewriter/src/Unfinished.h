#pragma once

#include <cstddef>
#include <filesystem>
#include <system_error>

#include "filewriter/System.h"

// The new files not yet put in their targets' place, each known to the signal clean-up from
// the moment it exists until it is renamed or removed. Only WholeFile.cpp makes them.
namespace floorlock::filewriter::detail {

// As many as may wait at once; each path as long as the longest a system here takes.
inline constexpr std::size_t kSlots = 8;
inline constexpr std::size_t kLongestPath = 4096;

// Makes a new file in the folder, under a name of this process's own that is at least
// `atLeast` bytes long and never another's: what is there already is skipped, never touched.
// Its path, where it is open and the slot that keeps it for the clean-up; or the system's
// reason it could not be made.
std::error_code makeUnfinished(System& system, const std::filesystem::path& folder,
                               std::size_t atLeast, std::filesystem::path& path, File& file,
                               std::size_t& slot);

// The file is renamed or removed: a signal leaves its name alone from now on.
void forgetUnfinished(std::size_t slot) noexcept;

// The path kept in a slot, or null; a signal handler may call it.
const char* unfinishedPath(std::size_t slot) noexcept;

// The ending signals held back while a file is made and kept, so that none comes between the
// two; the thread's signal mask as it was afterwards (SignalsPosix.cpp, SignalsWindows.cpp).
class SignalsHeld {
public:
    SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    ~SignalsHeld();

private:
    alignas(8) unsigned char saved_[128];  // a sigset_t on POSIX
};

long processId();

}  // namespace floorlock::filewriter::detail
