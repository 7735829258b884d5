// stgwriter: creates storage files, marks members deleted and lists their directory.
#include <cstdio>
#include <string>
#include <vector>

#include "StgWriterCommand.h"

int main(int argc, char** argv)
{
    return RunStgWriter(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
