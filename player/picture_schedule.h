// The times at which a paced movie's pictures are announced.
//
// Pictures go out on a clock, not by counting timer ticks: picture n of a
// schedule is due at its start plus n periods, computed from the start each
// time, so that late pictures and rounding never move the ones after them.
// A late picture goes out at once; the schedule starts afresh only after a
// stall of several periods, rather than rushing the pictures it missed. The
// period is a fraction of a second (1001/30000 for 29.97 pictures a second),
// kept exact in the clock's ticks. Owned by the decoder thread.
#pragma once

#include <cstdint>

// Pictures per second as a fraction: ulPictures / ulSeconds.
struct PictureRate {
    uint32_t ulPictures;
    uint32_t ulSeconds;
    bool operator==(const PictureRate&) const = default;
};

// The rate a sequence header's picture_rate code stands for (23.976 to 60);
// a reserved code gives 25, and *pfReserved true.
PictureRate PictureRateOfCode(int iCode, bool* pfReserved);
// The rate of a pacing interval in milliseconds (1000 / interval).
PictureRate PictureRateOfInterval(uint32_t ulIntervalMs);

class PictureSchedule {
  public:
    // Picture 1 is due one period after ullStart (a count of a clock of
    // ullFrequency ticks a second).
    void Start(uint64_t ullStart, PictureRate rate, uint64_t ullFrequency);
    // Keeps the time of the last picture, and the next one follows it by
    // the new rate's period.
    void ChangeRate(PictureRate rate);
    // The next picture: its due time, given the clock's count now. A
    // picture due more than STALL_PERIODS periods ago starts the schedule
    // afresh at now, and is due at once.
    uint64_t NextDue(uint64_t ullNow);
    bool Started() const { return ullFrequency != 0; }
    PictureRate Rate() const { return rate; }

    static constexpr uint64_t STALL_PERIODS = 4;

  private:
    // The due time of picture n of the schedule.
    uint64_t Due(uint64_t n) const;

    uint64_t ullStart = 0;
    uint64_t ullFrequency = 0;
    uint64_t nPicture = 0;  // the last picture handed out
    PictureRate rate{25, 1};
};
