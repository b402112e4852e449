#pragma once

/** Counts heap allocations made on the calling thread while a scope is alive. */
class CountAllocations
{
public:
    CountAllocations();
    ~CountAllocations();
    int count() const;
};
