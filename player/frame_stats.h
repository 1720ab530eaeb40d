// Picture-type statistics behind the status field's "I"/"IBP" and frame rate.
#pragma once

#include <cstdint>

struct PictureTypeStat {
    int iType;
    int iCount;
    uint32_t ulMs;
};

// Record 0 is the picture in progress; records 1, 2 and 3 the totals of
// I, P and B pictures.
extern PictureTypeStat PictureTypeStats[4];

void ResetFrameStats();
