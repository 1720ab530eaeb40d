// Picture-type statistics: see frame_stats.h.
#include "player/frame_stats.h"

PictureTypeStat PictureTypeStats[4];

void ResetFrameStats() {
    for (int i = 0; i < 4; ++i) PictureTypeStats[i] = PictureTypeStat{i, 0, 0};
}
