// The screen's display buffer: the DIVE image buffer and the memory bitmap,
// their release when the output mode or the DIVE choice changes, the bytes
// each update copies, and the display lock on every path, the failing ones
// included.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/dive_binding.h"
#include "display/screen_display_buffer.h"
#include "output/color_tables.h"
#include "tests/gui/dive_test_support.h"
#include "tests/gui/message_box_log.h"
#include "tests/gui/picture_window.h"

namespace {

bool StartsWith(const std::string& str, const std::string& strPrefix) {
    return str.compare(0, strPrefix.size(), strPrefix) == 0;
}

bool LockIsFree() {
    if (DosRequestMutexSem(hsemDisplay, SEM_IMMEDIATE_RETURN) != NO_ERROR) return false;
    DosReleaseMutexSem(hsemDisplay);
    return true;
}

// Inside a message box: the operation that shows it still holds the lock.
void ExpectLockHeld(void* pContext) {
    ++*static_cast<int*>(pContext);
    EXPECT_EQ(DosRequestMutexSem(hsemDisplay, SEM_IMMEDIATE_RETURN), ERROR_SEM_BUSY);
}

// Inside a message box of a failed update, shown later on the main thread:
// nobody holds the lock.
void ExpectLockFree(void* pContext) {
    ++*static_cast<int*>(pContext);
    EXPECT_TRUE(LockIsFree());
}

class ScreenDisplayBuffer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (hsemDisplay == nullptr) DosCreateMutexSem(&hsemDisplay, FALSE);
        ForgetDiveBinding();
        fUseDive = 0;
        iOutputMode = OUTPUT_COLOR;
        SetUpColorTables();
    }
    void TearDown() override {
        FreeDisplayBuffer();
        CloseDiveInstance();
        ForgetDiveBinding();
        fUseDive = 0;
        iOutputMode = OUTPUT_COLOR;
        SetUpColorTables();
        EXPECT_TRUE(LockIsFree());
    }
    // The test module, bound and opened, with its controls cleared.
    FakeDiveState* UseFakeDive() {
        EXPECT_EQ(BindDiveFrom(KAVIRO_FAKE_DIVE_DIR), 0);
        FakeDiveState* pFake = FakeDive();
        EXPECT_NE(pFake, nullptr);
        if (pFake == nullptr) return nullptr;
        const int cLive = pFake->cLiveBuffers;
        *pFake = FakeDiveState{};
        pFake->cLiveBuffers = cLive;
        OpenDiveInstance();
        EXPECT_TRUE(fDiveAvailable);
        fUseDive = 1;
        return pFake;
    }
};

TEST(DiveImageBytes, LuminanceAloneInGrayAndTwoQuarterPlanesMoreInColour) {
    const struct {
        int iWidth, iHeight, iMode;
        uint64_t cb;
    } cases[] = {
        {352, 240, OUTPUT_COLOR, 126720}, {352, 240, OUTPUT_GRAY, 84480},
        {162, 98, OUTPUT_COLOR, 23814},   {161, 97, OUTPUT_COLOR, 15617 + 2 * 3904},
        {1, 1, OUTPUT_COLOR, 1},          {4095, 4095, OUTPUT_GRAY, 4095ull * 4095},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiveImageBytes(c.iWidth, c.iHeight, c.iMode), c.cb) << c.iWidth << "x" << c.iHeight;
}

TEST_F(ScreenDisplayBuffer, DiveUpdateCopiesThePackedPlanesOfTheShownPicture) {
    MessageBoxLog log;
    FakeDiveState* pFake = UseFakeDive();
    ASSERT_NE(pFake, nullptr);
    for (int iMode : {OUTPUT_COLOR, OUTPUT_GRAY}) {
        iOutputMode = iMode;
        OpenedMovie movie("odd-162x98.m1v");
        EXPECT_EQ(pFake->ulLastFcc, iMode == OUTPUT_GRAY ? FOURCC_GREY : FOURCC_Y2X2);
        ASSERT_TRUE(movie.NextPicture());
        const uint64_t cb = DiveImageBytes(162, 98, iMode);
        ASSERT_EQ(pFake->cbLastAccess, cb);
        EXPECT_EQ(std::memcmp(pFake->pbLastAccess, pMovieStream->ppictCurrent->pbOutput, size_t(cb)), 0);
        EXPECT_EQ(pFake->acCalls[FAKE_END], pFake->acCalls[FAKE_BEGIN]);
    }
    EXPECT_TRUE(log.boxes.empty());
}

TEST_F(ScreenDisplayBuffer, BitmapRowsRunBottomUpWithTheirPaddingAndNoShear) {
    MessageBoxLog log;
    OpenedMovie movie("odd-162x98.m1v");
    ASSERT_TRUE(movie.NextPicture());
    const int cbRow = BitmapRowBytes(162);
    EXPECT_EQ(cbRow, 164);
    // Read back from the bitmap itself: each picture row, bottom row first.
    std::vector<BYTE> abRows(size_t(cbRow) * 98);
    std::vector<uint8_t> abInfo(sizeof(BITMAPINFOHEADER2) + 256 * sizeof(RGB2));
    auto* pbmi = reinterpret_cast<BITMAPINFO2*>(abInfo.data());
    pbmi->cbFix = sizeof(BITMAPINFOHEADER2);
    ASSERT_EQ(GpiQueryBitmapBits(hpsMemory, 0, 98, abRows.data(), pbmi), 98);
    EXPECT_EQ(pbmi->cx, 162u);
    EXPECT_EQ(pbmi->cy, 98u);
    const uint8_t* pbOutput = pMovieStream->ppictCurrent->pbOutput;
    const int iStride = 16 * pMovieStream->iMbWidth;
    for (int i = 0; i < 98; ++i)
        ASSERT_EQ(std::memcmp(&abRows[size_t(98 - 1 - i) * cbRow], pbOutput + size_t(i) * iStride, 162), 0)
            << "picture row " << i;
    // The bitmap's colour table is the palette.
    for (int i = 0; i < iPaletteSize; ++i) {
        const RGB2& rgb = pbmi->argbColor[i];
        EXPECT_EQ(uint32_t(rgb.bRed) << 16 | uint32_t(rgb.bGreen) << 8 | rgb.bBlue, aulPalette[i] & 0xFFFFFF);
    }
    EXPECT_TRUE(log.boxes.empty());
}

TEST_F(ScreenDisplayBuffer, SwitchingPathsOrModesLeavesExactlyOneBuffer) {
    MessageBoxLog log;
    FakeDiveState* pFake = UseFakeDive();
    ASSERT_NE(pFake, nullptr);

    AllocateDisplayBuffer(64, 48);
    EXPECT_EQ(pFake->cLiveBuffers, 1);
    EXPECT_NE(ulColorBuffer, 0u);
    EXPECT_EQ(hbmDisplay, nullptr);

    // DIVE switched off while its buffer exists: the buffer goes.
    fUseDive = 0;
    AllocateDisplayBuffer(64, 48);
    EXPECT_EQ(pFake->cLiveBuffers, 0);
    EXPECT_EQ(ulColorBuffer, 0u);
    EXPECT_NE(hdcMemory, nullptr);
    EXPECT_NE(hpsMemory, nullptr);
    EXPECT_NE(hbmDisplay, nullptr);

    // Switched on again: the bitmap, its space and its context go.
    fUseDive = 1;
    AllocateDisplayBuffer(64, 48);
    EXPECT_EQ(hdcMemory, nullptr);
    EXPECT_EQ(hpsMemory, nullptr);
    EXPECT_EQ(hbmDisplay, nullptr);
    EXPECT_EQ(pFake->cLiveBuffers, 1);

    // Two mode changes in a row.
    iOutputMode = OUTPUT_GRAY;
    AllocateDisplayBuffer(64, 48);
    iOutputMode = OUTPUT_COLOR;
    AllocateDisplayBuffer(64, 48);
    EXPECT_EQ(pFake->cLiveBuffers, 1);
    EXPECT_EQ(ulGrayBuffer, 0u);
    EXPECT_NE(ulColorBuffer, 0u);
    EXPECT_EQ(pFake->ulLastFcc, FOURCC_Y2X2);

    FreeDisplayBuffer();
    EXPECT_EQ(pFake->cLiveBuffers, 0);
    EXPECT_TRUE(log.boxes.empty());
}

TEST_F(ScreenDisplayBuffer, EveryDiveFailureIsReportedAndTheLockReleased) {
    // Allocating and releasing happen on the main thread, which reports at
    // once, with the lock held; an update may run on the decoder thread, so
    // its failure is kept and reported on the main thread afterwards,
    // without the lock.
    struct Case {
        FakeDiveEntry entry;
        int iMode;
        const char* pszText;
        bool fPictureReady;
        bool fReportedLater;
    } const cases[] = {
        {FAKE_ALLOC, OUTPUT_COLOR, "Error allocating color DIVE buffer! (code = 0x1006)\n", false, false},
        {FAKE_ALLOC, OUTPUT_GRAY, "Error allocating gray DIVE buffer! (code = 0x1006)\n", false, false},
        {FAKE_BEGIN, OUTPUT_COLOR, "Error accessing DIVE buffer! (code = 0x1006)\n", false, true},
        {FAKE_END, OUTPUT_COLOR, "Error ending access to DIVE buffer! (code = 0x1006)\n", true, true},
        {FAKE_FREE, OUTPUT_GRAY, "Failed to free image buffer (code = 0x1006)\n", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        FakeDiveState* pFake = UseFakeDive();
        ASSERT_NE(pFake, nullptr);
        iOutputMode = c.iMode;
        OpenedMovie movie("ibbp-176x144.m1v");
        MessageBoxLog log;
        int cInside = 0;
        log.pfnInsideBox = c.fReportedLater ? ExpectLockFree : ExpectLockHeld;
        log.pInsideContext = &cInside;
        pFake->aulFailWith[c.entry] = DIVE_ERR_ALLOCATION_ERROR;
        testing::internal::CaptureStdout();
        if (c.entry == FAKE_ALLOC) AllocateDisplayBuffer(movie.Width(), movie.Height());
        EXPECT_TRUE(LockIsFree());
        const bool fReady = movie.NextPicture();
        EXPECT_TRUE(LockIsFree());
        if (c.fReportedLater) {
            EXPECT_TRUE(log.boxes.empty());
            ReportDisplayError();
        }
        FreeDisplayBuffer();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(LockIsFree());

        EXPECT_EQ(fReady, c.fPictureReady);
        ASSERT_FALSE(log.boxes.empty());
        EXPECT_EQ(log.boxes[0].strText, c.pszText);
        EXPECT_EQ(log.boxes[0].strTitle, "KAVIRO DIVE Error");
        EXPECT_EQ(cInside, int(log.boxes.size()));
        // Whatever failed, no buffer is left behind.
        EXPECT_EQ(ulColorBuffer, 0u);
        EXPECT_EQ(ulGrayBuffer, 0u);
        EXPECT_EQ(pFake->cLiveBuffers, 0);
        pFake->aulFailWith[c.entry] = 0;
    }
}

TEST_F(ScreenDisplayBuffer, AFailedAllocationMakesLaterUpdatesFailToAccessTheBuffer) {
    FakeDiveState* pFake = UseFakeDive();
    ASSERT_NE(pFake, nullptr);
    OpenedMovie movie("ibbp-176x144.m1v");
    MessageBoxLog log;
    testing::internal::CaptureStdout();
    pFake->aulFailWith[FAKE_ALLOC] = DIVE_ERR_ALLOCATION_ERROR;
    AllocateDisplayBuffer(movie.Width(), movie.Height());
    pFake->aulFailWith[FAKE_ALLOC] = 0;
    // No picture reaches the buffer, so the movie is decoded to its end,
    // each picture failing in turn. The failures wait for the main thread,
    // which shows one box for them, not one per picture.
    EXPECT_FALSE(movie.NextPicture());
    ASSERT_EQ(log.boxes.size(), 1u);
    ReportDisplayError();
    ReportDisplayError();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(log.boxes.size(), 2u);
    EXPECT_EQ(log.boxes[1].strText, "Error accessing DIVE buffer! (code = 0x1003)\n");
    EXPECT_TRUE(LockIsFree());
}

TEST_F(ScreenDisplayBuffer, AFailureDuringItsOwnBoxIsShownAfterThatBoxNotInsideIt) {
    FakeDiveState* pFake = UseFakeDive();
    ASSERT_NE(pFake, nullptr);
    OpenedMovie movie("ibbp-176x144.m1v");
    MessageBoxLog log;
    testing::internal::CaptureStdout();
    pFake->aulFailWith[FAKE_BEGIN] = DIVE_ERR_ALLOCATION_ERROR;
    EXPECT_FALSE(movie.NextPicture());
    // While the first box is open another update fails and the window is
    // asked again (its nested loop); that box waits for the first to close.
    struct Inside {
        int cBoxes = 0;
        int cNested = 0;
    } inside;
    log.pInsideContext = &inside;
    log.pfnInsideBox = [](void* pContext) {
        auto* p = static_cast<Inside*>(pContext);
        if (++p->cBoxes > 1) return;
        FakeDive()->aulFailWith[FAKE_BEGIN] = DIVE_ERR_INVALID_BUFFER_NUMBER;
        UpdateDisplayBuffer(pMovieStream);
        const int cBefore = p->cBoxes;
        ReportDisplayError();
        p->cNested = p->cBoxes - cBefore;
    };
    ReportDisplayError();
    testing::internal::GetCapturedStdout();
    pFake->aulFailWith[FAKE_BEGIN] = 0;
    EXPECT_EQ(inside.cNested, 0);
    ASSERT_EQ(log.boxes.size(), 2u);
    EXPECT_EQ(log.boxes[0].strText, "Error accessing DIVE buffer! (code = 0x1006)\n");
    EXPECT_EQ(log.boxes[1].strText, "Error accessing DIVE buffer! (code = 0x1003)\n");
    EXPECT_TRUE(LockIsFree());
}

TEST_F(ScreenDisplayBuffer, AFailedBitmapIsReportedAtEachStepWithTheLockReleased) {
    OpenedMovie movie("ibbp-176x144.m1v");
    MessageBoxLog log;
    int cInside = 0;
    log.pfnInsideBox = ExpectLockHeld;
    log.pInsideContext = &cInside;
    // No bitmap can be made without pels; the space is still made.
    AllocateDisplayBuffer(0, 0);
    EXPECT_TRUE(LockIsFree());
    ASSERT_FALSE(log.boxes.empty());
    EXPECT_TRUE(StartsWith(log.boxes[0].strText, "Error creating bitmap ! \n(code = 0x")) << log.boxes[0].strText;
    EXPECT_EQ(hbmDisplay, nullptr);
    const size_t cBefore = log.boxes.size();
    // The bitmap path marks each picture as shown even when the bits could
    // not be set; the first picture ends the wake-up. Its failure is shown
    // by the main thread afterwards, without the lock, with the code the
    // graphics engine gave when it failed.
    const int cInsideBefore = cInside;
    log.pfnInsideBox = ExpectLockFree;
    EXPECT_TRUE(movie.NextPicture());
    EXPECT_TRUE(LockIsFree());
    EXPECT_EQ(log.boxes.size(), cBefore);
    ReportDisplayError();
    ASSERT_EQ(log.boxes.size(), cBefore + 1);
    EXPECT_EQ(log.boxes.back().strText, "Error setting bitmap bits! \n(code = 0x1005)") << log.boxes.back().strText;
    EXPECT_EQ(cInside, cInsideBefore + 1);
}

}  // namespace

namespace {

// The lock is held by this thread: a request answers ERROR_SEM_BUSY.
bool HeldByThisThread() { return DosRequestMutexSem(hsemDisplay, SEM_IMMEDIATE_RETURN) == ERROR_SEM_BUSY; }

TEST_F(ScreenDisplayBuffer, WorkInsideAnOuterHoldOfTheLockLeavesItHeld) {
    // A box opened while the lock is held runs a nested message loop, in
    // which a paint or a buffer operation of the same thread finds the lock
    // taken (ERROR_SEM_BUSY); it must not release the outer holder's lock.
    PictureWindow window(176, 144);
    OpenedMovie movie("ibbp-176x144.m1v");
    ASSERT_TRUE(movie.NextPicture());
    const struct {
        const char* pszName;
        void (*pfnWork)();
    } works[] = {
        {"update", [] { UpdateDisplayBuffer(pMovieStream); }},
        {"paint",
         [] {
             WinInvalidateRect(hwndClient, nullptr, FALSE);
             WinUpdateWindow(hwndClient);
         }},
        {"allocate", [] { AllocateDisplayBuffer(pMovieStream->iWidth, pMovieStream->iHeight); }},
        {"free", [] { FreeDisplayBuffer(); }},
    };
    for (const auto& work : works) {
        SCOPED_TRACE(work.pszName);
        ASSERT_EQ(DosRequestMutexSem(hsemDisplay, SEM_INDEFINITE_WAIT), NO_ERROR);
        work.pfnWork();
        EXPECT_TRUE(HeldByThisThread());
        EXPECT_EQ(DosReleaseMutexSem(hsemDisplay), NO_ERROR);
        EXPECT_TRUE(LockIsFree());
    }
}

}  // namespace
