/*
 * Puts its own malloc family and global operator new and delete in place of the library's, hands
 * the work to glibc's __libc_ functions and counts requests while the calling thread has counting
 * switched on. A CountAllocations object carries no data of its own: its constructor zeroes and
 * enables the thread's counter, count() reads it and the destructor disables it. Build, read and
 * destroy it on the measured thread, one scope at a time, as a second one would reset the first
 * one's count.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// The test binary interposes the C allocator (the framework's buffers use malloc directly)
// and the C++ allocation functions, so the audio path can be checked for allocations.
// Counting is per thread and only inside a CountAllocations scope.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace
{
thread_local bool counting = false;
thread_local int allocations = 0;

void note()
{
    // Requests are noted before they are served, so one that fails is counted as well.
    if (counting)
        ++allocations;
}
} // namespace

extern "C"
{
void* malloc (std::size_t size)
{
    note();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    note();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    note();
    return __libc_realloc (p, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    note();
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : 12; // ENOMEM
}

void free (void* p) { __libc_free (p); }
}

void* operator new (std::size_t size)
{
    // malloc may return null for zero bytes, which would look like a failure here, so a request
    // for 0 asks for 1.
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, std::size_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t) noexcept { free (p); }

CountAllocations::CountAllocations()
{
    allocations = 0;
    counting = true;
}

CountAllocations::~CountAllocations() { counting = false; }

int CountAllocations::count() const { return allocations; }
