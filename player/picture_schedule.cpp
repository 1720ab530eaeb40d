// The schedule of a paced movie's pictures: see picture_schedule.h.
#include "player/picture_schedule.h"

// picture_rate codes 1 to 8 of the sequence header, as fractions.
static const PictureRate aPictureRates[9] = {
    {0, 1},         // 0 forbidden
    {24000, 1001},  // 23.976
    {24, 1},        //
    {25, 1},        //
    {30000, 1001},  // 29.97
    {30, 1},        //
    {50, 1},        //
    {60000, 1001},  // 59.94
    {60, 1},        //
};

PictureRate PictureRateOfCode(int iCode, bool* pfReserved) {
    const bool fReserved = iCode < 1 || iCode > 8;
    if (pfReserved != nullptr) *pfReserved = fReserved;
    return fReserved ? PictureRate{25, 1} : aPictureRates[iCode];
}

PictureRate PictureRateOfInterval(uint32_t ulIntervalMs) {
    return PictureRate{1000, ulIntervalMs != 0 ? ulIntervalMs : 1};
}

void PictureSchedule::Start(uint64_t ullStartTicks, PictureRate newRate, uint64_t ullTicksPerSecond) {
    ullStart = ullStartTicks;
    ullFrequency = ullTicksPerSecond;
    nPicture = 0;
    rate = newRate;
}

void PictureSchedule::ChangeRate(PictureRate newRate) {
    ullStart = Due(nPicture);
    nPicture = 0;
    rate = newRate;
}

uint64_t PictureSchedule::Due(uint64_t n) const {
    // n periods of ulSeconds / ulPictures seconds, in ticks; 128 bits, so
    // that hours of nanosecond ticks cannot overflow.
    const unsigned __int128 uTicks =
        (unsigned __int128)n * ullFrequency * rate.ulSeconds / (rate.ulPictures != 0 ? rate.ulPictures : 1);
    return ullStart + uint64_t(uTicks);
}

uint64_t PictureSchedule::NextDue(uint64_t ullNow) {
    const uint64_t ullDue = Due(++nPicture);
    if (ullNow > ullDue && ullNow - ullDue > Due(STALL_PERIODS) - ullStart) {
        Start(ullNow, rate, ullFrequency);
        return ullNow;
    }
    return ullDue;
}
