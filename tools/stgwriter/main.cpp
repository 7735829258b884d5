// stgwriter: creates storage files, marks members deleted and lists their directory.
#include <cstdio>

#include "StgWriterCommand.h"
#include "ToolArguments.h"

int main(int argc, char** argv)
{
    return RunStgWriter(ToolArguments(argc, argv), stdout, stderr);
}
