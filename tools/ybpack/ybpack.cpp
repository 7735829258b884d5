// ybpack: builds a setup program from a manifest and a folder of files, and lists what a
// package holds.
#include <cstdio>

#include "PackCommand.h"
#include "ToolArguments.h"

int main(int argc, char** argv)
{
    return RunYbpack(ToolArguments(argc, argv), stdout, stderr);
}
