// Picture-type statistics behind the status field's "I"/"IBP" and frame rate.
//
// The decoder thread starts a timer at each wake-up; the picture header
// files the picture's coding type in record 0; the paint that shows the
// picture stops the timer and folds record 0 into the totals of its type.
// Both threads touch these records, normally one after the other: the
// hevGo / UM_SHOWFRAME handshake orders the accesses. A paint that is not
// for a new picture (an uncovered window, the first picture of the next
// movie) posts hevGo as well, and the thread may then already be filing the
// next picture while the announced one is painted. So the fields both
// threads touch are atomic words: a read never tears, and at worst a time
// is filed under the neighbouring picture's type.
#pragma once

#include <atomic>
#include <cstdint>

// A word that two threads may read and write at the same time without a
// lock. Every access is a relaxed atomic one: it implies no order with
// anything else.
template <typename T>
class SharedWord {
  public:
    constexpr SharedWord(T value = T()) noexcept : word(value) {}
    SharedWord(const SharedWord& other) noexcept : word(T(other)) {}
    SharedWord& operator=(const SharedWord& other) noexcept { return *this = T(other); }
    SharedWord& operator=(T value) noexcept {
        word.store(value, std::memory_order_relaxed);
        return *this;
    }
    operator T() const noexcept { return word.load(std::memory_order_relaxed); }
    SharedWord& operator+=(T value) noexcept {
        word.fetch_add(value, std::memory_order_relaxed);
        return *this;
    }

  private:
    std::atomic<T> word;
};

struct PictureTypeStat {
    SharedWord<int> iType;
    SharedWord<int> iCount;
    SharedWord<uint32_t> ulMs;
};

// Record 0 is the picture in progress; records 1, 2 and 3 the totals of
// I, P and B pictures.
extern PictureTypeStat PictureTypeStats[4];
// ulMs of records 1 to 3, recomputed at every accumulation. Main thread.
extern uint32_t ulTotalMs;
// Accumulations made while B pictures had been counted; not 0 once any was.
// Main thread.
extern int iBSeen;

// Records back to {i, 0, 0}. Callers reset cPicturesShown, ulTotalMs and
// iBSeen themselves where they mean to.
void ResetFrameStats();
// Decoder thread, at every wake-up: record 0's time restarts.
void StartFrameTimer();
// Paint handler: record 0's time becomes the time since the wake-up.
void StopFrameTimer();
// Paint handler: record 0 is added to the totals of its type and cleared.
void AccumulateFrameStats();

// The high-resolution timer: a monotonic count and its ticks per second,
// DosTmrQueryTime and DosTmrQueryFreq unless a test put a clock of its own
// in their place.
uint64_t QueryTimerTicks();
uint64_t QueryTimerFrequency();
// Tests: the clock the frame timer reads (null for either: the system's).
// The frequency is asked again at the next ElapsedMs.
void SetFrameTimerClock(uint64_t (*pfnQueryTicks)(), uint64_t (*pfnQueryFrequency)());
// Milliseconds since a start count of the high-resolution timer. The
// frequency is asked at the first use and kept.
uint32_t ElapsedMs(uint64_t ullStart);
// ticks x 1000 / frequency, rounded to nearest; an exact half rounds down.
uint32_t TicksToMs(uint64_t ullTicks, uint64_t ullFrequency);

// "IBP" once a bidirectionally predicted picture has been counted, else "I".
const char* PictureTypeText();
// Pictures per second over the timed pictures: the first picture of a movie
// is shown but not timed. 0.0 while nothing has been timed.
double FrameRate(int cPicturesShown);
