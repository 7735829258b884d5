// The types of the storage access functions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "storage/qxsConst.h"

// Refers to an open storage file; 0 never does.
using TStgHandle = uint32_t;

struct TStgSearchTemplate {
    std::string Name;   // at most 64 characters; empty matches any name
    uint32_t Mask = 0;  // its low 16 bits are ANDed with an entry's Attributes
};

// Owned by the search record, released by StgFindClose.
struct TStgSearchState {
    int32_t Index = -1;  // directory index of the match
    std::unique_ptr<TStgSearchTemplate> Template;
};

// Mind the order: Attributes before Aux2 and Aux4 before Aux3, unlike the directory entry.
struct TStgSearchRecord {
    std::string Name;
    int32_t ID = 0;
    uint16_t Attributes = 0;
    uint16_t Aux2 = 0;
    int32_t Aux1 = 0;
    int32_t StoredSize = 0;
    uint8_t Aux4[8] = {};
    uint8_t Aux3[8] = {};
    uint8_t Aux5[8] = {};
    std::unique_ptr<TStgSearchState> State;
};
