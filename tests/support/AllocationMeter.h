// What code takes from the heap through operator new while a meter runs. The test programs
// replace the global operator new and delete to count it.
#pragma once

#include <cstdint>

class TAllocationMeter {
public:
    TAllocationMeter();
    ~TAllocationMeter();
    TAllocationMeter(const TAllocationMeter&) = delete;
    TAllocationMeter& operator=(const TAllocationMeter&) = delete;

    // The most bytes held at once by the blocks taken since the meter started.
    int64_t Peak() const;
    // How many blocks were taken since the meter started.
    int64_t Blocks() const;
};
