#include "ToolArguments.h"

#include <windows.h>

#include <shellapi.h>

#include "rtl/win/WideText.h"

namespace {

// The array CommandLineToArgvW allocates, freed with its owner.
class TWideArguments {
public:
    TWideArguments() : arguments_(CommandLineToArgvW(GetCommandLineW(), &count_)) {}
    ~TWideArguments() { LocalFree(arguments_); }
    TWideArguments(const TWideArguments&) = delete;
    TWideArguments& operator=(const TWideArguments&) = delete;

    int Count() const { return arguments_ ? count_ : 0; }
    const wchar_t* operator[](int i) const { return arguments_[i]; }

private:
    int count_ = 0;
    wchar_t** arguments_;
};

}  // namespace

std::vector<std::string> ToolArguments(int argc, char** argv)
{
    const TWideArguments wide;
    // Without the wide command line (no memory), the code page's arguments are all there is.
    if (wide.Count() != argc)
        return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 1; i < wide.Count(); ++i)
        arguments.push_back(Narrow(wide[i]));
    return arguments;
}
