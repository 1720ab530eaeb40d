// The display buffer is the one thing two threads touch at once: a decoder
// thread decodes a movie into it while the main thread paints it as fast as
// it can, on both paths. Run under ThreadSanitizer by the "threads" stage.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "display/dive_binding.h"
#include "display/paint.h"
#include "display/screen_display_buffer.h"
#include "output/color_tables.h"
#include "tests/gui/dive_test_support.h"
#include "tests/gui/message_box_log.h"
#include "tests/gui/picture_window.h"

namespace {

TEST(DisplayThreads, ADecoderThreadUpdatesTheBufferWhileTheMainThreadPaints) {
    MessageBoxLog log;
    for (bool fDive : {false, true}) {
        SCOPED_TRACE(fDive ? "DIVE" : "bitmap");
        ForgetDiveBinding();
        fUseDive = 0;
        if (fDive) {
            ASSERT_EQ(BindDiveFrom(ProgramDirectory()), 0);
            OpenDiveInstance();
            ASSERT_TRUE(fDiveAvailable);
            fUseDive = 1;
        }
        {
            PictureWindow window(160, 120);
            OpenedMovie movie("ibbp-176x144.m1v");
            window.Resize(200, 150);

            std::atomic<bool> fDone{false};
            std::atomic<int> cPictures{0};
            std::atomic<int> cPaints{0};
            // The decoder thread owns the decoder until it has finished. It
            // starts once the first paint is under way, so that painting and
            // decoding overlap however the threads are scheduled.
            std::thread decoder([&] {
                while (cPaints == 0) std::this_thread::yield();
                while (movie.NextPicture()) ++cPictures;
                fDone = true;
            });
            // Paint, then let the decoder reach its next picture before
            // painting again (the lock is not fair: back-to-back paints
            // could keep the decoder out); it goes on decoding meanwhile.
            do {
                const int cSeen = cPictures;
                ++cPaints;
                WinInvalidateRect(hwndClient, nullptr, FALSE);
                WinSendMsg(hwndClient, WM_PAINT, 0, 0);
                while (!fDone && cPictures == cSeen) std::this_thread::yield();
            } while (!fDone);
            decoder.join();
            EXPECT_EQ(cPictures, 25);
            EXPECT_EQ(DosRequestMutexSem(hsemDisplay, SEM_IMMEDIATE_RETURN), NO_ERROR);
            DosReleaseMutexSem(hsemDisplay);
        }
        CloseDiveInstance();
    }
    ForgetDiveBinding();
    fUseDive = 0;
    for (const RecordedBox& box : log.boxes) ADD_FAILURE() << box.strTitle << ": " << box.strText;
}

}  // namespace
