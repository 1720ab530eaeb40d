// A main window and a movie for tests of the display: the frame with its
// client (the player's window procedure, tests/gui/test_client.h) and the
// status field, sized so that the
// picture area has an exact size, and a fixture stream opened as movie
// control opens one, its pictures going through the screen's display
// buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "decoder/bit_reader.h"
#include "decoder/video_stream.h"
#include "display/paint.h"
#include "display/screen_display_buffer.h"
#include "output/color_tables.h"
#include "player/frame_stats.h"
#include "player/movie_control.h"
#include "shell/client_window.h"
#include "tests/gui/test_client.h"

inline std::string FixturePath(const char* pszName) {
    return std::string(KAVIRO_SOURCE_DIR) + "/tests/fixtures/" + pszName;
}

// The frame, client and status field, shown, with the picture area sized
// cx x cy.
struct PictureWindow {
    PictureWindow(LONG cx, LONG cy) {
        ULONG flCreate = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_NOBYTEALIGN;
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flCreate, RegisterTestClientClass(), "KAVIRO", 0, nullptr,
                                       10, &hwndClient);
        WinSetVisibleRegionNotify(hwndClient, TRUE);
        hwndStatus = WinCreateWindow(hwndFrame, WC_STATIC, "", SS_TEXT | DT_CENTER | DT_VCENTER, 0, 0, 328, 24,
                                     hwndFrame, HWND_TOP, ID_STATUSFIELD, nullptr, nullptr);
        Resize(cx, cy);
    }
    ~PictureWindow() {
        WinDestroyWindow(hwndFrame);
        hwndFrame = hwndClient = hwndStatus = nullptr;
        hpsClient = nullptr;
    }
    PictureWindow(const PictureWindow&) = delete;
    PictureWindow& operator=(const PictureWindow&) = delete;

    // Gives the picture area the size cx x cy and shows the frame.
    void Resize(LONG cx, LONG cy) {
        RECTL rcl{0, 0, cx, cy};
        WinCalcFrameRect(hwndFrame, &rcl, FALSE);
        WinSetWindowPos(hwndFrame, HWND_TOP, 40, 40, rcl.xRight - rcl.xLeft, rcl.yTop - rcl.yBottom,
                        SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_NOADJUST);
        // The size, the visible region and the first paint reach the client.
        WinProcessPendingMessages(hab);
    }

    // The client's size as the window layer has it.
    void ClientSize(LONG* pcx, LONG* pcy) const {
        SWP swp{};
        WinQueryWindowPos(hwndClient, &swp);
        *pcx = swp.cx;
        *pcy = swp.cy;
    }

    // Announces a new picture as the decoder thread does, and lets the main
    // loop paint it.
    void ShowFrame() {
        WinPostMsg(hwndClient, UM_SHOWFRAME, 0, 0);
        WinProcessPendingMessages(hab);
    }

    // The picture area's pels, 0x00RRGGBB, top row first.
    std::vector<uint32_t> Grab() const {
        std::vector<uint32_t> aul(size_t(cxPicture) * size_t(cyPicture));
        EXPECT_TRUE(CaptureWindowPixels(hwndClient, cxPicture, cyPicture, aul.data()));
        return aul;
    }

    std::string StatusText() const {
        char ach[64] = {};
        WinQueryWindowText(hwndStatus, sizeof ach, ach);
        return ach;
    }
};

// A fixture movie opened as movie control opens one: the first step reads
// the sequence header, then the display buffer is made for its size and the
// blit is aimed at the picture area.
struct OpenedMovie {
    FILE* pf = nullptr;

    explicit OpenedMovie(const char* pszFixture) {
        pf = std::fopen(FixturePath(pszFixture).c_str(), "rb");
        EXPECT_NE(pf, nullptr) << pszFixture;
        pfileMovie = pf;
        ResetBitReader();
        fCheckSequenceStart = 1;
        pMovieStream = CreateVideoStream(STREAM_BUFFER_BYTES);
        EXPECT_EQ(DecodeStep(pMovieStream), DECODE_PROGRESS);
        ResetFrameStats();
        ulTotalMs = 0;
        iBSeen = 0;
        cPicturesShown = 0;
        SetUpColorTables();
        AllocateDisplayBuffer(pMovieStream->iWidth, pMovieStream->iHeight);
        aptlBlit[0] = POINTL{0, 0};
        aptlBlit[1] = POINTL{cxPicture, cyPicture};
        aptlBlit[2] = POINTL{0, 0};
        aptlBlit[3] = POINTL{pMovieStream->iWidth, pMovieStream->iHeight};
        fHavePicture = 1;
    }
    ~OpenedMovie() {
        FreeDisplayBuffer();
        DestroyVideoStream(pMovieStream);
        pMovieStream = nullptr;
        pCurrentStream = nullptr;
        fHavePicture = 0;
        if (pf) std::fclose(pf);
        pfileMovie = nullptr;
    }
    OpenedMovie(const OpenedMovie&) = delete;
    OpenedMovie& operator=(const OpenedMovie&) = delete;

    int Width() const { return pMovieStream->iWidth; }
    int Height() const { return pMovieStream->iHeight; }

    // One wake-up of the decoder thread: steps until a picture reached the
    // display buffer. False once the movie has ended (the step that ends it
    // may still hand over its last picture).
    bool NextPicture() {
        if (fEnded) return false;
        fPictureReady = 0;
        int iResult;
        do iResult = DecodeStep(pMovieStream);
        while (!fPictureReady && iResult == DECODE_PROGRESS);
        fEnded = iResult != DECODE_PROGRESS;
        return fPictureReady != 0;
    }
    bool fEnded = false;
};
