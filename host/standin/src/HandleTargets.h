#pragma once

#include <cstdint>

#include "standin/World.h"

// What the SDK's handles reach: a handle holds the address of the part of the stand-in's world
// it stands for, and every handle reports to the world's call log.
namespace floorlock::standin::detail {

template <class Object>
Object& objectAt(std::uintptr_t address) {
    return *reinterpret_cast<Object*>(address);
}

inline CallLog& calls() {
    return world().calls();
}

}  // namespace floorlock::standin::detail
