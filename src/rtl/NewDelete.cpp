// The program's own operators new and delete: the library's versions throw when memory runs
// out, and with them comes the whole exception machinery. Memory the program cannot have ends
// it instead.
#include <cstdlib>
#include <new>

#include "rtl/Errors.h"

void* operator new(std::size_t size)
{
    if (void* block = std::malloc(size ? size : 1))
        return block;
    FatalError("Out of memory");
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}
