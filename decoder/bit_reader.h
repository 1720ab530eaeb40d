// The bit reader: the movie file as a stream of bits.
//
// The movie's video stream is read in large blocks into the bit buffer of
// pCurrentStream and held as big-endian 32-bit words; the system layer
// (system_stream.h) supplies its bytes, out of the packs of a system stream. While a decode step runs, the position
// lives in the process-wide variables below; DecodeStep loads them from the
// stream at the start of a step and stores them back at its end.
//
// Every read of up to 32 bits is preceded by the refill test: with fewer than
// REFILL_THRESHOLD words left, RefillBuffer runs first, so the current word
// and the one after it are always present for a read that crosses a word.
// Past the end of the file the reader sees two appended words (0x00000000 and
// a sequence end code 0x000001B7) and then zeros for ever; it never leaves the
// buffer's allocation.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/messages.h"

constexpr int REFILL_THRESHOLD = 2;
// Words the block decoders want in the buffer before they start a block.
constexpr int BLOCK_REFILL_WORDS = 100;
// Words allocated behind the bit buffer for the end-of-data words (2) and the
// zero tail beyond them.
constexpr int ZERO_TAIL_WORDS = 6;
constexpr int END_GUARD_WORDS = 2 + ZERO_TAIL_WORDS;

extern uint32_t ulCurWord;   // current word shifted left by iBitOffset
extern int iBitOffset;       // bits of the current word already consumed
extern uint32_t* pulWord;    // the current word
extern int iWordsLeft;       // words from the current one to the end of the data
extern int fEndOfData;       // the file has returned no more data
extern int fNoSeqEndPosted;  // UM_NOSEQEND posted for this movie
extern int fReadFailed;      // a read of this movie's file failed (UM_READERROR posted)
extern FILE* pfileMovie;     // the movie file, binary
extern HWND hwndClient;      // receiver of the reader's and decoder's messages

void RefillBuffer();
// Resets the process-wide reader for a newly opened movie: clears fEndOfData,
// fNoSeqEndPosted and fReadFailed and forgets the position.
void ResetBitReader();
// Loads the reader from the stream's saved position / saves it back.
void RestoreBitReader(const struct VideoStream* pStream);
void SaveBitReader(struct VideoStream* pStream);

// True once the reader has walked past the appended sequence end code into
// the zeros beyond the data. Loops that could otherwise spin on zeros stop.
inline bool ReaderPastEnd() { return fEndOfData && iWordsLeft < -1; }

inline void RefillTest() {
    if (iWordsLeft < REFILL_THRESHOLD) RefillBuffer();
}

// Moves the position by n bits, 0 <= n <= 32. Without a branch: whether a
// code ends in the next word is a matter of the data, which no branch
// predictor guesses. iBitOffset + n is below 64, so at most one word is
// passed, and ulCurWord is the (new) current word shifted as always.
inline void AdvanceBits(int n) {
    iBitOffset += n;
    const int iWords = iBitOffset >> 5;
    pulWord += iWords;
    iWordsLeft -= iWords;
    iBitOffset &= 31;
    ulCurWord = pulWord[0] << iBitOffset;
}

// The next n bits, 1 <= n <= 32, without moving; the refill test must have
// been made. They are the top bits of the current and the next word shifted
// by iBitOffset (the next word is always readable, see the refill rule).
inline uint32_t PeekBits(int n) {
    const uint64_t ull = (uint64_t(pulWord[0]) << 32 | pulWord[1]) << iBitOffset;
    return uint32_t(ull >> (64 - n));
}

inline uint32_t PeekBits32() {
    return iBitOffset == 0 ? ulCurWord : (ulCurWord | (pulWord[1] >> (32 - iBitOffset)));
}

inline uint32_t ShowBits(int n) {
    RefillTest();
    return PeekBits(n);
}

inline uint32_t ShowBits32() {
    RefillTest();
    return PeekBits32();
}

inline uint32_t GetBits(int n) {
    RefillTest();
    uint32_t v = PeekBits(n);
    AdvanceBits(n);
    return v;
}

inline uint32_t GetBit() { return GetBits(1); }

inline void FlushBits(int n) {
    RefillTest();
    AdvanceBits(n);
}

int NextBitsAre(int n, uint32_t ulValue);
int NextStartCode();
uint8_t* ReadDataBytes();
uint8_t* ReadExtraInfo();
