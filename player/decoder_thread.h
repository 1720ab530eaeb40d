// The decoder thread, its pacing, and the gate that keeps it and the main
// thread apart in the decoder.
//
// The thread parks on hevGo; each post releases it for one picture: it
// calls DecodeStep until a picture has reached the display buffer, waits
// until the picture's time on the pacing schedule (picture_schedule.h), and
// posts UM_SHOWFRAME. The paint of that picture releases it again while a
// movie plays.
//
// The decoder is not reentrant. The thread holds the decoder lock from the
// moment it takes a release until it leaves the decoder; the main thread
// holds it (BeginDecoderAccess) whenever it opens, rewinds or closes a
// movie or calls DecodeStep itself. See decoder_thread.cpp for how a park
// is made without deadlock and how messages about a replaced movie are
// recognised.
#pragma once

#include <atomic>

#include "platform/dos.h"

struct VideoStream;

constexpr ULONG TIMER_UNLIMITED = 0xFFFE;  // unlimited rate: no pacing wait
constexpr ULONG TIMER_STOPPED = 0xFFFF;    // no pacing timer running
// The movie's own rate: pictures are paced by the clock alone, no timer runs.
constexpr ULONG TIMER_SCHEDULED = 0xFFFD;
constexpr ULONG ID_PACE_TIMER = 42;

// One process-wide record, filled when the client window is created.
struct DecoderThreadParams {
    HWND hwndClient;
    HEV hevGo;    // posted to release the thread for one picture
    HEV hevPace;  // posted on every tick of the pacing timer
    // TIMER_UNLIMITED, TIMER_STOPPED, or the result of the last start of the
    // pacing timer; written by the main thread, read by the decoder thread.
    std::atomic<ULONG> ulTimerWord{TIMER_STOPPED};
};
extern DecoderThreadParams decoderThreadParams;

// The interval of the chosen rate in milliseconds: 0 Unlimited, 66 Fast,
// 100 Medium, 200 Slow, or INTERVAL_MOVIE_RATE: the open movie's own
// picture_rate. Written by the main thread, read by the decoder thread at
// its next pacing wait.
extern std::atomic<ULONG> ulFrameInterval;
constexpr ULONG INTERVAL_MOVIE_RATE = 0xFFFFFFFF;

// Main thread, when playing starts in a paced pace or the pace changes while
// playing: the pictures from now on are due one period after another from
// now. The decoder thread picks the new schedule up at its next pacing wait.
void RestartPictureSchedule();

// Private messages of the player to the client window, besides the
// decoder's UM_SHOWFRAME to UM_RINGFULL. Both parameters as noted.
// UM_MOVIECHANGED: mp1 the new movie generation; posted by the main thread
// whenever it destroys the open movie's decoder state, so that every
// message queued before it is known to be about the old movie.
constexpr ULONG UM_MOVIECHANGED = 0x1010;
// UM_DECODERPARKED: the thread has left the decoder while the main thread
// asked it to park; a park that had to wait is completed now. mp1 0.
constexpr ULONG UM_DECODERPARKED = 0x1011;

// Starts the decoder thread with decoderThreadParams (once per process;
// later calls do nothing). The record's semaphores must exist. FALSE when
// the thread could not be started.
BOOL StartDecoderThread();
// The thread procedure; runs until the process ends.
void DecoderThread(DecoderThreadParams* pParams);

// Main thread: releases the decoder thread for one picture (posts hevGo)
// and starts the frame timer, unless a release for the open movie is still
// under way (posted and not taken, or taken and its picture not announced
// yet) or a picture waits for its paint (fFramePending); then FALSE, and
// the paint of that picture releases it again while playing. Every release
// for a picture goes through here.
BOOL ReleaseDecoderThread();
// Main thread: a release for the open movie is under way.
BOOL DecoderThreadBusy();
// Main thread: drops a release the thread has not taken yet (resets hevGo).
void WithdrawRelease();
// Main thread, when the UM_SHOWFRAME of the open movie arrives: the release
// it answers is over, and the next one may be made.
void ReleaseAnswered();

// The main thread's hold on the decoder. While it holds it, the decoder
// thread is parked on hevGo, outside DecodeStep, and takes no release. Holds
// nest. BeginDecoderAccess drops a release that the thread has not taken
// yet, asks a busy thread to finish its wake-up at the next decode step
// (skipping its pacing wait) and waits for that — except when the main
// thread itself holds the display lock (a message box opened while it was
// held: the thread may be waiting for that lock), where waiting could never
// end. It then answers FALSE and keeps the park request in force: the
// thread starts no new wake-up and posts UM_DECODERPARKED once it has left
// the decoder; that message's handler retries deferred work or lifts the
// request with HoldParkRequest(FALSE).
BOOL BeginDecoderAccess();
void EndDecoderAccess();
// TRUE keeps the park request in force across EndDecoderAccess (work is
// deferred until UM_DECODERPARKED); FALSE lifts it once no access is held.
void HoldParkRequest(BOOL fHold);
// The park request is being kept in force.
BOOL ParkRequestHeld();
// The main thread holds the decoder.
BOOL DecoderAccessHeld();
// Shut-down, before DIVE is closed and the windows are destroyed: the
// thread is parked for good (the decoder stays held), so it touches neither
// again. It ends with the process.
void ParkDecoderThreadForExit();

// A scoped BeginDecoderAccess / EndDecoderAccess.
class DecoderAccess {
  public:
    DecoderAccess() : fHeld(BeginDecoderAccess()) {}
    ~DecoderAccess() {
        if (fHeld) EndDecoderAccess();
    }
    DecoderAccess(const DecoderAccess&) = delete;
    DecoderAccess& operator=(const DecoderAccess&) = delete;
    explicit operator bool() const { return fHeld != FALSE; }

  private:
    BOOL fHeld;
};

// The generation of the open movie's decoder state: it grows each time
// that state is destroyed (NewMovieGeneration, with the decoder held), and
// the decoder thread posts nothing about an older generation after the
// UM_MOVIECHANGED of a newer one. Main thread, or with the decoder held.
extern ULONG ulMovieGeneration;
// Starts a new generation and posts its UM_MOVIECHANGED. Decoder held.
void NewMovieGeneration();

// Every call of DecodeStep by the player goes through here. It counts the
// threads inside the decoder, so tests can prove there is never more than
// one.
int PlayerDecodeStep(VideoStream* pStream);
extern std::atomic<int> cThreadsInDecoder;
extern std::atomic<int> cMostThreadsInDecoder;

// What the decoder thread is doing, for tests. Waking: released from hevGo,
// not yet in the decoder (or about to park again).
enum DecoderThreadPhase { PHASE_PARKED, PHASE_WAKING, PHASE_DECODING, PHASE_PACING };
extern std::atomic<int> iDecoderThreadPhase;
