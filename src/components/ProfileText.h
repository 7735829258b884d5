// An INI text read the way the system's profile functions read a file, so that a component
// description gives the same values here as through GetPrivateProfileStringA, without the
// system's file cache and without a file that another process could change under us.
#pragma once

#include <string>
#include <vector>

class TProfileText {
public:
    explicit TProfileText(const std::string& text);

    // The value of key in the first section named section (names without regard to ASCII
    // case), or fallback. Like the system: one pair of matching quotes around the value is
    // dropped, and the value is cut to bufferSize - 1 characters.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback,
                           size_t bufferSize = 2048) const;
    // The line (counted from 0, empty lines included) that ReadString takes the key's value
    // from, or -1 when it takes the fallback: so that a refused value can be traced to the
    // line that gave it.
    int KeyLine(const std::string& section, const std::string& key) const;

private:
    struct TKey {
        std::string Name;
        std::string Value;
        bool HasValue = false;  // a line without "=" names a key without a value
        int Line = 0;
    };
    struct TSection {
        std::string Name;
        std::vector<TKey> Keys;
    };

    const TKey* Find(const std::string& section, const std::string& key) const;

    // Lines before the first section header belong to a section without a name.
    std::vector<TSection> sections_;
};
