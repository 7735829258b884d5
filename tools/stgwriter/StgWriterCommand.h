// stgwriter's command line, apart from the program's entry, so that the tests run it as a
// vendor does.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Runs the command line args (without the program's name): listings, results and the answers
// to --help and --version go to out, errors to err. Returns the exit code: 0 done, 1 failed
// or found problems, 2 a command line it cannot follow (nothing written).
int RunStgWriter(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
