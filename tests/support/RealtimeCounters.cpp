/*
 * Counts the heap requests and the pthread mutex and read-write lock calls of one thread by
 * standing in for those functions and forwarding to the real ones. Allocation goes on to glibc's
 * __libc_ functions, while lock calls go through real(), which finds the next definition with
 * dlsym and caches it. CountAllocations and CountLocks only switch and read thread-local state,
 * each with its own flag and counter, so one of each may be alive together on a thread.
 */
#include "support/RealtimeCounters.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

#include <cstdlib>
#include <new>

// The test binary interposes the C allocator (the framework's buffers use malloc directly),
// the C++ allocation functions and the pthread lock calls, so the audio path can be checked
// for allocations and locks. Counting is per thread and only inside a counting scope; the
// real lock functions are looked up once, on their first call.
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
// All four start from constants, so the first use on a thread, which may be inside malloc itself,
// runs no initialiser that could allocate or lock.
thread_local bool counting = false, countingLocks = false;
thread_local int allocations = 0, locks = 0;

void note()
{
    if (counting)
        ++allocations;
}

void noteLock()
{
    if (countingLocks)
        ++locks;
}

template <typename Function>
Function* real (std::atomic<void*>& cache, const char* name)
{
    // Relaxed order is enough because the pointer is the only thing shared. Threads that both find
    // null each do the lookup and store the same address.
    void* f = cache.load (std::memory_order_relaxed);
    if (f == nullptr)
    {
        f = dlsym (RTLD_NEXT, name);
        cache.store (f, std::memory_order_relaxed);
    }
    return reinterpret_cast<Function*> (f);
}

// Constant initialisation makes these caches usable by locks taken before main(), while other
// static objects are still being constructed.
std::atomic<void*> realMutexLock { nullptr }, realMutexTrylock { nullptr }, realReadLock { nullptr },
    realWriteLock { nullptr };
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
        // Counts one request whether the block is resized in place, moved or refused.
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

    // Releases are not counted, but free must be replaced too so that it stays paired with the
    // __libc_ allocators above.
    void free (void* p) { __libc_free (p); }

    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        noteLock();
        return real<int (pthread_mutex_t*)> (realMutexLock, "pthread_mutex_lock") (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        // An attempt counts whether or not it gets the mutex.
        noteLock();
        return real<int (pthread_mutex_t*)> (realMutexTrylock, "pthread_mutex_trylock") (m);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        noteLock();
        return real<int (pthread_rwlock_t*)> (realReadLock, "pthread_rwlock_rdlock") (l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        noteLock();
        return real<int (pthread_rwlock_t*)> (realWriteLock, "pthread_rwlock_wrlock") (l);
    }
}

void* operator new (std::size_t size)
{
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// Array new reaches malloc through the single-object form, so each request is counted once, in
// malloc.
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

CountLocks::CountLocks()
{
    // The counter belongs to the thread, not to this object, so a second CountLocks on the same
    // thread would start the count again and, on leaving, end counting for both.
    locks = 0;
    countingLocks = true;
}

CountLocks::~CountLocks() { countingLocks = false; }

int CountLocks::count() const { return locks; }
