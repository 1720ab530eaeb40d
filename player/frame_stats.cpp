// Picture-type statistics: see frame_stats.h.
#include "player/frame_stats.h"

#include <atomic>

#include "platform/dos.h"

PictureTypeStat PictureTypeStats[4];
uint32_t ulTotalMs = 0;
int iBSeen = 0;
int iAnnouncedType = 0;

namespace {

// The frame timer: its start, and the thousandths of a tick (parts of a
// millisecond) carried from the last picture. Main thread.
uint64_t ullStartTicks = 0;
uint64_t ullCarry = 0;

uint64_t SystemTicks() {
    uint64_t ullTime = 0;
    DosTmrQueryTime(&ullTime);
    return ullTime;
}

uint64_t SystemFrequency() {
    ULONG ulFrequency = 0;
    DosTmrQueryFreq(&ulFrequency);
    return ulFrequency;
}

// The clock in use, and the frequency ElapsedMs asked for (0: not yet).
// Only the main thread (and tests) change the clock; both threads read it.
std::atomic<uint64_t (*)()> pfnTicks{SystemTicks};
std::atomic<uint64_t (*)()> pfnFrequency{SystemFrequency};
std::atomic<uint64_t> ullKeptFrequency{0};

}  // namespace

void ResetFrameStats() {
    for (int i = 0; i < 4; ++i) PictureTypeStats[i] = PictureTypeStat{i, 0, 0};
    iAnnouncedType = 0;
    ullCarry = 0;
}

int TakePictureInProgress() {
    const int iType = PictureTypeStats[0].iCount != 0 ? PictureTypeStats[0].iType : 0;
    PictureTypeStats[0] = PictureTypeStat{0, 0, 0};
    return iType;
}

uint64_t QueryTimerTicks() { return pfnTicks.load()(); }

uint64_t QueryTimerFrequency() { return pfnFrequency.load()(); }

void SetFrameTimerClock(uint64_t (*pfnQueryTicks)(), uint64_t (*pfnQueryFrequency)()) {
    pfnTicks = pfnQueryTicks ? pfnQueryTicks : SystemTicks;
    pfnFrequency = pfnQueryFrequency ? pfnQueryFrequency : SystemFrequency;
    ullKeptFrequency = 0;
}

uint32_t TicksToMs(uint64_t ullTicks, uint64_t ullFrequency) {
    if (ullFrequency == 0) return 0;
    // Whole milliseconds first, so the product cannot overflow for any span
    // a 32-bit result can hold.
    const uint64_t ullWhole = ullTicks / ullFrequency;
    const uint64_t ullRest = (ullTicks % ullFrequency) * 1000;
    uint64_t ullMs = ullWhole * 1000 + ullRest / ullFrequency;
    if (ullRest % ullFrequency > ullFrequency / 2) ++ullMs;
    return uint32_t(ullMs);
}

uint32_t ElapsedMs(uint64_t ullStart) {
    const uint64_t ullNow = QueryTimerTicks();
    uint64_t ullFrequency = ullKeptFrequency;
    if (ullFrequency == 0) {
        ullFrequency = QueryTimerFrequency();
        ullKeptFrequency = ullFrequency;
    }
    return TicksToMs(ullNow - ullStart, ullFrequency);
}

void StartFrameTimer() { ullStartTicks = QueryTimerTicks(); }

uint32_t StopFrameTimer() {
    uint64_t ullFrequency = ullKeptFrequency;
    if (ullFrequency == 0) {
        ullFrequency = QueryTimerFrequency();
        ullKeptFrequency = ullFrequency;
    }
    if (ullFrequency == 0) return 0;
    // In thousandths of a tick, a millisecond is exactly ullFrequency.
    const unsigned __int128 uScaled = (unsigned __int128)(QueryTimerTicks() - ullStartTicks) * 1000 + ullCarry;
    ullCarry = uint64_t(uScaled % ullFrequency);
    return uint32_t(uScaled / ullFrequency);
}

void AccumulateFrameStats(int iType, uint32_t ulMs) {
    // Only I, P and B pictures have totals. A wake-up without a picture
    // header (type 0) and the D or reserved types file their time nowhere.
    if (iType >= 1 && iType <= 3) {
        PictureTypeStats[iType].iCount += 1;
        PictureTypeStats[iType].ulMs += ulMs;
    }
    if (PictureTypeStats[3].iCount != 0) ++iBSeen;
    ulTotalMs = PictureTypeStats[1].ulMs + PictureTypeStats[2].ulMs + PictureTypeStats[3].ulMs;
}

const char* PictureTypeText() { return iBSeen != 0 ? "IBP" : "I"; }

double FrameRate(int cPicturesShown) {
    if (ulTotalMs == 0) return 0.0;
    return double(cPicturesShown - 1) * 1000.0 / double(ulTotalMs);
}
