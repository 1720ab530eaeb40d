// Picture-type statistics behind the status field's "I"/"IBP" and frame rate.
//
// Each record belongs to one thread at a time. Record 0, the picture in
// progress, belongs to whoever runs the decoder (the decoder thread during
// a wake-up, the main thread only with the decoder held): the picture
// header files the coding type there, and the decoder thread takes it out
// when it announces the picture, handing the type over with UM_SHOWFRAME.
// Everything else, the totals of records 1 to 3 and the frame timer,
// belongs to the main thread: the timer starts when the main thread
// releases the decoder thread for a picture and stops when the paint shows
// that picture, so it covers decoding, the pacing wait, the delivery and
// the paint, the time the user waits for each picture.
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
// ulMs of records 1 to 3, recomputed at every accumulation. Main thread.
extern uint32_t ulTotalMs;
// Accumulations made while B pictures had been counted; not 0 once any was.
// Main thread.
extern int iBSeen;
// The coding type of the picture announced last and not shown yet (the mp1
// of UM_SHOWFRAME; 0 when no picture header preceded it). Main thread.
extern int iAnnouncedType;

// Records back to {i, 0, 0}, no picture announced, the timer's carry
// dropped. Callers reset cPicturesShown, ulTotalMs and iBSeen themselves
// where they mean to. With the decoder held.
void ResetFrameStats();
// Whoever runs the decoder, when it announces the picture it decoded: the
// type the picture header filed (0 if none was parsed), record 0 cleared.
int TakePictureInProgress();
// Main thread, when it releases the decoder thread for a picture.
void StartFrameTimer();
// Main thread, in the paint that shows the picture: the milliseconds since
// the start. The parts of a millisecond are carried to the next picture, so
// that the totals do not drift from the clock (29.97 pictures a second are
// 33.37 ms each, not 33).
uint32_t StopFrameTimer();
// Main thread: one shown picture of a coding type and its time, added to
// the totals of its type. Types other than I, P and B file it nowhere.
void AccumulateFrameStats(int iType, uint32_t ulMs);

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
