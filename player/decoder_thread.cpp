// The decoder thread and the decoder gate: see decoder_thread.h.
//
// Keeping the two threads apart. The decoder thread holds hmtxDecoder from
// the moment it takes a release of hevGo until it has left the decoder, and
// again for the instant it posts UM_SHOWFRAME after its pacing wait. The
// main thread takes the same lock (BeginDecoderAccess) before it opens,
// rewinds or closes a movie, so a VideoStream is never replaced under a
// running DecodeStep and never two threads are in the decoder.
//
// Parking quickly. BeginDecoderAccess first sets fParkRequested and resets
// hevGo. The thread tests the request after every decode step and leaves
// the wake-up early, skipping its pacing wait, so the main thread waits for
// at most one bounded decode step. A release that the reset withdrew before
// the thread got the lock, or one taken while the request stands, is given
// back: the thread sees a reset count of 0 (or the request) and parks again.
// A wake-up left between two decode steps announces nothing: its picture is
// not finished. Such releases stay under way and are owed; when the main
// thread lets go of the decoder it gives them again, provided the movie is
// still the same, and the thread finishes the picture.
//
// No deadlock. Inside the decoder the thread can wait for one thing only:
// the display lock (UpdateDisplayBuffer). The main thread holds that lock
// briefly, except when a message box opens while it is held: the box's
// nested message loop may then bring an error message whose stop needs the
// decoder, while the thread waits for the display lock. So the main thread
// never waits for the decoder lock while it holds the display lock itself:
// BeginDecoderAccess answers FALSE and keeps the park request in force
// without a break, the caller records its work as pending, and the thread,
// which posts UM_DECODERPARKED every time it lets go of the decoder lock
// while a park is requested, tells the main thread when to try again. Its
// other waits (the pacing wait, hevGo) are made without the decoder lock.
//
// Messages about a replaced movie. Everything the thread and the decoder
// post about a movie is posted while the decoder lock is held: the errors
// from inside DecodeStep, UM_NOTMPEG1 after it, and UM_SHOWFRAME with the
// UM_ENDOFMOVIE that follows the last picture, which after a pacing wait
// are posted only when the movie is still the one the wake-up decoded. The main thread destroys a movie's
// decoder state only while it holds the lock, and then posts
// UM_MOVIECHANGED with the new generation number. The client's queue is
// first in, first out, so every message queued before that marker is about
// an older movie and every message after it about the new one: movie
// control acts on a message only when the last marker dispatched names the
// current generation (and no stop is pending, which will replace the movie
// anyway). The decoder's messages keep their parameters of 0.
#include "player/decoder_thread.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "decoder/bit_reader.h"
#include "decoder/video_stream.h"
#include "display/screen_display_buffer.h"
#include "player/frame_stats.h"
#include "player/movie_control.h"
#include "player/picture_schedule.h"
#include "shell/client_window.h"

DecoderThreadParams decoderThreadParams;
std::atomic<ULONG> ulFrameInterval{0};
// Defined beside the thread that reads it, so that the paint, which only
// reads it, does not bring in the whole of movie control.
VideoStream* pMovieStream = nullptr;
ULONG ulMovieGeneration = 0;
std::atomic<int> cThreadsInDecoder{0};
std::atomic<int> cMostThreadsInDecoder{0};
std::atomic<int> iDecoderThreadPhase{PHASE_PARKED};

namespace {

HMTX hmtxDecoder = nullptr;
// Set by the main thread when it wants the decoder; read by the thread.
std::atomic<int> fParkRequested{0};
// One release at a time. llReleasedFor is the movie generation of the
// release that is under way: from the main thread's post of hevGo until the
// UM_SHOWFRAME that answers it reaches the main thread, or until the release
// is withdrawn or dropped; -1 the rest of the time. A release posted while
// one is under way would let the thread decode a second picture into the
// display buffer before the first was shown. The lock makes the main
// thread's look-and-post one step against the thread's taking (or dropping)
// of a release and the main thread's withdrawal: whoever looks finds either
// a release still posted or its mark, never the moment between the two.
std::mutex mutexRelease;
int64_t llReleasedFor = -1;
// A release under way that did not lead to a picture because the main
// thread wanted the decoder (see above); set by either thread, taken by the
// main thread when it lets the thread go on.
std::atomic<int> fReleaseOwed{0};
// Main thread only.
int cAccessDepth = 0;
BOOL fParkHeld = FALSE;
bool fThreadStarted = false;

void CreateDecoderLock() {
    if (hmtxDecoder == nullptr) DosCreateMutexSem(&hmtxDecoder, FALSE);
}

// A request by the holder of the display lock answers ERROR_SEM_BUSY
// instead of waiting.
bool MainThreadHoldsDisplayLock() {
    if (hsemDisplay == nullptr) return false;
    const APIRET rc = DosRequestMutexSem(hsemDisplay, SEM_IMMEDIATE_RETURN);
    if (rc == NO_ERROR) DosReleaseMutexSem(hsemDisplay);
    return rc == ERROR_SEM_BUSY;
}

// Called by the thread each time it has let go of the decoder lock.
void TellParkedIfAsked(const DecoderThreadParams* pParams) {
    if (fParkRequested) WinPostMsg(pParams->hwndClient, UM_DECODERPARKED, 0, 0);
}

bool PacingTimerRuns(ULONG ulTimerWord) { return ulTimerWord != TIMER_UNLIMITED && ulTimerWord != TIMER_STOPPED; }

// Written by the main thread (RestartPictureSchedule): the start of the
// schedule and its number, which tells the thread to start it afresh.
std::atomic<uint64_t> ullScheduleStart{0};
std::atomic<uint32_t> ulScheduleEpoch{0};

// The decoder thread's own: the schedule of the pictures it announces, and
// the schedule epoch it was started for.
PictureSchedule schedule;
uint32_t ulEpochSeen = 0;

// The rate the thread paces at: the chosen interval's, or the movie's own.
PictureRate PaceRate(const VideoStream* pStream) {
    const ULONG ulInterval = ulFrameInterval;
    if (ulInterval != INTERVAL_MOVIE_RATE) return PictureRateOfInterval(ulInterval);
    return PictureRateOfCode(pStream != nullptr ? pStream->bRateCode : 0, nullptr);
}

// The due time of the picture just decoded. A new epoch (Play, a pace
// chosen while playing) starts the schedule where the main thread stamped
// it; a movie with another rate goes on from the last picture's time. With
// the decoder held: the stream is read here.
uint64_t NextPictureDue(const VideoStream* pStream) {
    const PictureRate rate = PaceRate(pStream);
    const uint32_t ulEpoch = ulScheduleEpoch;
    if (!schedule.Started() || ulEpoch != ulEpochSeen) {
        ulEpochSeen = ulEpoch;
        schedule.Start(ullScheduleStart, rate, QueryTimerFrequency());
    } else if (!(schedule.Rate() == rate)) {
        schedule.ChangeRate(rate);
    }
    return schedule.NextDue(QueryTimerTicks());
}

// Waits until the clock reaches the due time. A tick of the pacing timer (a
// post of hevPace) only makes the thread look at the clock again; a park
// request or the end of pacing (a stop, the Unlimited pace) ends the wait.
void WaitForPictureTime(const DecoderThreadParams* pParams, uint64_t ullDue) {
    const uint64_t ullFrequency = QueryTimerFrequency();
    for (;;) {
        const uint64_t ullNow = QueryTimerTicks();
        if (ullNow >= ullDue || fParkRequested || !PacingTimerRuns(pParams->ulTimerWord) || ullFrequency == 0) return;
        // Whole milliseconds rounded up, so that the wait never ends early;
        // at most a second between looks.
        const uint64_t ullMs = std::min<uint64_t>(((ullDue - ullNow) * 1000 + ullFrequency - 1) / ullFrequency, 1000);
        DosWaitEventSem(pParams->hevPace, ULONG(ullMs));
        DosResetEventSem(pParams->hevPace, nullptr);
    }
}

}  // namespace

int PlayerDecodeStep(VideoStream* pStream) {
    const int cInside = ++cThreadsInDecoder;
    int cMost = cMostThreadsInDecoder;
    while (cInside > cMost && !cMostThreadsInDecoder.compare_exchange_weak(cMost, cInside)) {
    }
    const int iResult = DecodeStep(pStream);
    --cThreadsInDecoder;
    return iResult;
}

void DecoderThread(DecoderThreadParams* pParams) {
    for (;;) {
        iDecoderThreadPhase = PHASE_PARKED;
        DosWaitEventSem(pParams->hevGo, SEM_INDEFINITE_WAIT);
        iDecoderThreadPhase = PHASE_WAKING;
        DosRequestMutexSem(hmtxDecoder, SEM_INDEFINITE_WAIT);
        bool fTaken;
        {
            std::lock_guard<std::mutex> lock(mutexRelease);
            ULONG cReleases = 0;
            DosResetEventSem(pParams->hevGo, &cReleases);
            fTaken = cReleases != 0 && !fParkRequested;
            // A release taken while the main thread wants the decoder is
            // owed: it is given again once the main thread lets go.
            if (cReleases != 0 && !fTaken) fReleaseOwed = 1;
        }
        if (!fTaken) {
            // The main thread withdrew the release, or wants the decoder.
            DosReleaseMutexSem(hmtxDecoder);
            TellParkedIfAsked(pParams);
            continue;
        }
        iDecoderThreadPhase = PHASE_DECODING;
        const ULONG ulGeneration = ulMovieGeneration;
        VideoStream* pStream = pMovieStream;

        int iResult;
        do {
            fPictureReady = 0;
            iResult = PlayerDecodeStep(pStream);
            if (iResult == DECODE_NOTMPEG1) WinPostMsg(pParams->hwndClient, UM_NOTMPEG1, 0, 0);
        } while (!fPictureReady && iResult == DECODE_PROGRESS && !fParkRequested);

        // Parked between two decode steps before the picture was finished:
        // nothing to announce; the release is given again.
        if (!fPictureReady && iResult == DECODE_PROGRESS) {
            fReleaseOwed = 1;
            iDecoderThreadPhase = PHASE_PARKED;
            DosReleaseMutexSem(hmtxDecoder);
            TellParkedIfAsked(pParams);
            continue;
        }

        // The picture goes out at its time on the schedule, or at once when
        // decoding made it late. The ticks of the pacing timer are not
        // counted: a late tick would let the next picture go early.
        if (!fParkRequested && PacingTimerRuns(pParams->ulTimerWord)) {
            const uint64_t ullDue = NextPictureDue(pStream);
            iDecoderThreadPhase = PHASE_PACING;
            DosReleaseMutexSem(hmtxDecoder);
            TellParkedIfAsked(pParams);
            WaitForPictureTime(pParams, ullDue);
            DosRequestMutexSem(hmtxDecoder, SEM_INDEFINITE_WAIT);
        }
        // Not when the main thread replaced the movie during the wait. At the
        // end of the data the last picture is announced before the end, and
        // marked (mp2 1), so that the window shows it before the next movie
        // or the loop replaces it.
        // The picture's coding type goes with the announcement (mp1); the
        // window's statistics are the main thread's alone.
        const int iType = TakePictureInProgress();
        if (ulMovieGeneration == ulGeneration) {
            const bool fEnded = iResult == DECODE_END;
            WinPostMsg(pParams->hwndClient, UM_SHOWFRAME, MPARAM(iType), MPARAM(fEnded ? 1 : 0));
            if (fEnded) WinPostMsg(pParams->hwndClient, UM_ENDOFMOVIE, 0, 0);
        }
        iDecoderThreadPhase = PHASE_PARKED;
        DosReleaseMutexSem(hmtxDecoder);
        TellParkedIfAsked(pParams);
    }
}

void RestartPictureSchedule() {
    ullScheduleStart = QueryTimerTicks();
    ++ulScheduleEpoch;
}

BOOL ReleaseDecoderThread() {
    // A release for a movie replaced meanwhile is never answered: it does
    // not count. The timer starts only with a release that is made, so a
    // picture's time runs from the release that its decoding answers. While
    // a picture waits for its paint (the opened one, or one announced) the
    // thread would put the next one over it; the paint releases it then.
    if (fFramePending) return FALSE;
    {
        std::lock_guard<std::mutex> lock(mutexRelease);
        if (llReleasedFor == int64_t(ulMovieGeneration)) return FALSE;
        llReleasedFor = ulMovieGeneration;
        DosPostEventSem(decoderThreadParams.hevGo);
    }
    StartFrameTimer();
    return TRUE;
}

void WithdrawRelease() {
    if (decoderThreadParams.hevGo == nullptr) return;
    std::lock_guard<std::mutex> lock(mutexRelease);
    ULONG cReleases = 0;
    DosResetEventSem(decoderThreadParams.hevGo, &cReleases);
    if (cReleases != 0) llReleasedFor = -1;
}

void ReleaseAnswered() {
    std::lock_guard<std::mutex> lock(mutexRelease);
    llReleasedFor = -1;
}

BOOL DecoderThreadBusy() {
    std::lock_guard<std::mutex> lock(mutexRelease);
    return llReleasedFor == int64_t(ulMovieGeneration);
}

namespace {

// For the main thread's hold: a release the thread has not taken yet is
// withdrawn and stays owed.
void WithdrawReleaseOwed() {
    if (decoderThreadParams.hevGo == nullptr) return;
    std::lock_guard<std::mutex> lock(mutexRelease);
    ULONG cReleases = 0;
    DosResetEventSem(decoderThreadParams.hevGo, &cReleases);
    if (cReleases != 0) fReleaseOwed = 1;
}

// The main thread lets the thread go on: a release owed for the open movie
// is given again; one for a movie replaced meanwhile is dropped.
void LiftParkRequest() {
    fParkRequested = 0;
    if (fReleaseOwed.exchange(0) == 0) return;
    std::lock_guard<std::mutex> lock(mutexRelease);
    if (llReleasedFor == int64_t(ulMovieGeneration)) {
        DosPostEventSem(decoderThreadParams.hevGo);
    } else {
        llReleasedFor = -1;
    }
}

}  // namespace

BOOL StartDecoderThread() {
    if (fThreadStarted) return TRUE;
    CreateDecoderLock();
    if (hmtxDecoder == nullptr || decoderThreadParams.hevGo == nullptr || decoderThreadParams.hevPace == nullptr)
        return FALSE;
    try {
        // It runs until the process ends and is never waited for.
        std::thread(DecoderThread, &decoderThreadParams).detach();
    } catch (const std::system_error&) {
        return FALSE;
    }
    fThreadStarted = true;
    return TRUE;
}

BOOL BeginDecoderAccess() {
    CreateDecoderLock();
    if (cAccessDepth > 0) {
        ++cAccessDepth;
        return TRUE;
    }
    fParkRequested = 1;
    WithdrawReleaseOwed();
    if (DosRequestMutexSem(hmtxDecoder, SEM_IMMEDIATE_RETURN) != NO_ERROR) {
        // The thread is inside a wake-up. It leaves at its next decode step,
        // unless it waits for the display lock that this thread holds.
        if (MainThreadHoldsDisplayLock()) {
            // The request stays in force without a break, so the thread
            // cannot let go of the lock unnoticed: it will post
            // UM_DECODERPARKED, whose handler retries or lifts the request.
            fParkHeld = TRUE;
            return FALSE;
        }
        DosRequestMutexSem(hmtxDecoder, SEM_INDEFINITE_WAIT);
    }
    cAccessDepth = 1;
    return TRUE;
}

void EndDecoderAccess() {
    if (cAccessDepth == 0 || --cAccessDepth > 0) return;
    if (!fParkHeld) LiftParkRequest();
    DosReleaseMutexSem(hmtxDecoder);
}

void HoldParkRequest(BOOL fHold) {
    fParkHeld = fHold;
    if (fHold) {
        fParkRequested = 1;
    } else if (cAccessDepth == 0) {
        LiftParkRequest();
    }
}

BOOL ParkRequestHeld() { return fParkHeld; }

void ParkDecoderThreadForExit() { BeginDecoderAccess(); }

BOOL DecoderAccessHeld() { return cAccessDepth > 0; }

void NewMovieGeneration() {
    ++ulMovieGeneration;
    WinPostMsg(hwndClient, UM_MOVIECHANGED, MPARAM(ulMovieGeneration), 0);
}
