// A small MSB-first bit writer for crafting video streams in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BitWriter {
    std::vector<uint8_t> bytes;
    int iBits = 0;  // bits used in the last byte (0 = byte aligned)

    // Appends the low n bits of v, most significant first (n <= 32).
    BitWriter& Put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (iBits == 0) bytes.push_back(0);
            if ((v >> i) & 1) bytes.back() |= uint8_t(0x80 >> iBits);
            iBits = (iBits + 1) & 7;
        }
        return *this;
    }
    // Appends a code given as a string of '0' and '1' (other characters skipped).
    BitWriter& Code(const std::string& s) {
        for (char c : s)
            if (c == '0' || c == '1') Put(c == '1', 1);
        return *this;
    }
    BitWriter& Align() {
        iBits = 0;
        return *this;
    }
    BitWriter& Bytes(std::initializer_list<uint8_t> list) {
        Align();
        bytes.insert(bytes.end(), list.begin(), list.end());
        return *this;
    }
    BitWriter& StartCode(uint32_t code) {
        Align();
        return Put(code, 32);
    }

    // Sequence header with default matrices.
    BitWriter& SequenceHeader(int iWidth, int iHeight) {
        StartCode(0x000001B3);
        Put(iWidth, 12).Put(iHeight, 12).Put(1, 4).Put(3, 4);  // aspect, rate
        Put(0x3FFFF, 18).Put(1, 1).Put(20, 10).Put(0, 1);     // bit rate, marker, vbv, constrained
        return Put(0, 1).Put(0, 1);                             // no matrices
    }
    BitWriter& GroupHeader(bool fClosed = true) {
        StartCode(0x000001B8);
        Put(0, 1).Put(0, 5).Put(0, 6).Put(1, 1).Put(0, 6).Put(0, 6);
        return Put(fClosed, 1).Put(0, 1);
    }
    // Picture header; f codes are written for P (forward) and B (both).
    BitWriter& PictureHeader(int iType, int iFwdFCode = 1, int iBwdFCode = 1, int iTemporal = 0,
                             bool fFullPelFwd = false, bool fFullPelBwd = false) {
        StartCode(0x00000100);
        Put(iTemporal, 10).Put(iType, 3).Put(0xFFFF, 16);
        if (iType == 2 || iType == 3) Put(fFullPelFwd, 1).Put(iFwdFCode, 3);
        if (iType == 3) Put(fFullPelBwd, 1).Put(iBwdFCode, 3);
        return Put(0, 1);  // no extra information
    }
    BitWriter& SliceHeader(int iVertPos, int iQuant) {
        StartCode(0x00000100 | uint32_t(iVertPos));
        return Put(iQuant, 5).Put(0, 1);
    }
    BitWriter& SequenceEnd() { return StartCode(0x000001B7); }
};
