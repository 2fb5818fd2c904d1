#pragma once

#include <cstddef>

// The counting heap behind AllocationCounter: every allocation the program's replacement of
// the global allocation functions makes, and on Windows every allocation its own DLLs make
// through their imports of the C runtime's heap, goes through here.
namespace floorlock::instrumentation::heap {

// Allocates as malloc does, or aligned; counts it while a counter is alive, and fails it (null)
// when it is the one a counter asked to fail.
void* allocate(std::size_t size, std::size_t alignment) noexcept;
// Frees what allocate gave for that alignment, noting the address while a counter is alive.
void release(void* memory, std::size_t alignment) noexcept;
// Grows or shrinks a block as realloc does; a new block counts as an allocation.
void* reallocate(void* memory, std::size_t size) noexcept;

inline constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace floorlock::instrumentation::heap
