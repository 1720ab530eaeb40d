// The bit reader: refills, start-code search and data blocks (see bit_reader.h).
#include "decoder/bit_reader.h"

#include <cstdlib>
#include <cstring>

#include "decoder/system_stream.h"
#include "decoder/video_stream.h"

uint32_t ulCurWord;
int iBitOffset;
uint32_t* pulWord;
int iWordsLeft;
int fEndOfData;
int fNoSeqEndPosted;
int fReadFailed;
FILE* pfileMovie;
HWND hwndClient;

// Beyond the appended sequence end code the buffer holds zero words; a reader
// that walks past them is brought back onto them, so it reads zeros for ever
// and never leaves the allocation.
static uint32_t* pulZeroTail;

void ResetBitReader() {
    fEndOfData = 0;
    fNoSeqEndPosted = 0;
    fReadFailed = 0;
    ulCurWord = 0;
    iBitOffset = 0;
    pulWord = nullptr;
    iWordsLeft = 0;
    pulZeroTail = nullptr;
    ResetSystemStream();
}

void RestoreBitReader(const VideoStream* pStream) {
    iBitOffset = pStream->iSavedBitOffset;
    pulWord = pStream->pulSavedWord;
    iWordsLeft = pStream->iSavedWordsLeft;
    ulCurWord = pulWord[0] << iBitOffset;
}

void SaveBitReader(VideoStream* pStream) {
    pStream->iSavedBitOffset = iBitOffset;
    pStream->pulSavedWord = pulWord;
    pStream->iSavedWordsLeft = iWordsLeft;
}

static inline uint32_t BigEndianWord(const uint8_t* pb) {
    return (uint32_t(pb[0]) << 24) | (uint32_t(pb[1]) << 16) | (uint32_t(pb[2]) << 8) | pb[3];
}

void RefillBuffer() {
    VideoStream* pStream = pCurrentStream;
    enum { STATUS_DATA, STATUS_READ_ERROR, STATUS_END } status = STATUS_DATA;

    if (fEndOfData) {
        status = STATUS_END;
        // Past the words appended at the end: stay on the zero tail.
        if (iWordsLeft < -1 && pulZeroTail != nullptr) pulWord = pulZeroTail;
    } else {
        uint32_t* pulBuffer = pStream->pulBuffer;
        const int cKept = iWordsLeft > 0 ? iWordsLeft : 0;
        if (cKept > 0 && pulWord != pulBuffer)
            std::memmove(pulBuffer, pulWord, size_t(cKept) * sizeof(uint32_t));
        const int cRoom = pStream->iBufferWords - cKept;
        size_t cbRead = 0;
        if (cRoom > 0 && pfileMovie != nullptr) {
            uint8_t* pbNew = reinterpret_cast<uint8_t*>(pulBuffer + cKept);
            cbRead = ReadMovieBytes(pbNew, size_t(cRoom) * 4);
            // A read that brought bytes has succeeded, whatever failed after
            // them (the next read starts there again). The file's error
            // indicator goes either way, so that it cannot later pass for a
            // failure of a read of its own, such as the one at the file's end.
            if (std::ferror(pfileMovie)) {
                std::clearerr(pfileMovie);
                if (cbRead == 0) status = STATUS_READ_ERROR;
            }
        }
        // The unread words were moved to the front; the reader follows them.
        pulWord = pulBuffer;
        if (status == STATUS_READ_ERROR && cKept > 0) {
            // Decoding goes on with the buffered words; the next refill tries again.
        } else if (status == STATUS_READ_ERROR || (cbRead == 0 && cRoom > 0)) {
            // The end of the file, or a failed read with nothing left to decode:
            // from here on the reader sees the end-of-data words. After a read
            // error only UM_READERROR is told.
            if (status == STATUS_READ_ERROR) fNoSeqEndPosted = 1;
            else status = STATUS_END;
            fEndOfData = 1;
            iWordsLeft = cKept;
            // Two end-of-data words, then a zero tail for reads beyond them;
            // the allocation has room for them behind a full buffer.
            pulBuffer[cKept] = 0x00000000;
            pulBuffer[cKept + 1] = SEQUENCE_END_CODE;
            std::memset(pulBuffer + cKept + 2, 0, ZERO_TAIL_WORDS * sizeof(uint32_t));
            pulZeroTail = pulBuffer + cKept + 2;
        } else {
            uint8_t* pbNew = reinterpret_cast<uint8_t*>(pulBuffer + cKept);
            while (cbRead % 4 != 0) pbNew[cbRead++] = 0;
            const int cNew = int(cbRead / 4);
            for (int i = 0; i < cNew; ++i) pulBuffer[cKept + i] = BigEndianWord(pbNew + 4 * i);
            iWordsLeft = cKept + cNew;
        }
    }

    if (status == STATUS_READ_ERROR) {
        fReadFailed = 1;
        WinPostMsg(hwndClient, UM_READERROR, 0, 0);
    } else if (status == STATUS_END && iWordsLeft < 1 && !fNoSeqEndPosted) {
        fNoSeqEndPosted = 1;
        WinPostMsg(hwndClient, UM_NOSEQEND, 0, 0);
    }
    ulCurWord = pulWord[0] << iBitOffset;
}

int NextBitsAre(int n, uint32_t ulValue) {
    if (pCurrentStream == nullptr) return -1;
    return ShowBits(n) == ulValue ? 1 : 0;
}

// Searches byte by byte for the prefix 00 00 01 and stops in front of it.
// Looking ahead instead of stepping back means a prefix split across a
// refill is found without returning into words the refill discarded.
int NextStartCode() {
    if (pCurrentStream == nullptr) return -1;
    RefillTest();
    if (iBitOffset & 7) AdvanceBits(8 - (iBitOffset & 7));
    for (;;) {
        RefillTest();
        if (iWordsLeft <= 0) return -2;
        if (PeekBits(24) == 0x000001) return 1;
        AdvanceBits(8);
    }
}

namespace {
// A growing byte buffer in 1024-byte steps, handed out as a malloc'd block.
struct ByteBlock {
    uint8_t* pb = nullptr;
    size_t cb = 0;
    size_t cbAlloc = 0;

    void Append(uint8_t b) {
        if (cb == cbAlloc) {
            cbAlloc += 1024;
            pb = static_cast<uint8_t*>(std::realloc(pb, cbAlloc));
            if (pb == nullptr) std::abort();
        }
        pb[cb++] = b;
    }
    uint8_t* Finish() {
        if (cb == 0) {
            std::free(pb);
            return nullptr;
        }
        uint8_t* pbShrunk = static_cast<uint8_t*>(std::realloc(pb, cb));
        return pbShrunk != nullptr ? pbShrunk : pb;
    }
};
}  // namespace

uint8_t* ReadDataBytes() {
    ByteBlock block;
    // Past the end of the data the reader sees the appended end code, so the
    // loop ends there; ReaderPastEnd guards a reader that started beyond it.
    while (NextBitsAre(24, 1) == 0 && !ReaderPastEnd()) block.Append(uint8_t(GetBits(8)));
    return block.Finish();
}

uint8_t* ReadExtraInfo() {
    if (GetBit() == 0) return nullptr;
    ByteBlock block;
    do {
        block.Append(uint8_t(GetBits(8)));
    } while (GetBit() != 0 && !ReaderPastEnd());
    return block.Finish();
}
