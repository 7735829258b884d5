// ybpack: builds a setup program from a manifest and a folder of files, and lists what a
// package holds.
#include <cstdio>
#include <string>
#include <vector>

#include "PackCommand.h"

int main(int argc, char** argv)
{
    return RunYbpack(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
