#include "allocation_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace vardel::test {
namespace {

std::atomic<long> gCountdown{0};  // 0: disarmed
std::atomic<bool> gFailed{false};
std::atomic<std::size_t> gLargest{0};

void noteSize(std::size_t size) {
    std::size_t seen = gLargest.load(std::memory_order_relaxed);
    while (size > seen && !gLargest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

void* allocate(std::size_t size) {
    noteSize(size);
    if (gCountdown.load(std::memory_order_relaxed) > 0 && gCountdown.fetch_sub(1) == 1) {
        gFailed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    noteSize(size);
    if (gCountdown.load(std::memory_order_relaxed) > 0 && gCountdown.fetch_sub(1) == 1) {
        gFailed = true;
        throw std::bad_alloc();
    }
    const std::size_t a = static_cast<std::size_t>(alignment);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

}  // namespace

void armAllocationFailure(long n) {
    gFailed = false;
    gCountdown = n;
}

bool disarmAllocationFailure() {
    gCountdown = 0;
    return gFailed.exchange(false);
}

void resetLargestAllocation() { gLargest = 0; }

std::size_t largestAllocation() { return gLargest.load(); }

long failEachAllocationInTurn(const std::function<void()>& prepare, const std::function<void()>& act,
                              const std::function<void(bool failed)>& check) {
    for (long k = 1;; ++k) {
        prepare();
        armAllocationFailure(k);
        act();
        const bool failed = disarmAllocationFailure();
        check(failed);
        if (!failed) return k - 1;
    }
}

}  // namespace vardel::test

// Every form of operator new and delete, so that none of them pairs with
// the runtime's own (a sanitizer's among them).
void* operator new(std::size_t size) { return vardel::test::allocate(size); }
void* operator new[](std::size_t size) { return vardel::test::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return vardel::test::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return vardel::test::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) { return vardel::test::allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return vardel::test::allocateAligned(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return vardel::test::allocateAligned(size, a);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return vardel::test::allocateAligned(size, a);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
