// Writing UTF-8, for the program's texts and the packer's alike.
#pragma once

#include <cstdint>
#include <string>

// Appends the character code as UTF-8.
void AppendUtf8(std::string& out, uint32_t code);
