// An ordered list of text lines with the program's line-break rules.
#pragma once

#include <string>
#include <vector>

class TStringList {
public:
    int Count() const { return static_cast<int>(lines_.size()); }
    bool Empty() const { return lines_.empty(); }

    // Line index; raises EListError outside 0..Count-1.
    const std::string& operator[](int index) const;
    std::string& operator[](int index);

    void Add(std::string line) { lines_.push_back(std::move(line)); }
    void Insert(int index, std::string line);
    void Delete(int index);
    void Clear() { lines_.clear(); }
    // Position of the first line equal to text, ignoring ASCII case; -1 if none.
    int IndexOf(const std::string& text) const;

    // Replaces the lines by those of text: CR LF, a lone CR or a lone LF ends a line,
    // a NUL byte ends the text, and a final line break adds no empty line.
    void SetText(const std::string& text);
    // Every line followed by CR LF.
    std::string Text() const;

    std::vector<std::string>::const_iterator begin() const { return lines_.begin(); }
    std::vector<std::string>::const_iterator end() const { return lines_.end(); }

private:
    void CheckIndex(int index) const;

    std::vector<std::string> lines_;
};
