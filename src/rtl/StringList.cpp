/*
 * Holds text lines in a vector and converts them from and to a single text. Access, insertion and
 * deletion by index share one check that ends the program on a bad index, so callers must test the
 * range beforehand.
 */
#include "rtl/StringList.h"

#include "rtl/Errors.h"
#include "rtl/Text.h"

void TStringList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        FatalError(Format("List index out of bounds (%d)", index).c_str());
}

const std::string& TStringList::operator[](int index) const
{
    CheckIndex(index);
    return lines_[static_cast<size_t>(index)];
}

std::string& TStringList::operator[](int index)
{
    CheckIndex(index);
    return lines_[static_cast<size_t>(index)];
}

void TStringList::Insert(int index, std::string line)
{
    // Count itself is valid here and appends; CheckIndex would refuse it.
    if (index != Count())
        CheckIndex(index);
    lines_.insert(lines_.begin() + index, std::move(line));
}

void TStringList::Delete(int index)
{
    CheckIndex(index);
    lines_.erase(lines_.begin() + index);
}

int TStringList::IndexOf(const std::string& text) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(lines_[static_cast<size_t>(i)], text))
            return i;
    return -1;
}

void TStringList::SetText(const std::string& text)
{
    lines_.clear();
    const size_t end = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
    size_t start = 0;
    while (start < end) {
        size_t stop = start;
        while (stop < end && text[stop] != '\r' && text[stop] != '\n')
            ++stop;
        // Stored before its break is skipped, so two breaks in a row yield an empty line between
        // them.
        lines_.push_back(text.substr(start, stop - start));
        // Taking one CR and then one LF makes the pair a single break, whereas LF CR counts as
        // two.
        if (stop < end && text[stop] == '\r')
            ++stop;
        if (stop < end && text[stop] == '\n')
            ++stop;
        start = stop;
    }
}

std::string TStringList::Text() const
{
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}
