// The bit reader's position copied into locals for the hot layers.
//
// The macroblock and block layers read many short codes in a row. Held in
// process-wide variables, the position would be loaded and stored around
// every code. A BitCursor holds the next bits in a 64-bit register instead,
// topped up a word at a time, so a look-ahead is a shift and the only memory
// access per code is its table look-up: the chain from one code to the next
// runs through no load of the bit buffer. Take() copies the process-wide
// position in, Give() hands it back (ulCurWord included); in between nothing
// else may read or move the process-wide reader.
//
// The cursor reads the buffer itself only while Ready(): while at least one
// more word follows the words it holds, the refill test of any read would
// do nothing, and every word it tops up from lies within the data.
// Otherwise a read gives the position back, reads through the process-wide
// reader, which refills and meets the end of the data as it always does,
// and takes the position again, so a cursor makes exactly the reads and
// refills of the process-wide reader, in the same order.
#pragma once

#include <cstdint>
#include <cstring>

#include "decoder/bit_reader.h"

class BitCursor {
public:
    // Copies go field by field, each through a register. A plain copy of
    // the object is made of 16-byte moves, which read back fields just
    // stored one by one; the processor cannot forward such stores to such
    // loads and waits until the stores have reached the cache, a dozen
    // cycles, each time the macroblock layer hands its cursor to the block
    // layer and takes it back.
    BitCursor() = default;
    BitCursor(const BitCursor& o) { CopyFields(o); }
    BitCursor& operator=(const BitCursor& o) {
        CopyFields(o);
        return *this;
    }

    void Take() {
        pulStart = ::pulWord;
        iStartWordsLeft = ::iWordsLeft;
        // The current word and the one after it are always readable (the
        // reader's own look-ahead reads them too).
        ullBits = (uint64_t(pulStart[0]) << 32 | pulStart[1]) << ::iBitOffset;
        // Counted as at hand: at most 63 bits (a whole current word alone
        // counts, the next one's bits then wait below as SkipReady leaves
        // them), so a top-up never shifts by 64.
        const int fWhole = ::iBitOffset == 0;
        iAvail = 64 - ::iBitOffset - 32 * fWhole;
        pulNext = pulStart + 2 - fWhole;
        pulLast = pulStart + (iStartWordsLeft > 0 ? iStartWordsLeft : 0);
    }

    void Give() const {
        // The position is iAvail bits before pulNext.
        const int iBack = (iAvail + 31) >> 5;
        ::pulWord = pulNext - iBack;
        ::iBitOffset = 32 * iBack - iAvail;
        ::iWordsLeft = iStartWordsLeft - int(::pulWord - pulStart);
        ::ulCurWord = ::pulWord[0] << ::iBitOffset;
    }

    // Whether Peek32 and Skip may be used now: pulNext is a word of the
    // data, the last one Skip may top up from. The current word is at most
    // two words before it, so at least two words are left from the current
    // one and the refill test would not fire.
    bool Ready() const { return pulNext < pulLast; }

    // Words from the current one to the end of the data, as iWordsLeft
    // counts them.
    int WordsLeft() const {
        return iStartWordsLeft - int(pulNext - pulStart) + ((iAvail + 31) >> 5);
    }

    // The next 32 bits; only while Ready().
    uint32_t Peek32() const { return uint32_t(ullBits >> 32); }

    // The next 32 bits with the refill rule, from the buffer while Ready()
    // and through the process-wide reader otherwise.
    uint32_t Show32() {
        if (Ready()) [[likely]]
            return Peek32();
        Give();
        const uint32_t ul = ShowBits32();
        Take();
        return ul;
    }

    uint32_t Show(int n) { return Show32() >> (32 - n); }

    // Consumes n bits, 0 <= n <= 32, after a look-ahead that covered them,
    // and keeps at least 32 bits at hand. Tops up from pulNext only when
    // Ready() held before the look-ahead; otherwise the look-ahead came
    // from the process-wide reader, and so do the bits after it.
    void Skip(int n) {
        if (!Ready()) [[unlikely]] {
            Give();
            AdvanceBits(n);
            Take();
            return;
        }
        SkipReady(n);
    }

    // Skip while Ready() is known to hold. The top-up takes no branch:
    // whether a word is due follows the lengths of the codes, which no
    // predictor guesses. The next word is put in right behind the bits at
    // hand every time; when none is due, it lies partly below the 64 bits,
    // and the part that fits holds the very bits that follow, which the
    // full word puts in again when it is due. A second skip after one
    // Ready() may load the word one past the data, which the buffer's
    // guard words make harmless; what it puts in stays uncounted, since
    // Ready() fails before a top-up could count it. After the skip iAvail
    // is 0 to 63, so its bit 5 tells whether 32 or more are at hand: a word
    // is due when it is clear, and setting it adds the 32 bits just then.
    void SkipReady(int n) {
        ullBits <<= n;
        iAvail -= n;
        ullBits |= (uint64_t(*pulNext) << 32) >> iAvail;
        pulNext += ((iAvail >> 5) ^ 1);
        iAvail |= 32;
    }

    uint32_t Get(int n) {
        const uint32_t ul = Show(n);
        Skip(n);
        return ul;
    }

    // The block layer's refill on entering a block: with fewer than iWords
    // words left, RefillBuffer runs.
    void RefillBelow(int iWords) {
        if (WordsLeft() >= iWords) return;
        Give();
        RefillBuffer();
        Take();
    }

private:
    // v unchanged, but opaque to the compiler, so it cannot merge the
    // copies of neighbouring fields.
    template <typename T>
    static T Opaque(T v) {
        asm("" : "+r"(v));
        return v;
    }
    void CopyFields(const BitCursor& o) {
        ullBits = Opaque(o.ullBits);
        iAvail = Opaque(o.iAvail);
        pulNext = Opaque(o.pulNext);
        pulStart = Opaque(o.pulStart);
        iStartWordsLeft = Opaque(o.iStartWordsLeft);
        pulLast = Opaque(o.pulLast);
    }

    uint64_t ullBits;    // the next bits, the first one in bit 63
    int iAvail;          // how many of them are counted as read: 32 to 63
    uint32_t* pulNext;   // the word that enters ullBits next
    uint32_t* pulStart;  // the reader's word and words left at Take()
    int iStartWordsLeft;
    // pulStart + iStartWordsLeft, one past the last word of the data: the
    // bound of Ready(), kept so the test is one comparison.
    const uint32_t* pulLast;
};
