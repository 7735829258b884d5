#include "rtl/CaseFold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

// Every step-th unit from first to last maps to itself plus delta. The runs are in order and
// do not overlap: a run of step 2 passes only over units that map nowhere.
struct TUpperRun {
    char16_t first, last;
    uint8_t step;
    int32_t delta;
};

#include "rtl/CaseFoldTable.inc"

}  // namespace

char16_t FileNameUpper(char16_t unit)
{
    // The last run that starts at or before the unit is the only one that can hold it.
    const TUpperRun* run = std::upper_bound(std::begin(kUpperRuns), std::end(kUpperRuns), unit,
                                            [](char16_t u, const TUpperRun& r) { return u < r.first; });
    if (run == std::begin(kUpperRuns))
        return unit;
    --run;
    if (unit > run->last || (unit - run->first) % run->step != 0)
        return unit;
    return static_cast<char16_t>(static_cast<int32_t>(unit) + run->delta);
}

std::u16string FileNameKey(std::u16string name)
{
    for (char16_t& unit : name)
        unit = FileNameUpper(unit);
    return name;
}
