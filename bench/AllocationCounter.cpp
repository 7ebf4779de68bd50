/*
 * Replaces the global new and delete operators so that each request for memory adds one to a
 * shared atomic before malloc or aligned_alloc is tried. Count() reads that running total; it is
 * not reset, so a caller takes one reading before a stretch of work and subtracts it from a later
 * one. Releases go to free and leave the total alone.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialised, so requests made while other files' static objects are constructed are
// counted too.
std::atomic<uint64_t> allocations{0};

}  // namespace

namespace Vendor {
namespace Kalvor {
namespace AllocationCounter {

uint64_t Count() {
    return allocations.load(std::memory_order_relaxed);
}

}  // namespace AllocationCounter
}  // namespace Kalvor
}  // namespace Vendor

// ThreadSanitizer's runtime defines operator new itself, and a second
// definition does not link: there the counter counts nothing, and the
// figures come from plain builds.
#ifndef KALVOR_ALLOCATIONS_UNCOUNTED
namespace {

void* Allocate(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would pass for exhaustion here, so an empty request takes
    // one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a multiple of the alignment, so the size is rounded up: 100 bytes at
    // alignment 64 become 128.
    if (void* p = std::aligned_alloc(align, (size + align - 1) / align * align)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
// Turns the bad_alloc from Allocate into null; the failed attempt stays counted.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
// free takes back memory from malloc and aligned_alloc alike, so the sized and aligned forms below
// can ignore their extra arguments.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
#endif  // KALVOR_ALLOCATIONS_UNCOUNTED
