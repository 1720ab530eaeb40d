// The bit reader's position copied into locals for a hot loop.
//
// The block layer's coefficient loop reads many short codes in a row. Held
// in process-wide variables, the position would be loaded and stored around
// every code. Here the next bits sit in a 64-bit register instead, topped up
// a word at a time, so a read is a shift and the only memory access per code
// is its table look-up. Take() copies the position in, Give() hands it back
// to the process-wide reader (ulCurWord included), and in between nothing
// else may read or move the reader.
//
// The copy reads only while Ready(): while at least one more word follows
// the words it holds, the refill test of every read would do nothing, and
// every word it tops up from lies within the data. Otherwise the caller
// gives the position back and makes the read through the process-wide
// reader, which refills and meets the end of the data as it always does.
#pragma once

#include <cstdint>

#include "decoder/bit_reader.h"

class LocalBitReader {
public:
    void Take() {
        pulStart = ::pulWord;
        iStartWordsLeft = ::iWordsLeft;
        // The current word and the one after it are always readable (the
        // reader's own look-ahead reads them too).
        ullBits = (uint64_t(pulStart[0]) << 32 | pulStart[1]) << ::iBitOffset;
        iAvail = 64 - ::iBitOffset;
        pulNext = pulStart + 2;
    }

    void Give() const {
        // The position is iAvail bits before pulNext.
        const int iBack = (iAvail + 31) >> 5;
        ::pulWord = pulNext - iBack;
        ::iBitOffset = 32 * iBack - iAvail;
        ::iWordsLeft = iStartWordsLeft - int(::pulWord - pulStart);
        ::ulCurWord = ::pulWord[0] << ::iBitOffset;
    }

    // Whether Peek32 and Advance may be used now: pulNext is a word of the
    // data, the last one Advance may top up from. The current word is at
    // most two words before it, so at least two words are left from the
    // current one and the refill test would not fire.
    bool Ready() const { return int(pulNext - pulStart) < iStartWordsLeft; }

    // The next 32 bits.
    uint32_t Peek32() const { return uint32_t(ullBits >> 32); }

    // Moves by n bits, 0 <= n <= 32, and keeps at least 32 bits at hand.
    void Advance(int n) {
        ullBits <<= n;
        iAvail -= n;
        if (iAvail < 32) {
            ullBits |= uint64_t(*pulNext++) << (32 - iAvail);
            iAvail += 32;
        }
    }

private:
    uint64_t ullBits;   // the next bits, the first one in bit 63
    int iAvail;         // how many of them are read from the data: 32 to 64
    uint32_t* pulNext;  // the word that enters ullBits next
    uint32_t* pulStart;  // the reader's word and words left at Take()
    int iStartWordsLeft;
};
