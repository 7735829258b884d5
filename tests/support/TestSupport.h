// Helpers shared by the test programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Bytes from a hexadecimal text ("0123AB"; blanks are skipped).
std::vector<uint8_t> FromHex(const std::string& hex);
// Upper-case hexadecimal text of bytes.
std::string ToHex(const std::vector<uint8_t>& bytes);
std::string ToHex(const uint8_t* bytes, size_t size);

// Bytes of a fixed pseudo-random sequence, the same on every run.
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed = 1);

// A fresh folder below the system's temporary folder, removed with everything in it.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The path of name inside the folder.
    std::string File(const std::string& name) const;

private:
    std::string path_;
};
