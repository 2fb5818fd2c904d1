/*
 * Counts heap allocations, notes the addresses of freed blocks and can make a chosen allocation
 * fail, all while an AllocationCounter exists. The replaced new and delete operators lead to
 * heap::allocate and heap::release, which consult failsNow and noteFreed. Those work on atomics
 * shared by the whole program: the constructor zeroes them and turns counting on, the destructor
 * turns it off. Use one counter at a time, since a second would wipe the first one's numbers.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "CountingHeap.h"
#include "ModuleImportHooks.h"

#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer by this macro, Clang through __has_feature. The latter is tested
// in a nested #if, as a preprocessor without it could not parse the call.
#define FLOORLOCK_REPLACE_ALLOCATION 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FLOORLOCK_REPLACE_ALLOCATION 0
#endif
#endif
#ifndef FLOORLOCK_REPLACE_ALLOCATION
#define FLOORLOCK_REPLACE_ALLOCATION 1
#endif

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace {

// A fixed array, because recording a free must not itself allocate. Later frees still raise
// freedCount, but their addresses are not kept.
constexpr std::size_t kFreedCapacity = 4096;

std::atomic<bool> counting{false};
std::atomic<std::size_t> allocationCount{0};
std::atomic<std::size_t> freedCount{0};
// How many allocations remain up to and including the one to fail; 0 means none is to fail.
std::atomic<std::size_t> failCountdown{0};
std::atomic<bool> failureHappened{false};
// Kept as numbers: a freed block's address is only ever compared.
std::uintptr_t freedAddresses[kFreedCapacity];

// True when this allocation is the one asked to fail; counts it otherwise.
bool failsNow() noexcept {
    if (!counting.load(std::memory_order_relaxed)) {
        return false;
    }
    // With failAllocation(3) the countdown goes 3, 2, 1: the first two calls leave it above 0 and
    // are counted, the third brings it to 0 and fails uncounted. At 0 it is no longer decremented,
    // so later allocations go through.
    if (failCountdown.load(std::memory_order_relaxed) != 0 && --failCountdown == 0) {
        failureHappened = true;
        return true;
    }
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return false;
}

void noteFreed(std::uintptr_t memory) noexcept {
    if (memory != 0 && counting.load(std::memory_order_relaxed)) {
        // fetch_add gives each thread a slot of its own, so two frees at once do not write to the
        // same place.
        const std::size_t slot = freedCount.fetch_add(1, std::memory_order_relaxed);
        if (slot < kFreedCapacity) {
            freedAddresses[slot] = memory;
        }
    }
}

}  // namespace

namespace floorlock::instrumentation::heap {

void* allocate(std::size_t size, std::size_t alignment) noexcept {
    // A planned failure looks like exhausted memory: a null here, which allocateOrThrow turns into
    // bad_alloc.
    if (failsNow()) {
        return nullptr;
    }
    // malloc(0) may return null, which callers would take for a failure.
    if (size == 0) {
        size = 1;
    }
    if (alignment <= kPlain) {
        return std::malloc(size);
    }
#if defined(_WIN32)
    return _aligned_malloc(size, alignment);
#else
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes at alignment 64 become 163 / 64 * 64 = 128.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded);
#endif
}

// The alignment must be the one given to allocate: on Windows, blocks from _aligned_malloc have to
// go back through _aligned_free.
void release(void* memory, std::size_t alignment) noexcept {
    if (memory == nullptr) {
        return;
    }
    // Noted before the block is given back, while the pointer's value may still be used.
    noteFreed(reinterpret_cast<std::uintptr_t>(memory));
#if defined(_WIN32)
    if (alignment > kPlain) {
        _aligned_free(memory);
        return;
    }
#else
    static_cast<void>(alignment);
#endif
    std::free(memory);
}

void* reallocate(void* memory, std::size_t size) noexcept {
    if (memory == nullptr) {
        return allocate(size, kPlain);
    }
    // Decided before realloc is called, so the caller's block stays valid, as after a real
    // failure. A call that gets past this counts as an allocation even if the block then stays in
    // place.
    if (failsNow()) {
        return nullptr;
    }
    // Taken as a number beforehand, since the old pointer may not be used once realloc has moved
    // the block.
    const auto before = reinterpret_cast<std::uintptr_t>(memory);
    void* moved = std::realloc(memory, size);
    // Only a move frees the old address. On null the old block is still the caller's, and a block
    // resized in place was never given up.
    if (moved != nullptr && reinterpret_cast<std::uintptr_t>(moved) != before) {
        noteFreed(before);
    }
    return moved;
}

}  // namespace floorlock::instrumentation::heap

namespace floorlock::instrumentation {

AllocationCounter::AllocationCounter() {
    // Modules loaded since the last counter (a test loads the module afresh) get their hooks.
    hookModuleAllocations();
    // Zeroed after the hooks are set, with counting turned on last, so that this setup does not
    // show up in a first counter's numbers.
    allocationCount = 0;
    freedCount = 0;
    failCountdown = 0;
    failureHappened = false;
    counting = true;
}

AllocationCounter::~AllocationCounter() {
    counting = false;
    failCountdown = 0;
}

// Counts from this call, not from the counter's construction: 1 fails the next allocation, 0 calls
// off a planned failure. The flag is cleared so that failed() speaks of the latest request.
void AllocationCounter::failAllocation(std::size_t nth) {
    failureHappened = false;
    failCountdown = nth;
}

bool AllocationCounter::failed() const {
    return failureHappened.load();
}

// False in a ThreadSanitizer build, where the operators at the end are left out; unavailableReason
// gives the text for that case.
bool AllocationCounter::available() {
    return FLOORLOCK_REPLACE_ALLOCATION != 0;
}

const char* AllocationCounter::unavailableReason() {
    return "ThreadSanitizer's runtime brings its own allocation functions";
}

std::size_t AllocationCounter::allocations() const {
    return allocationCount.load();
}

std::vector<const void*> AllocationCounter::freed() const {
    // Paused because the vector below allocates through the replaced operator new, which would
    // otherwise raise the count or use up a planned failure.
    const bool wasCounting = counting.exchange(false);
    std::size_t count = freedCount.load();
    // freedCount goes on past the array: after 5000 frees only the first 4096 addresses can be
    // returned.
    if (count > kFreedCapacity) {
        count = kFreedCapacity;
    }
    std::vector<const void*> addresses;
    addresses.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        addresses.push_back(reinterpret_cast<const void*>(freedAddresses[index]));
    }
    counting = wasCounting;
    return addresses;
}

}  // namespace floorlock::instrumentation

#if FLOORLOCK_REPLACE_ALLOCATION
namespace {

namespace heap = floorlock::instrumentation::heap;
using heap::kPlain;

// heap::allocate is noexcept and reports failure by null, but the plain forms of new must throw
// instead.
void* allocateOrThrow(std::size_t size, std::size_t alignment) {
    void* memory = heap::allocate(size, alignment);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

std::size_t aligned(std::align_val_t alignment) {
    return static_cast<std::size_t>(alignment);
}

}  // namespace

// Every replaceable form, so that no sanitizer runtime brings a second definition of any.
void* operator new(std::size_t size) {
    return allocateOrThrow(size, kPlain);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size, kPlain);
}
// The nothrow forms hand the null on to the caller, so a planned failure shows there as a null
// pointer.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return heap::allocate(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return heap::allocate(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, aligned(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, aligned(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return heap::allocate(size, aligned(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return heap::allocate(size, aligned(alignment));
}
void operator delete(void* memory) noexcept {
    heap::release(memory, kPlain);
}
void operator delete[](void* memory) noexcept {
    heap::release(memory, kPlain);
}
// Called by the language when a constructor throws after a nothrow new, so it has to match that
// form's allocation.
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    heap::release(memory, kPlain);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    heap::release(memory, kPlain);
}
// The size is not needed: free finds the block from its address alone.
void operator delete(void* memory, std::size_t) noexcept {
    heap::release(memory, kPlain);
}
void operator delete[](void* memory, std::size_t) noexcept {
    heap::release(memory, kPlain);
}
// Passes the alignment on, so that release picks the function that matches how the block was
// allocated.
void operator delete(void* memory, std::align_val_t alignment) noexcept {
    heap::release(memory, aligned(alignment));
}
void operator delete[](void* memory, std::align_val_t alignment) noexcept {
    heap::release(memory, aligned(alignment));
}
void operator delete(void* memory, std::size_t, std::align_val_t alignment) noexcept {
    heap::release(memory, aligned(alignment));
}
void operator delete[](void* memory, std::size_t, std::align_val_t alignment) noexcept {
    heap::release(memory, aligned(alignment));
}
void operator delete(void* memory, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    heap::release(memory, aligned(alignment));
}
void operator delete[](void* memory, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    heap::release(memory, aligned(alignment));
}
#endif
