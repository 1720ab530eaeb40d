// The platform services that need no window: event semaphores, the plain
// lock, tones, message-box recording, posted-message hooks and drag
// information.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/pm.h"
#include "platform/spin_wait.h"

namespace {

// Creates the semaphore either posted or reset, as fPosted says, and closes it on destruction.
struct EventSem {
    HEV hev = nullptr;
    explicit EventSem(BOOL fPosted) { EXPECT_EQ(DosCreateEventSem(&hev, fPosted), NO_ERROR); }
    ~EventSem() { DosCloseEventSem(hev); }
};

TEST(EventSemaphore, PostStaysUntilReset) {
    EventSem sem(FALSE);
    // An immediate-return wait on a reset semaphore fails at once with ERROR_TIMEOUT.
    EXPECT_EQ(DosWaitEventSem(sem.hev, SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);
    EXPECT_EQ(DosPostEventSem(sem.hev), NO_ERROR);
    EXPECT_EQ(DosPostEventSem(sem.hev), ERROR_ALREADY_POSTED);
    // Every wait passes while the post stays.
    EXPECT_EQ(DosWaitEventSem(sem.hev, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_EQ(DosWaitEventSem(sem.hev, 0), NO_ERROR);
    ULONG cPosts = 0;
    EXPECT_EQ(DosResetEventSem(sem.hev, &cPosts), NO_ERROR);
    // The refused second post still counts: the reset reports 2 posts.
    EXPECT_EQ(cPosts, 2u);
    // A second reset reports ERROR_ALREADY_RESET and a post count of 0.
    EXPECT_EQ(DosResetEventSem(sem.hev, &cPosts), ERROR_ALREADY_RESET);
    EXPECT_EQ(cPosts, 0u);
    EXPECT_EQ(DosWaitEventSem(sem.hev, 0), ERROR_TIMEOUT);
}

TEST(EventSemaphore, CreatedPostedPassesAtOnce) {
    EventSem sem(TRUE);
    EXPECT_EQ(DosWaitEventSem(sem.hev, 0), NO_ERROR);
}

TEST(EventSemaphore, TimedWaitOnResetSemaphoreEndsAfterItsLimit) {
    EventSem sem(FALSE);
    const auto tStart = std::chrono::steady_clock::now();
    EXPECT_EQ(DosWaitEventSem(sem.hev, 30), ERROR_TIMEOUT);
    // The timed wait must last at least its 30 ms limit before it gives up.
    EXPECT_GE(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(30));
}

TEST(EventSemaphore, NullHandlesAreRefused) {
    EXPECT_EQ(DosCreateEventSem(nullptr, FALSE), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosPostEventSem(nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosWaitEventSem(nullptr, 0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosResetEventSem(nullptr, nullptr), ERROR_INVALID_HANDLE);
}

// The decoder thread's handshake: the other thread's post releases an
// indefinite wait, and a post made before the wait is not lost.
TEST(EventSemaphoreThreads, PostFromAnotherThreadReleasesWaiter) {
    EventSem go(FALSE), done(FALSE);
    std::atomic<int> cWakeUps{0};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            DosWaitEventSem(go.hev, SEM_INDEFINITE_WAIT);
            // The worker resets go before answering; a post stays until it is reset, so without
            // this the next wait would pass at once without a new post.
            DosResetEventSem(go.hev, nullptr);
            ++cWakeUps;
            DosPostEventSem(done.hev);
        }
    });
    for (int i = 0; i < 100; ++i) {
        // The main thread may post before the worker is back in its wait; the test relies on that
        // post still being seen.
        DosPostEventSem(go.hev);
        ASSERT_EQ(DosWaitEventSem(done.hev, SEM_INDEFINITE_WAIT), NO_ERROR);
        DosResetEventSem(done.hev, nullptr);
    }
    worker.join();
    EXPECT_EQ(cWakeUps.load(), 100);
}

// A waiter watches briefly for a post before it sleeps; a post that comes
// long after that still wakes it, in an indefinite and in a timed wait.
TEST(EventSemaphoreThreads, LatePostWakesASleepingWaiter) {
    // The same check runs once with an indefinite wait and once with a 5000 ms limit.
    for (ULONG ulTimeout : {SEM_INDEFINITE_WAIT, ULONG(5000)}) {
        EventSem sem(FALSE);
        // Timed from before the poster exists, so a main thread descheduled
        // after starting it cannot make the wait look shorter than the sleep.
        const auto tStart = std::chrono::steady_clock::now();
        std::thread poster([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            DosPostEventSem(sem.hev);
        });
        EXPECT_EQ(DosWaitEventSem(sem.hev, ulTimeout), NO_ERROR);
        const auto waited = std::chrono::steady_clock::now() - tStart;
        EXPECT_GE(waited, std::chrono::milliseconds(20));
        // Under 4000 ms shows the post ended the wait, not the 5000 ms limit.
        EXPECT_LT(waited, std::chrono::milliseconds(4000));
        poster.join();
    }
}

// A request watches briefly before it sleeps; a lock held longer than that
// is still taken once the holder lets it go, and not before.
TEST(PlainLockThreads, IndefiniteRequestWaitsForTheHolder) {
    HMTX hmtx = nullptr;
    ASSERT_EQ(DosCreateMutexSem(&hmtx, FALSE), NO_ERROR);
    for (int msHeld : {0, 20}) {
        std::atomic<bool> fHeld{false}, fReleased{false};
        std::thread holder([&] {
            DosRequestMutexSem(hmtx, SEM_INDEFINITE_WAIT);
            fHeld = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(msHeld));
            fReleased = true;
            DosReleaseMutexSem(hmtx);
        });
        while (!fHeld) std::this_thread::yield();
        EXPECT_EQ(DosRequestMutexSem(hmtx, SEM_INDEFINITE_WAIT), NO_ERROR);
        // fReleased is set just before the holder releases, so it being true shows the lock was
        // not granted early.
        EXPECT_TRUE(fReleased);
        EXPECT_EQ(DosReleaseMutexSem(hmtx), NO_ERROR);
        holder.join();
    }
    DosCloseMutexSem(hmtx);
}

// A thread waiting for the lock does the pieces of work its holder offers;
// the withdrawal returns only once the waiter is out of its piece, after
// which nothing of the offer runs; then the waiter takes the lock.
TEST(PlainLockThreads, AWaiterDoesTheOfferedWorkAndTheWithdrawalWaitsForIt) {
    HMTX hmtx = nullptr;
    ASSERT_EQ(DosCreateMutexSem(&hmtx, FALSE), NO_ERROR);
    // The main thread holds the lock throughout, so the waiter below stays blocked and free to run
    // offered work.
    ASSERT_EQ(DosRequestMutexSem(hmtx, SEM_INDEFINITE_WAIT), NO_ERROR);
    struct Work {
        std::atomic<int> cPieces{0};
        std::atomic<bool> fWithdrawn{false}, fAfterWithdrawal{false};
        // Records whether any piece began after the withdrawal flag was set, and sleeps 200 µs so
        // each piece takes a measurable time.
        static bool Piece(void* p) {
            auto* w = static_cast<Work*>(p);
            if (w->fWithdrawn) w->fAfterWithdrawal = true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            ++w->cPieces;
            return true;
        }
    } work;
    platform::OfferWaitWork(Work::Piece, &work);
    std::atomic<bool> fTaken{false};
    std::thread waiter([&] {
        EXPECT_EQ(DosRequestMutexSem(hmtx, SEM_INDEFINITE_WAIT), NO_ERROR);
        fTaken = true;
        DosReleaseMutexSem(hmtx);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (work.cPieces < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_GE(work.cPieces, 3);
    platform::OfferWaitWork(nullptr, nullptr);
    // The flag is set only after the withdrawal returns, so any piece that sees it ran after the
    // withdrawal.
    work.fWithdrawn = true;
    const int cPieces = work.cPieces;
    // The count must stay the same over 5 ms, showing that no piece starts once the offer is gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(work.cPieces, cPieces);
    EXPECT_FALSE(work.fAfterWithdrawal);
    EXPECT_FALSE(fTaken);
    // With no offer in place, a call to DoWaitWork returns false.
    EXPECT_FALSE(platform::DoWaitWork());
    // The release is what finally lets the waiter take the lock.
    DosReleaseMutexSem(hmtx);
    waiter.join();
    EXPECT_TRUE(fTaken);
    DosCloseMutexSem(hmtx);
}

TEST(PlainLock, HolderCannotTakeItTwiceNorOthersRelease) {
    HMTX hmtx = nullptr;
    ASSERT_EQ(DosCreateMutexSem(&hmtx, FALSE), NO_ERROR);
    // Releasing a lock that is not held fails with ERROR_NOT_OWNER.
    EXPECT_EQ(DosReleaseMutexSem(hmtx), ERROR_NOT_OWNER);
    ASSERT_EQ(DosRequestMutexSem(hmtx, SEM_INDEFINITE_WAIT), NO_ERROR);
    // The lock is not re-entrant: a second request by its own holder fails with ERROR_SEM_BUSY.
    EXPECT_EQ(DosRequestMutexSem(hmtx, SEM_INDEFINITE_WAIT), ERROR_SEM_BUSY);
    APIRET rcOther = NO_ERROR, rcOtherTake = NO_ERROR;
    std::thread([&] {
        rcOther = DosReleaseMutexSem(hmtx);
        rcOtherTake = DosRequestMutexSem(hmtx, 10);
    }).join();
    EXPECT_EQ(rcOther, ERROR_NOT_OWNER);
    EXPECT_EQ(rcOtherTake, ERROR_TIMEOUT);
    // A lock still held cannot be closed; after the release, the close succeeds.
    EXPECT_EQ(DosCloseMutexSem(hmtx), ERROR_SEM_BUSY);
    EXPECT_EQ(DosReleaseMutexSem(hmtx), NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(hmtx), NO_ERROR);
}

TEST(PlainLockThreads, KeepsTwoThreadsApart) {
    HMTX hmtx = nullptr;
    ASSERT_EQ(DosCreateMutexSem(&hmtx, FALSE), NO_ERROR);
    long lCounter = 0;  // guarded by the lock only
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            DosRequestMutexSem(hmtx, SEM_INDEFINITE_WAIT);
            ++lCounter;
            DosReleaseMutexSem(hmtx);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    // Each of the two threads adds 20000, so the total is 40000.
    EXPECT_EQ(lCounter, 40000);
    DosCloseMutexSem(hmtx);
}

struct ToneLog {
    std::vector<std::pair<ULONG, ULONG>> aTones;
    // Stores each tone as a (frequency, duration) pair, in the argument order of DosBeep.
    static void Record(void* p, ULONG f, ULONG d) { static_cast<ToneLog*>(p)->aTones.emplace_back(f, d); }
    // Installs the recorder on construction and removes it on destruction, so other tests are
    // unaffected.
    ToneLog() { SetToneRecorder(Record, this); }
    ~ToneLog() { SetToneRecorder(nullptr, nullptr); }
};

TEST(Tones, RecorderListsEachToneInOrderWithoutPlaying) {
    ToneLog log;
    const auto tStart = std::chrono::steady_clock::now();
    EXPECT_EQ(DosBeep(250, 250), NO_ERROR);
    EXPECT_EQ(DosBeep(250, 250), NO_ERROR);
    EXPECT_EQ(DosBeep(100, 250), NO_ERROR);
    EXPECT_EQ(DosBeep(2000, 100), NO_ERROR);
    // Recorded tones take no time, so a test never waits on them.
    EXPECT_LT(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(250));
    const std::vector<std::pair<ULONG, ULONG>> aExpected{{250, 250}, {250, 250}, {100, 250}, {2000, 100}};
    EXPECT_EQ(log.aTones, aExpected);
}

TEST(Tones, FrequencyOutsideTheAudibleRangeIsRefusedAndNotRecorded) {
    ToneLog log;
    // Frequencies of 10 and 40000 are refused, and the refused tones are not recorded.
    EXPECT_EQ(DosBeep(10, 100), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosBeep(40000, 100), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(log.aTones.empty());
}

// Copies each box's texts into std::string, so the log does not keep the caller's pointers.
struct BoxLog {
    struct Box {
        HWND hwndParent, hwndOwner;
        std::string strText;
        std::string strTitle;
        // Tells a null title apart from an empty one, since strTitle holds "" in both cases.
        bool fTitle;
        ULONG idWindow, flStyle;
    };
    std::vector<Box> aBoxes;
    // The button the recorder reports back as the user's choice; WinMessageBox returns it to its
    // caller.
    ULONG ulAnswer = MBID_OK;
    static ULONG Record(void* p, const MessageBoxRecord& box) {
        auto* pLog = static_cast<BoxLog*>(p);
        pLog->aBoxes.push_back(Box{box.hwndParent, box.hwndOwner, box.pszText, box.pszTitle ? box.pszTitle : "",
                                   box.pszTitle != nullptr, box.idWindow, box.flStyle});
        return pLog->ulAnswer;
    }
    BoxLog() { SetMessageBoxRecorder(Record, this); }
    ~BoxLog() { SetMessageBoxRecorder(nullptr, nullptr); }
};

TEST(MessageBoxes, RecorderSeesEveryFieldAndAnswersForTheUser) {
    BoxLog log;
    log.ulAnswer = MBID_CANCEL;
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Failed \n(code = 0x1F)", "KAVIRO Error", 0, MB_OK | MB_ERROR),
              MBID_CANCEL);
    MessageReceiver owner;
    // The owner here is the address of a MessageReceiver, which the recorder must pass on
    // unchanged as hwndOwner.
    WinMessageBox(HWND_DESKTOP, &owner, "Couldn't find", nullptr, 222, MB_OK | MB_ERROR);
    ASSERT_EQ(log.aBoxes.size(), 2u);
    EXPECT_EQ(log.aBoxes[0].hwndParent, HWND_DESKTOP);
    EXPECT_EQ(log.aBoxes[0].hwndOwner, HWND_DESKTOP);
    EXPECT_EQ(log.aBoxes[0].strText, "Failed \n(code = 0x1F)");
    EXPECT_EQ(log.aBoxes[0].strTitle, "KAVIRO Error");
    EXPECT_EQ(log.aBoxes[0].idWindow, 0u);
    EXPECT_EQ(log.aBoxes[0].flStyle, MB_OK | MB_ERROR);
    EXPECT_EQ(log.aBoxes[1].hwndOwner, &owner);
    EXPECT_FALSE(log.aBoxes[1].fTitle);
    EXPECT_EQ(log.aBoxes[1].idWindow, 222u);
}

TEST(PostedMessages, HookRunsOncePerPostAfterTheMessageIsQueued) {
    // Static so the capture-less hook lambda can reach it; it is cleared first because a static
    // keeps its contents between runs.
    static std::vector<bool> afQueuedAtHook;
    afQueuedAtHook.clear();
    MessageReceiver receiver;
    // The message is already there when the hook runs.
    receiver.SetPostedHook([](MessageReceiver* p) { afQueuedAtHook.push_back(!p->Empty()); });
    WinPostMsg(&receiver, UM_SHOWFRAME, 1, 2);
    WinPostMsg(&receiver, UM_ENDOFMOVIE, 3, 4);
    // One entry per post, and each entry true, meaning the message was already queued when the
    // hook ran.
    EXPECT_EQ(afQueuedAtHook, (std::vector<bool>{true, true}));
    QMSG q;
    ASSERT_TRUE(receiver.Take(&q));
    EXPECT_EQ(q.msg, UM_SHOWFRAME);
    EXPECT_EQ(q.mp2, 2u);
    ASSERT_TRUE(receiver.Take(&q));
    EXPECT_EQ(q.msg, UM_ENDOFMOVIE);
    // After the two posted messages have been taken, the queue is empty.
    EXPECT_FALSE(receiver.Take(&q));
}

TEST(DragInformation, FilesSplitIntoFolderAndName) {
    const char* apsz[] = {"/movies/a.mpg", "b.MPG", "/x/y/"};
    DRAGINFO* pdinfo = CreateFileDraginfo(3, apsz);
    ASSERT_TRUE(DrgAccessDraginfo(pdinfo));
    ASSERT_EQ(DrgQueryDragitemCount(pdinfo), 3u);
    struct Case {
        const char* pszContainer;
        const char* pszSource;
    } aCases[] = {{"/movies/", "a.mpg"}, {"", "b.MPG"}, {"/x/y/", ""}};
    for (ULONG i = 0; i < 3; ++i) {
        char ach[300];
        DRAGITEM* pItem = DrgQueryDragitemPtr(pdinfo, i);
        ASSERT_NE(pItem, nullptr);
        DrgQueryStrName(pItem->hstrContainerName, sizeof ach, ach);
        EXPECT_STREQ(ach, aCases[i].pszContainer) << i;
        DrgQueryStrName(pItem->hstrSourceName, sizeof ach, ach);
        EXPECT_STREQ(ach, aCases[i].pszSource) << i;
    }
    // Index 3 is past the three items, so the query returns null.
    EXPECT_EQ(DrgQueryDragitemPtr(pdinfo, 3), nullptr);
    // A short buffer gets a cut, terminated copy.
    char achShort[4];
    // A 4-byte buffer gets 3 characters and a zero, and the count returned leaves out the zero.
    EXPECT_EQ(DrgQueryStrName(DrgQueryDragitemPtr(pdinfo, 0)->hstrSourceName, sizeof achShort, achShort), 3u);
    EXPECT_STREQ(achShort, "a.m");
    EXPECT_TRUE(DrgFreeDraginfo(pdinfo));
    DeleteFileDraginfo(pdinfo);
}

// Pins the exact packed value of this accept answer.
TEST(DragInformation, AcceptAnswerIsTheDropPairValue) { EXPECT_EQ(MrFrom2Short(DOR_DROP, DO_UNKNOWN), 0xBFFF0001u); }

}  // namespace
