// Test helper: runs until it is terminated.
#include <windows.h>

int main()
{
    for (;;)
        Sleep(1000);
}
