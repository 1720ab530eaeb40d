// The system layer (see system_stream.h): tells a video stream from a system
// stream by its first bytes and, for a system stream, takes the video
// stream's bytes out of the packs.
//
// Syntax stepped through (ISO/IEC 11172-1 and the program stream of
// ISO/IEC 13818-1), every unit beginning with a start code 00 00 01 xx with
// xx from B9 up:
//   B9           end code, 4 bytes
//   BA           pack header: 12 bytes in an MPEG-1 stream ('0010' after the
//                code), 14 bytes and up to 7 stuffing bytes in a program
//                stream ('01' after the code)
//   BB to FF     system header and packets: a 16-bit length after the code
//                gives the bytes that follow it
// A video packet (E0 to EF) opens with a header before its payload: in an
// MPEG-1 packet up to 16 stuffing bytes FF, an optional 2-byte STD buffer
// field ('01'), then the time stamps ('0010' 5 bytes, '0011' 10 bytes, or
// the byte 0F for none); in a program stream packet the bits '10', two
// flag bytes and a header length. Video data never holds a start code from
// B9 up, so such a code inside a video packet's payload marks damage.
//
// A packet whose length claims the start code of the next unit is dropped:
// its length is wrong. Reading goes on at the next start code from B9 up,
// the way junk where a start code belongs is skipped. Any other packet
// counts as sound, the last one of a file cut short included (it gives
// what it holds): a length that falls short cannot be told from junk
// between packets, and hands on the bytes it claims.
//
// Runs inside the refill, on the thread that decodes; the state is
// process-wide like the bit reader's.
#include "decoder/system_stream.h"

#include <cstdio>
#include <cstring>

#include "decoder/bit_reader.h"

namespace {

constexpr uint8_t END_CODE_ID = 0xB9;
constexpr uint8_t PACK_START_ID = 0xBA;
constexpr uint8_t SEQUENCE_HEADER_ID = 0xB3;
constexpr uint8_t FIRST_VIDEO_ID = 0xE0;
constexpr uint8_t LAST_VIDEO_ID = 0xEF;

// The longest unit is a packet of 6 + 65535 bytes; the input holds one
// whole with the start code after it, and room for reading ahead.
constexpr size_t INPUT_BYTES = 1 << 17;
constexpr size_t MAX_PACKET_BYTES = 6 + 0xFFFF;

enum Kind { KIND_UNKNOWN, KIND_VIDEO, KIND_SYSTEM };

struct SystemReader {
    Kind kind;
    // Bytes read from the file and not yet used: abInput[iPos, iEnd).
    size_t iPos;
    size_t iEnd;
    bool fInputEnded;  // the file returned no more bytes
    bool fReadFailed;  // the last read of the file failed
    int iVideoId;      // the video stream handed on, -1 until its first packet
    // Payload bytes of the current video packet still to hand on, from iPos.
    size_t cPayloadLeft;
    // Bytes of video held back after a failed read, so that what the refill
    // gets stays whole words: they go out first on the next call.
    uint8_t abCarry[4];
    size_t cCarry;
    uint8_t abInput[INPUT_BYTES];
};

SystemReader reader;

size_t Available() { return reader.iEnd - reader.iPos; }

// Tries to have at least cNeed bytes from iPos in the input (cNeed at most
// INPUT_BYTES) and returns how many there are: fewer only at the end of the
// file or after a failed read. Reads as much as fits, in one go.
size_t Fill(size_t cNeed) {
    while (Available() < cNeed && !reader.fInputEnded && !reader.fReadFailed) {
        if (reader.iPos > 0) {
            std::memmove(reader.abInput, reader.abInput + reader.iPos, Available());
            reader.iEnd -= reader.iPos;
            reader.iPos = 0;
        }
        const size_t cbRead =
            std::fread(reader.abInput + reader.iEnd, 1, INPUT_BYTES - reader.iEnd, pfileMovie);
        reader.iEnd += cbRead;
        if (cbRead == 0) {
            if (std::ferror(pfileMovie)) reader.fReadFailed = true;
            else reader.fInputEnded = true;
        }
    }
    return Available();
}

// A start code of the system layer: 00 00 01 followed by B9 or more.
bool IsSystemCode(const uint8_t* pb) {
    return pb[0] == 0 && pb[1] == 0 && pb[2] == 1 && pb[3] >= END_CODE_ID;
}

// Whether pb[0, cb) holds a system layer start code.
bool HoldsSystemCode(const uint8_t* pb, size_t cb) {
    for (size_t i = 0; i + 4 <= cb; ++i)
        if (IsSystemCode(pb + i)) return true;
    return false;
}

// Moves iPos to the next system layer start code, reading on as needed; at
// the end of the file the rest is dropped. False when a read failed first.
bool Resynchronise() {
    for (;;) {
        const size_t cAvail = Fill(4);
        if (cAvail < 4) {
            if (reader.fReadFailed) return false;
            reader.iPos = reader.iEnd;
            return true;
        }
        const uint8_t* pb = reader.abInput + reader.iPos;
        for (size_t i = 0; i + 4 <= cAvail; ++i) {
            if (IsSystemCode(pb + i)) {
                reader.iPos += i;
                return true;
            }
        }
        // No code here; its first three bytes may be the last three.
        reader.iPos = reader.iEnd - 3;
        if (Fill(INPUT_BYTES) == 3 && reader.fInputEnded) {
            reader.iPos = reader.iEnd;
            return true;
        }
    }
}

// Length of the header of a video packet pb[0, cb) (start code and length
// field included), or 0 when the header does not fit the packet.
size_t VideoHeaderBytes(const uint8_t* pb, size_t cb) {
    size_t i = 6;
    if (i < cb && (pb[i] & 0xC0) == 0x80) {
        // Program stream packet: '10', flags, flags, header data length.
        if (i + 3 > cb) return 0;
        i += 3 + pb[i + 2];
        return i <= cb ? i : 0;
    }
    while (i < cb && pb[i] == 0xFF) ++i;  // stuffing
    if (i < cb && (pb[i] & 0xC0) == 0x40) i += 2;  // STD buffer scale and size
    if (i >= cb) return 0;
    if ((pb[i] & 0xF0) == 0x20) i += 5;  // presentation time stamp
    else if ((pb[i] & 0xF0) == 0x30) i += 10;  // presentation and decoding time stamps
    else if (pb[i] == 0x0F) i += 1;  // no time stamps
    else return 0;
    return i <= cb ? i : 0;
}

// Steps through the units at iPos until a packet of the video stream with
// payload begins; then iPos is its first payload byte and cPayloadLeft its
// length. False at the end of the data, or when a read failed (iPos then
// stays at the unit, to be read again).
bool NextVideoPayload() {
    for (;;) {
        const size_t cAvail = Fill(6);
        if (cAvail < 4) {
            if (reader.fReadFailed) return false;
            reader.iPos = reader.iEnd;  // a few bytes of junk at the end
            return false;
        }
        const uint8_t* pb = reader.abInput + reader.iPos;
        if (!IsSystemCode(pb)) {
            if (!Resynchronise()) return false;
            continue;
        }
        const uint8_t id = pb[3];
        if (id == END_CODE_ID) {
            reader.iPos += 4;
            continue;
        }
        if (id == PACK_START_ID) {
            const size_t cHeader = Fill(14);
            pb = reader.abInput + reader.iPos;
            size_t cbPack = 0;
            if (cHeader >= 12 && (pb[4] & 0xF0) == 0x20) cbPack = 12;
            else if (cHeader >= 14 && (pb[4] & 0xC0) == 0x40) cbPack = 14 + (pb[13] & 7);
            if (cbPack == 0) {
                if (reader.fReadFailed) return false;
                // Not a pack header of either layout: look for the next code.
                reader.iPos += 4;
                continue;
            }
            // The stuffing of a pack cut by the end of the file goes with it.
            const size_t cHeld = Fill(cbPack);
            reader.iPos += cbPack < cHeld ? cbPack : cHeld;
            continue;
        }
        if (cAvail < 6) {
            if (reader.fReadFailed) return false;
            reader.iPos = reader.iEnd;  // a packet cut within its length field
            return false;
        }
        size_t cbUnit = 6 + ((size_t(pb[4]) << 8) | pb[5]);
        const size_t cHeld = Fill(cbUnit + 4);
        if (cHeld < cbUnit + 4 && reader.fReadFailed) return false;
        pb = reader.abInput + reader.iPos;
        // Sound when a start code follows; otherwise junk follows, the
        // file ends, or the length is wrong: too long when the next unit's
        // start code begins inside the packet.
        bool fSound = cHeld >= cbUnit + 4 && IsSystemCode(pb + cbUnit);
        if (!fSound) {
            const size_t cbScan = cHeld < cbUnit + 3 ? cHeld : cbUnit + 3;
            fSound = !HoldsSystemCode(pb + 4, cbScan - 4);
            if (cbUnit > cHeld) cbUnit = cHeld;
        }
        if (!fSound) {
            reader.iPos += 4;
            continue;
        }
        const bool fVideo = id >= FIRST_VIDEO_ID && id <= LAST_VIDEO_ID &&
                            (reader.iVideoId < 0 || reader.iVideoId == id);
        const size_t cbHeader = fVideo ? VideoHeaderBytes(pb, cbUnit) : 0;
        if (cbHeader == 0 || cbHeader == cbUnit) {
            // Another stream, a system header, or a video packet without
            // payload or with a header that does not fit it.
            reader.iPos += cbUnit;
            continue;
        }
        reader.iVideoId = id;
        reader.iPos += cbHeader;
        reader.cPayloadLeft = cbUnit - cbHeader;
        return true;
    }
}

size_t ReadSystemBytes(uint8_t* pb, size_t cb) {
    size_t cbOut = 0;
    while (reader.cCarry > 0 && cbOut < cb) {
        pb[cbOut++] = reader.abCarry[0];
        std::memmove(reader.abCarry, reader.abCarry + 1, --reader.cCarry);
    }
    while (cbOut < cb) {
        if (reader.cPayloadLeft == 0 && !NextVideoPayload()) break;
        size_t n = cb - cbOut;
        if (n > reader.cPayloadLeft) n = reader.cPayloadLeft;
        std::memcpy(pb + cbOut, reader.abInput + reader.iPos, n);
        reader.iPos += n;
        reader.cPayloadLeft -= n;
        cbOut += n;
    }
    if (cbOut < cb && reader.fReadFailed) {
        // Only the end of the data may end in part of a word: keep the rest
        // for the next call, which reads again.
        reader.cCarry = cbOut % 4;
        cbOut -= reader.cCarry;
        std::memcpy(reader.abCarry, pb + cbOut, reader.cCarry);
    }
    return cbOut;
}

// Reads the first bytes and decides the kind by what comes first, a pack
// start code or a sequence header: a pack start code makes a system stream,
// which begins there. Whatever comes before it (zeros, or the header of a
// CD's file whose sectors wrap the packs) is skipped like junk between
// packs. The bytes stay in the input; a video stream hands them on first.
// Without either code the input must be full or the file ended: after a
// failed read the kind stays open and the next call reads on.
void Recognise() {
    Fill(INPUT_BYTES);
    const uint8_t* pb = reader.abInput + reader.iPos;
    for (size_t i = 0; i + 4 <= Available(); ++i) {
        if (pb[i] == 0 && pb[i + 1] == 0 && pb[i + 2] == 1) {
            if (pb[i + 3] == PACK_START_ID) {
                reader.kind = KIND_SYSTEM;
                reader.iPos += i;
                return;
            }
            if (pb[i + 3] == SEQUENCE_HEADER_ID) {
                reader.kind = KIND_VIDEO;
                return;
            }
        }
    }
    if (!reader.fReadFailed) reader.kind = KIND_VIDEO;
}

}  // namespace

static_assert(MAX_PACKET_BYTES + 4 <= INPUT_BYTES);

void ResetSystemStream() {
    reader.kind = KIND_UNKNOWN;
    reader.iPos = 0;
    reader.iEnd = 0;
    reader.fInputEnded = false;
    reader.fReadFailed = false;
    reader.iVideoId = -1;
    reader.cPayloadLeft = 0;
    reader.cCarry = 0;
}

size_t ReadMovieBytes(uint8_t* pb, size_t cb) {
    reader.fReadFailed = false;
    if (reader.kind == KIND_UNKNOWN) {
        Recognise();
        if (reader.kind == KIND_UNKNOWN) return 0;
    }
    if (reader.kind == KIND_SYSTEM) return ReadSystemBytes(pb, cb);

    // A video stream: first the bytes read to recognise it, then straight
    // from the file.
    size_t cbOut = Available() < cb ? Available() : cb;
    std::memcpy(pb, reader.abInput + reader.iPos, cbOut);
    reader.iPos += cbOut;
    if (cbOut < cb) cbOut += std::fread(pb + cbOut, 1, cb - cbOut, pfileMovie);
    return cbOut;
}
