// Movie control: the life of one open movie, from opening to its end, and
// the client window's answers to the decoder's messages about it.
//
// Opening creates the movie's VideoStream over the movie file, decodes far
// enough to know the picture size (and, on the memory-bitmap path, to have
// a first picture that is not black), sizes the window and the display
// buffer, and shows the first picture. A movie ends by an error stop (back
// to its first picture, or closed when nothing was shown yet), at its end
// (the next movie of the list, a loop, or a stop on the last picture), or by
// the next open. Main thread; every step that replaces or destroys the
// VideoStream holds the decoder (decoder_thread.h).
#pragma once

#include "platform/pm.h"
#include "platform/profile.h"

struct VideoStream;

// The VideoStream of the open movie; null when none is open. Everywhere, a
// movie is open when this is not null. Written by the main thread with the
// decoder held; the decoder thread reads it when it wakes.
extern VideoStream* pMovieStream;

// fResize: size the window for the movie by the stored size choice. 0 on
// success, -1 on failure (after its message, if any).
int OpenMovie(int fResize);
// The search for the first picture: on the memory-bitmap path the first
// that reached the display buffer and is not black, with DIVE the first
// that reached it. 0, or -1 after a decoding error stopped the movie.
int iSkipBlackFrames();
// After the display buffer was made anew for the open movie (another
// output mode or display path), converts the picture last handed to it again
// for the new buffer and puts it there, so the window never shows a buffer
// as it was made; the reference picture still held back for display is
// converted again too. The decoder must be held, between two pictures.
void RefillDisplayBuffer();
// Ends the open movie: its display buffer and decoder state go. The movie
// file stays open; it belongs to the movie list.
void CloseMovie();
// The stop after an error: back to the first picture when one was shown,
// else to the state without a movie.
void StopMovie();
// The end of the movie: the next movie, a loop, or a stop on the last
// picture.
void EndOfMovie();
// The window without a movie, whatever was shown: playing stops, the movie
// file (if any) is closed and forgotten, the movie closes, the size items
// are disabled and the buttons greyed.
void ForgetMovie();
// A movie file was opened (pfileMovie is neither null nor the standard
// input it starts as).
bool MovieFileLoaded();
// Rewinds the movie file and opens the movie again without resizing.
int RewindMovie();

// The client window procedure hands the decoder's messages here.
// The movie's last picture was announced (UM_SHOWFRAME with mp2 1) and its
// UM_ENDOFMOVIE is still to come: the paint releases the decoder no more.
extern int fLastPictureAnnounced;
// UM_SHOWFRAME: a new picture may wait in the display buffer; mp1 its
// coding type for the statistics, mp2 1: it is the movie's last, and
// UM_ENDOFMOVIE follows.
void ShowFrameMessage(MPARAM mp1, MPARAM mp2);
// UM_ENDOFMOVIE: the last picture, if not painted yet, is painted first.
void EndOfMovieMessage();
// UM_NOTMPEG1, UM_READERROR, UM_RINGFULL: the tones (one, two, none of 250
// Hz), the error stop, then the message box. (UM_NOSEQEND is the window's
// own, like UM_BADENCODING: the data ran out without a sequence end code,
// and the pictures still to come are shown.)
void StreamErrorMessage(ULONG msg);
// UM_MOVIECHANGED (decoder_thread.h), with its mp1.
void MovieChangedMessage(MPARAM mp1);
// UM_DECODERPARKED (decoder_thread.h).
void DecoderParkedMessage();
// All of the above in one: FALSE for any other message. UM_BADENCODING and
// UM_NOSEQEND are the window's own (see DecoderMessageIsCurrent).
BOOL HandlePlayerMessage(ULONG msg, MPARAM mp1, MPARAM mp2);
// A decoder message being dispatched now is about the open movie, and no
// stop or end is waiting for the decoder thread: the window should act on
// it. Every handler above checks it; UM_BADENCODING's handler should too.
BOOL DecoderMessageIsCurrent();
// An error stop or end of movie waits for the decoder thread to leave the
// decoder (see BeginDecoderAccess).
BOOL MovieActionPending();

// Provided by start-up: the open profile KAVIRO.INI and the sizing of the
// frame around a client of the given size.
extern HINI hini;
void SizeFrameToClient(LONG cx, LONG cy);
