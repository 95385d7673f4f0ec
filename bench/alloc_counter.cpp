/*
 * Replaces the C allocation functions and the global C++ new and delete operators, so that
 * requests made through them add to one process-wide counter, which Bench::Allocations reads. Both
 * families forward straight to glibc's own entry points and not to one another, so a single new is
 * counted once, not twice. All the memory therefore comes from glibc's heap and plain free
 * releases it; releasing leaves the counter alone. The total only grows, so a caller reads it
 * before and after a stretch of code and subtracts.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// glibc's own allocator entry points, which the counting replacements forward to.
extern "C" void* __libc_malloc(std::size_t size);                     // NOLINT(bugprone-reserved-identifier)
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);  // NOLINT(bugprone-reserved-identifier)
extern "C" void* __libc_realloc(void* p, std::size_t size);           // NOLINT(bugprone-reserved-identifier)
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" void* __libc_memalign(std::size_t alignment, std::size_t size);

namespace {
// Constant-initialised, so it is ready for allocations made by static constructors before main.
// Relaxed ordering is enough because only the total matters and no other data is published through
// it.
std::atomic<std::uint64_t> g_allocations{0};

void* Counted(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // operator new must give a non-null pointer even for zero bytes, so 0 is asked for as 1 and
    // null can only mean failure.
    void* p = __libc_malloc(size ? size : 1);
    return p;
}
void* CountedAligned(std::size_t size, std::align_val_t align) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(static_cast<std::size_t>(align), size ? size : 1);
}
}  // namespace

namespace Bench {
std::uint64_t Allocations() {
    return g_allocations.load(std::memory_order_relaxed);
}
}  // namespace Bench

extern "C" void* malloc(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
// Counts one per call, whether the block grows, shrinks, moves or stays in place.
extern "C" void* realloc(void* p, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
// Aligned requests made directly, not through operator new, count too.
extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
extern "C" void* memalign(std::size_t alignment, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    // A power of two shares no bit with the number below it: 16 & 15 is 0 and passes, 24 & 23 is
    // 16 and is refused. A refused call is not counted and leaves *out untouched.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = __libc_memalign(alignment, size);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}

void* operator new(std::size_t size) {
    if (void* p = Counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = Counted(size)) return p;
    throw std::bad_alloc();
}
// The nothrow forms hand the null of a failed request to the caller instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Counted(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Counted(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = CountedAligned(size, align)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
    if (void* p = CountedAligned(size, align)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return CountedAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return CountedAligned(size, align);
}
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
// glibc's free also takes blocks from memalign, so the alignment can be ignored.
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
