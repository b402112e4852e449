#pragma once

/** Counts heap allocations made on the calling thread while a scope is alive. */
class CountAllocations
{
public:
    CountAllocations();
    ~CountAllocations();
    int count() const;
};

/** Counts the mutexes, read-write locks and semaphores the calling thread waits on or tries
    while a scope is alive (the framework's critical sections and std::mutex are pthread
    mutexes underneath; spin locks made of atomics are not seen). */
class CountLocks
{
public:
    CountLocks();
    ~CountLocks();
    int count() const;
};
