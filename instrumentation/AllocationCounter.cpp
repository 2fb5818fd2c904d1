#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
// Each DLL carries its own static C++ runtime, so the module's allocations never reach the
// program's replacement.
#define FLOORLOCK_REPLACE_ALLOCATION 0
#define FLOORLOCK_NO_COUNTING_REASON \
    "the module's allocations do not reach the program's on Windows"
#elif defined(__SANITIZE_THREAD__)
#define FLOORLOCK_REPLACE_ALLOCATION 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FLOORLOCK_REPLACE_ALLOCATION 0
#endif
#endif
#ifndef FLOORLOCK_REPLACE_ALLOCATION
#define FLOORLOCK_REPLACE_ALLOCATION 1
#endif
#ifndef FLOORLOCK_NO_COUNTING_REASON
#define FLOORLOCK_NO_COUNTING_REASON "ThreadSanitizer's runtime brings its own allocation functions"
#endif

namespace {

constexpr std::size_t kFreedCapacity = 4096;

std::atomic<bool> counting{false};
std::atomic<std::size_t> allocationCount{0};
std::atomic<std::size_t> freedCount{0};
std::atomic<std::size_t> failCountdown{0};
std::atomic<bool> failureHappened{false};
const void* freedAddresses[kFreedCapacity];

#if FLOORLOCK_REPLACE_ALLOCATION
void* allocate(std::size_t size, std::size_t alignment) {
    if (counting.load(std::memory_order_relaxed)) {
        if (failCountdown.load(std::memory_order_relaxed) != 0 && --failCountdown == 0) {
            failureHappened = true;
            return nullptr;
        }
        allocationCount.fetch_add(1, std::memory_order_relaxed);
    }
    if (size == 0) {
        size = 1;
    }
    void* memory = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        memory = std::malloc(size);
    } else {
        const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
        memory = std::aligned_alloc(alignment, rounded);
    }
    return memory;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment) {
    void* memory = allocate(size, alignment);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

void release(void* memory) noexcept {
    if (memory == nullptr) {
        return;
    }
    if (counting.load(std::memory_order_relaxed)) {
        const std::size_t slot = freedCount.fetch_add(1, std::memory_order_relaxed);
        if (slot < kFreedCapacity) {
            freedAddresses[slot] = memory;
        }
    }
    std::free(memory);
}

constexpr std::size_t kPlain = alignof(std::max_align_t);
#endif

}  // namespace

namespace testsupport {

AllocationCounter::AllocationCounter() {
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

void AllocationCounter::failAllocation(std::size_t nth) {
    failureHappened = false;
    failCountdown = nth;
}

bool AllocationCounter::failed() const {
    return failureHappened.load();
}

bool AllocationCounter::available() {
    return FLOORLOCK_REPLACE_ALLOCATION != 0;
}

const char* AllocationCounter::unavailableReason() {
    return FLOORLOCK_NO_COUNTING_REASON;
}

std::size_t AllocationCounter::allocations() const {
    return allocationCount.load();
}

std::vector<const void*> AllocationCounter::freed() const {
    const bool wasCounting = counting.exchange(false);
    std::size_t count = freedCount.load();
    if (count > kFreedCapacity) {
        count = kFreedCapacity;
    }
    std::vector<const void*> addresses(freedAddresses, freedAddresses + count);
    counting = wasCounting;
    return addresses;
}

}  // namespace testsupport

#if FLOORLOCK_REPLACE_ALLOCATION
// Every replaceable form, so that no sanitizer runtime brings a second definition of any.
void* operator new(std::size_t size) {
    return allocateOrThrow(size, kPlain);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size, kPlain);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* memory) noexcept {
    release(memory);
}
void operator delete[](void* memory) noexcept {
    release(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    release(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    release(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    release(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    release(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    release(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    release(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    release(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    release(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    release(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    release(memory);
}
#endif
