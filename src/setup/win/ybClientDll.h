// The package's client hook DLL, called around the setup steps.
#pragma once

#include <string>

// Until a package brings a hook DLL, every hook passes.
class TClientDll {
public:
    // Raises the silent abort when a loaded hook answers false.
    void CallHook(const char* name) {}
};
