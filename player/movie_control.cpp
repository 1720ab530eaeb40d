// Movie control: see movie_control.h.
#include "player/movie_control.h"

#include <cstdio>
#include <vector>

#include "decoder/bit_reader.h"
#include "decoder/video_stream.h"
#include "display/dive_binding.h"
#include "display/paint.h"
#include "display/screen_display_buffer.h"
#include "output/color_tables.h"
#include "output/convert.h"
#include "player/decoder_thread.h"
#include "player/frame_stats.h"
#include "player/picture_schedule.h"
#include "shell/client_window.h"
#include "shell/menus.h"
#include "shell/message_boxes.h"
#include "shell/movie_list.h"

int fLastPictureAnnounced = 0;

namespace {

const char* const NOT_MPEG1_TEXT =
    "This is not an MPEG-1 video stream.  It could be a non-MPEG file, an MPEG-1 file with interleaved sound or an "
    "MPEG-2 file, none of which KAVIRO currently supports.";

// A stop or an end of movie that had to wait for the decoder thread to
// leave the decoder (BeginDecoderAccess answered FALSE), and the generation
// of the movie it is about; it is dropped when that movie is gone by then.
enum PendingKind { PENDING_NONE, PENDING_STOP, PENDING_END };
struct PendingAction {
    PendingKind kind = PENDING_NONE;
    const char* pszText = nullptr;  // the stop's message box, if any
    ULONG ulGeneration = 0;
};
PendingAction pending;

// The generation named by the last UM_MOVIECHANGED dispatched: the movie
// that the decoder messages being dispatched now are about.
ULONG ulQueuedGeneration = 0;

void Defer(PendingKind kind, const char* pszText) {
    pending = PendingAction{kind, pszText, ulMovieGeneration};
}

// Playing goes on with the movie again or the next one: its pictures are
// due from now, one period after another, so that the time the end and the
// opening took does not rush its first pictures out.
void PostGo() {
    if (ulFrameInterval != 0) RestartPictureSchedule();
    ReleaseDecoderThread();
}

void SetButtons(int fPlay, int fStop, int fStep, int fRewind, int fCaptures) {
    SetToolbarButton(IDM_PLAY, fPlay);
    SetToolbarButton(IDM_STOP, fStop);
    SetToolbarButton(IDM_STEP, fStep);
    SetToolbarButton(IDM_REWIND, fRewind);
    SetToolbarButton(IDM_CLIPBOARD, fCaptures);
    SetToolbarButton(IDM_SAVEBITMAP, fCaptures);
}

void EnableSizeItems(int fEnabled) {
    SetMenuEnabled(IDM_HALF, fEnabled);
    SetMenuEnabled(IDM_NORMAL, fEnabled);
    SetMenuEnabled(IDM_DOUBLE, fEnabled);
}

// The file items, and the DIVE item when DIVE can be used, as after a stop.
void EnableStoppedItems() {
    SetMenuEnabled(IDM_OPEN, TRUE);
    SetMenuEnabled(IDM_SAVE, TRUE);
    if (fDiveAvailable) SetMenuEnabled(IDM_USEDIVE, TRUE);
}

void CloseMovieFile() {
    if (MovieFileLoaded()) std::fclose(pfileMovie);
    pfileMovie = nullptr;
}

// A 4-byte integer as the profile stores it: little-endian.
void WriteProfileLong(const char* pszKey, LONG l) {
    const uint32_t ul = uint32_t(l);
    const BYTE ab[4] = {BYTE(ul), BYTE(ul >> 8), BYTE(ul >> 16), BYTE(ul >> 24)};
    PrfWriteProfileData(hini, "KAVIRO", pszKey, ab, sizeof ab);
}

// The first two steps of the error stop, which need no decoder: nothing
// more is released and the file items come back.
void StopPlaying() {
    fPlaying = 0;
    WithdrawRelease();
    EnableStoppedItems();
}

// Back to the window without a movie, with the decoder held. The file is
// forgotten so that the next open does not close it again.
void CloseToNoMovie() {
    CloseMovieFile();
    WinSetWindowText(hwndFrame, "KAVIRO");
    CloseMovie();
    EnableSizeItems(FALSE);
    SetToolbarButton(IDM_PLAY, FALSE);
    SetToolbarButton(IDM_STEP, FALSE);
    SetToolbarButton(IDM_CLIPBOARD, FALSE);
    SetToolbarButton(IDM_SAVEBITMAP, FALSE);
}

// The rest of the stop, with the decoder held.
void StopWithDecoderHeld() {
    if (cPicturesShown < 1) {
        CloseToNoMovie();
        return;
    }
    // Back to the first picture. A reopen that fails has left the window
    // without a movie, with its buttons.
    if (RewindMovie() != 0) return;
    SetToolbarButton(IDM_PLAY, TRUE);
    SetToolbarButton(IDM_STEP, TRUE);
    SetToolbarButton(IDM_REWIND, FALSE);
    SetToolbarButton(IDM_CLIPBOARD, TRUE);
    SetToolbarButton(IDM_SAVEBITMAP, TRUE);
}

// The error stop followed by its message box (pszText null: none). The box
// comes after the stop and after the decoder is let go.
void StopMovieAndTell(const char* pszText) {
    StopPlaying();
    if (!BeginDecoderAccess()) {
        Defer(PENDING_STOP, pszText);
        return;
    }
    StopWithDecoderHeld();
    EndDecoderAccess();
    if (pszText != nullptr) ErrorBox(pszText, FALSE);
}

// The end of the last movie (or of the only one) without looping: the last
// picture stays; Back to start, the captures and the menus remain.
void StopAtEnd() {
    fPlaying = 0;
    EnableStoppedItems();
    SetToolbarButton(IDM_PLAY, FALSE);
    SetToolbarButton(IDM_STOP, FALSE);
    SetToolbarButton(IDM_STEP, FALSE);
    SetToolbarButton(IDM_REWIND, TRUE);
    SetToolbarButton(IDM_CLIPBOARD, TRUE);
    SetToolbarButton(IDM_SAVEBITMAP, TRUE);
}

bool OnlyOneMovie() { return cMovies <= 1; }

// The end of movie that goes on: a loop or the next movie. Decoder held.
void GoOnAfterEnd() {
    if (fLoop && OnlyOneMovie()) {
        RewindMovie();
        if (fPlaying) PostGo();
    } else if (OpenNextMovie(fLoop ? TRUE : FALSE, TRUE) == 0 && fPlaying) {
        PostGo();
    }
}

// The error stop's message for a decoder message, and its number of tones.
struct StreamError {
    ULONG msg;
    int cTones;
    const char* pszText;
};
const StreamError aStreamErrors[] = {
    {UM_NOTMPEG1, 1, NOT_MPEG1_TEXT},
    {UM_READERROR, 2, "Unexpected read error."},
    {UM_RINGFULL, 0, "Decoder error - ring full."},
};

// The display bitmap's rows and colour table as the graphics engine gives
// them back, for the black test: a 64-byte header and 256 colour entries.
struct BitmapReadBack {
    std::vector<BYTE> abRows;
    std::vector<BYTE> abInfo;
    BITMAPINFO2* pbmi;

    BitmapReadBack(int iWidth, int iHeight)
        : abRows(size_t(BitmapRowBytes(iWidth)) * size_t(iHeight)),
          abInfo(sizeof(BITMAPINFOHEADER2) + 256 * sizeof(RGB2)) {
        pbmi = reinterpret_cast<BITMAPINFO2*>(abInfo.data());
        pbmi->cbFix = sizeof(BITMAPINFOHEADER2);
        pbmi->cx = ULONG(iWidth);
        pbmi->cy = ULONG(iHeight);
        pbmi->cPlanes = 1;
        pbmi->cBitCount = 8;
        pbmi->ulCompression = 0;
        pbmi->cclrUsed = 256;
        pbmi->cclrImportant = 256;
        pbmi->ulIdentifier = 0x12345678;
    }

    // The first colour entry that is black; -1 when there is none.
    int BlackIndex() const {
        const RGB2* argb = reinterpret_cast<const RGB2*>(abInfo.data() + sizeof(BITMAPINFOHEADER2));
        for (int i = 0; i < 256; ++i)
            if (argb[i].bBlue == 0 && argb[i].bGreen == 0 && argb[i].bRed == 0) return i;
        return -1;
    }

    bool AllBlack() const {
        const int iBlack = BlackIndex();
        if (iBlack < 0) return false;
        for (BYTE b : abRows)
            if (b != BYTE(iBlack)) return false;
        return true;
    }
};

HPOINTER hptrWait = nullptr;
HPOINTER hptrArrow = nullptr;

}  // namespace

int OpenMovie(int fResize) {
    DecoderAccess decoder;
    if (!decoder) return -1;

    // A new stream starts from the beginning of the data.
    fEndOfData = 0;
    fCheckSequenceStart = 1;
    ResetBitReader();
    iBSeen = 0;
    cPicturesShown = 0;
    ulTotalMs = 0;
    ResetFrameStats();
    CloseMovie();
    // Message boxes run a nested message loop, in which a decoder message
    // may stop or replace this movie; the steps after each box check that
    // it is still this one.
    const ULONG ulOpened = ulMovieGeneration;
    auto fStillOpen = [ulOpened] { return ulMovieGeneration == ulOpened && pMovieStream != nullptr; };

    if (!MovieFileLoaded()) return -1;

    // The first step checks for the sequence header and parses it, so that
    // the picture size is known.
    pMovieStream = CreateVideoStream(STREAM_BUFFER_BYTES);
    const int iFirstStep = PlayerDecodeStep(pMovieStream);
    // A file that could not be read looks empty to the decoder. Its read
    // error is told, as during playback, instead of what the missing data
    // looked like; the error's own message belongs to this closed movie and
    // goes unheard.
    if ((iFirstStep == DECODE_END || iFirstStep == DECODE_NOTMPEG1) && fReadFailed) {
        StopMovie();
        for (const StreamError& error : aStreamErrors)
            if (error.msg == UM_READERROR) {
                for (int i = 0; i < error.cTones; ++i) DosBeep(250, 250);
                ErrorBox(error.pszText, FALSE);
            }
        return -1;
    }
    switch (iFirstStep) {
        case DECODE_NOSTREAM:
            ErrorBox("Error creating an MPEG stream", FALSE);
            return -1;
        case DECODE_END:
            StopMovie();
            ErrorBox("Premature End Of Movie", FALSE);
            return -1;
        case DECODE_NOTMPEG1:
            StopMovie();
            ErrorBox(NOT_MPEG1_TEXT, FALSE);
            return -1;
        default:
            break;
    }
    const int iWidth = pMovieStream->iWidth;
    const int iHeight = pMovieStream->iHeight;
    bool fReservedRate = false;
    PictureRateOfCode(pMovieStream->bRateCode, &fReservedRate);
    if (fReservedRate && ulFrameInterval == INTERVAL_MOVIE_RATE)
        std::fprintf(stderr, "kaviro: reserved picture rate code %d; the movie plays at 25 pictures a second\n",
                     int(pMovieStream->bRateCode));

    SetUpColorTables();
    AllocateDisplayBuffer(iWidth, iHeight);
    if (!fStillOpen()) return -1;
    WriteProfileLong("Width", iWidth);
    WriteProfileLong("Height", iHeight);

    // The window by the stored size choice.
    if (fResize) {
        cxPicture = iWidth;
        cyPicture = iHeight;
        char chSize = 'N';
        ULONG cb = 1;
        PrfQueryProfileData(hini, "KAVIRO", "SizeFlag", &chSize, &cb);
        if (chSize == 'D') {
            cxPicture *= 2;
            cyPicture *= 2;
        } else if (chSize == 'H') {
            cxPicture /= 2;
            cyPicture /= 2;
        }
        SizeFrameToClient(cxPicture, cyPicture);
        if (!fStillOpen()) return -1;
    }

    aptlBlit[0] = POINTL{0, 0};
    aptlBlit[1] = POINTL{cxPicture, cyPicture};
    aptlBlit[2] = POINTL{0, 0};
    aptlBlit[3] = POINTL{iWidth, iHeight};
    // The DIVE blitter reads the picture at the size it was set up with; a
    // window that keeps its size announces no new region, so the movie's
    // size is given to it here.
    if (fUseDive) SetUpBlitter(hwndClient, TRUE);
    EnableSizeItems(TRUE);

    // While a list plays on, the buttons keep their playing state.
    if (!fPlaying || (!fLoop && cMovies == 1)) SetButtons(TRUE, FALSE, TRUE, FALSE, TRUE);

    // The window shows the movie's first picture at once, on both paths.
    if (iSkipBlackFrames() != 0) return -1;
    if (!fStillOpen()) return -1;

    // The time spent opening does not count.
    fHavePicture = 1;
    for (PictureTypeStat& stat : PictureTypeStats) stat.ulMs = 0;
    fFramePending = 1;
    WinInvalidateRect(hwndClient, nullptr, FALSE);
    return 0;
}

int iSkipBlackFrames() {
    if (hptrWait == nullptr) {
        hptrWait = WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE);
        hptrArrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
    }
    DecoderAccess decoder;
    if (!decoder || pMovieStream == nullptr) return -1;
    WinSetPointer(HWND_DESKTOP, hptrWait);

    const ULONG ulSearched = ulMovieGeneration;
    BitmapReadBack bitmap(pMovieStream->iWidth, pMovieStream->iHeight);
    int iResult = 0;
    for (;;) {
        // One bounded step, which may or may not complete a picture; the
        // test is made after each.
        const int iStep = PlayerDecodeStep(pMovieStream);
        if (iStep == DECODE_NOSTREAM) {
            ErrorBox("Error creating an MPEG stream", FALSE);
            iResult = -1;
            break;
        }
        // A movie that ends with its first picture still shows it.
        if ((iStep == DECODE_END && !fPictureReady) || iStep == DECODE_NOTMPEG1) {
            StopMovie();
            ErrorBox(iStep == DECODE_END ? "Premature End Of Movie" : NOT_MPEG1_TEXT, FALSE);
            iResult = -1;
            break;
        }
        // Until a picture has reached the display buffer it holds none;
        // with DIVE the first one that does is the one to show.
        if (!fPictureReady) continue;
        if (fUseDive) {
            fHavePicture = 1;
            break;
        }
        // Nobody else draws into the display bitmap now, but whoever reads
        // it holds its lock (unless this thread holds it already).
        const APIRET rcLock = DosRequestMutexSem(hsemDisplay, SEM_INDEFINITE_WAIT);
        const LONG lScans =
            GpiQueryBitmapBits(hpsMemory, 0, pMovieStream->iHeight, bitmap.abRows.data(), bitmap.pbmi);
        if (rcLock == NO_ERROR) DosReleaseMutexSem(hsemDisplay);
        if (lScans == GPI_ALTERROR) ErrorBox("Error getting iSkipBlackFrames bitmap bits!", TRUE);
        if (ulMovieGeneration != ulSearched || pMovieStream == nullptr) {
            iResult = -1;
            break;
        }
        if (!bitmap.AllBlack()) {
            fHavePicture = 1;
            break;
        }
        if (iStep == DECODE_END) {
            StopMovie();
            ErrorBox("Premature End Of Movie", FALSE);
            iResult = -1;
            break;
        }
    }
    WinSetPointer(HWND_DESKTOP, hptrArrow);
    return iResult;
}

namespace {

// A picture's output in the current output mode and display path, made
// anew from its planes. The stream being decoded must be pMovieStream.
void ConvertForDisplay(PictImage* pPict) {
    const int H = 16 * pMovieStream->iMbHeight, W = 16 * pMovieStream->iMbWidth;
    if (OutputIsPlanes(H, W)) {
        pPict->pbOutput = pPict->pbY;
    } else {
        pPict->pbOutput = PictOutputStore(pPict, W, H);
        ConvertPicture(pPict->pbY, pPict->pbCb, pPict->pbCr, pPict->pbOutput, H, W);
    }
}

}  // namespace

void RefillDisplayBuffer() {
    if (pMovieStream == nullptr) return;
    // The conversion reads the visible size of the stream being decoded.
    VideoStream* const pSaved = pCurrentStream;
    pCurrentStream = pMovieStream;
    // The reference picture that display order still holds back goes to the
    // display buffer later as it was converted at its completion: in the old
    // form, unless it is converted again now.
    PictImage* const pHeld = pMovieStream->ppictFuture;
    if (pHeld != nullptr && pHeld != pMovieStream->ppictCurrent) ConvertForDisplay(pHeld);
    const bool fRefill = fHavePicture && pMovieStream->ppictCurrent != nullptr;
    if (fRefill) ConvertForDisplay(pMovieStream->ppictCurrent);
    pCurrentStream = pSaved;
    if (fRefill) UpdateDisplayBuffer(pMovieStream);
}

void CloseMovie() {
    DecoderAccess decoder;
    if (!decoder) return;
    FreeDisplayBuffer();
    DestroyVideoStream(pMovieStream);
    pMovieStream = nullptr;
    pCurrentStream = nullptr;
    // Whatever the thread and the decoder posted about this movie is now
    // known to be about an older one.
    NewMovieGeneration();
    fNoSeqEndPosted = 0;
    fFramePending = 0;
    fAtEnd = 0;
    fLastPictureAnnounced = 0;
    fPictureReady = 0;
    fHavePicture = 0;
    for (PictureTypeStat& stat : PictureTypeStats) stat.iCount = 0;
    iBSeen = 0;
    cPicturesShown = 0;
    ulTotalMs = 0;
    ResetFrameStats();
}

bool MovieFileLoaded() { return pfileMovie != nullptr && pfileMovie != stdin; }

void StopMovie() { StopMovieAndTell(nullptr); }

void ForgetMovie() {
    StopPlaying();
    DecoderAccess decoder;
    if (!decoder) return;
    CloseToNoMovie();
    SetToolbarButton(IDM_STOP, FALSE);
}

void EndOfMovie() {
    fAtEnd = 1;
    if (!fLoop && (OnlyOneMovie() || iCurrentMovie >= LONG(cMovies) - 1)) {
        StopAtEnd();
        return;
    }
    if (!BeginDecoderAccess()) {
        Defer(PENDING_END, nullptr);
        return;
    }
    GoOnAfterEnd();
    EndDecoderAccess();
}

int RewindMovie() {
    DecoderAccess decoder;
    if (!decoder) return -1;
    if (MovieFileLoaded()) std::rewind(pfileMovie);
    const int iResult = OpenMovie(FALSE);
    // A reopen that failed without stopping the movie itself (no file, no
    // memory for the stream) still leaves no movie: the window says so.
    if (iResult != 0 && pMovieStream == nullptr) ForgetMovie();
    return iResult;
}

BOOL MovieActionPending() { return pending.kind != PENDING_NONE; }

BOOL DecoderMessageIsCurrent() { return ulQueuedGeneration == ulMovieGeneration && !MovieActionPending(); }

void ShowFrameMessage(MPARAM mp1, MPARAM mp2) {
    if (!DecoderMessageIsCurrent()) return;
    ReleaseAnswered();
    fFramePending = 1;
    iAnnouncedType = int(mp1);
    // The movie's last picture: its paint must not release the decoder
    // thread, which has nothing more to decode; the end follows.
    if (mp2 != 0) fLastPictureAnnounced = 1;
    WinInvalidateRect(hwndClient, nullptr, FALSE);
}

void EndOfMovieMessage() {
    if (!DecoderMessageIsCurrent()) return;
    // The last picture is shown before a loop or the next movie replaces
    // it in the display buffer: its paint would otherwise come too late.
    if (fFramePending) WinUpdateWindow(hwndClient);
    fLastPictureAnnounced = 0;
    if (DecoderMessageIsCurrent()) EndOfMovie();
}

void StreamErrorMessage(ULONG msg) {
    if (!DecoderMessageIsCurrent()) return;
    for (const StreamError& error : aStreamErrors) {
        if (error.msg != msg) continue;
        // The number of tones tells the errors apart; they come before the
        // stop, the box after it.
        for (int i = 0; i < error.cTones; ++i) DosBeep(250, 250);
        StopMovieAndTell(error.pszText);
        return;
    }
}

void MovieChangedMessage(MPARAM mp1) { ulQueuedGeneration = ULONG(mp1); }

void DecoderParkedMessage() {
    if (!MovieActionPending()) {
        // A park that nobody waits for any more: let the thread go on.
        if (ParkRequestHeld()) HoldParkRequest(FALSE);
        return;
    }
    // Still unable to wait: the thread posts this again when it lets go.
    if (!BeginDecoderAccess()) return;
    const PendingAction action = pending;
    pending = PendingAction{};
    HoldParkRequest(FALSE);
    const bool fSameMovie = action.ulGeneration == ulMovieGeneration;
    if (fSameMovie) {
        if (action.kind == PENDING_STOP) {
            StopPlaying();
            StopWithDecoderHeld();
        } else {
            GoOnAfterEnd();
        }
    }
    EndDecoderAccess();
    if (fSameMovie && action.pszText != nullptr) ErrorBox(action.pszText, FALSE);
}

BOOL HandlePlayerMessage(ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case UM_SHOWFRAME:
            ShowFrameMessage(mp1, mp2);
            return TRUE;
        case UM_ENDOFMOVIE:
            EndOfMovieMessage();
            return TRUE;
        case UM_NOTMPEG1:
        case UM_READERROR:
        case UM_RINGFULL:
            StreamErrorMessage(msg);
            return TRUE;
        case UM_MOVIECHANGED:
            MovieChangedMessage(mp1);
            return TRUE;
        case UM_DECODERPARKED:
            DecoderParkedMessage();
            return TRUE;
        default:
            return FALSE;
    }
}
