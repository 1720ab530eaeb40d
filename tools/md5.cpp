// MD5 after RFC 1321: 64-byte blocks, four rounds of sixteen operations.
#include "tools/md5.h"

#include <cmath>
#include <cstring>

namespace {

struct Md5 {
    uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;

    static uint32_t Rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

    void Block(const uint8_t* p) {
        static const int shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
        static uint32_t k[64];
        // The lambda runs only once, on the first call to Block, so k is filled before any block
        // uses it; static initialization guarantees that single run even across threads.
        static const bool fInit = [] {
            for (int i = 0; i < 64; ++i) k[i] = uint32_t(std::fabs(std::sin(double(i + 1))) * 4294967296.0);
            return true;
        }();
        (void)fInit;
        uint32_t m[16];
        // The message words are read little-endian byte by byte, so the result does not depend on
        // the host's byte order.
        for (int i = 0; i < 16; ++i)
            m[i] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
                   uint32_t(p[4 * i + 3]) << 24;
        uint32_t A = a, B = b, C = c, D = d;
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            // Each sixteen steps use a new round function, and g picks the message word: for
            // example i = 17 gives g = (85 + 1) % 16 = 6.
            switch (i / 16) {
                case 0: f = (B & C) | (~B & D); g = i; break;
                case 1: f = (D & B) | (~D & C); g = (5 * i + 1) % 16; break;
                case 2: f = B ^ C ^ D; g = (3 * i + 5) % 16; break;
                default: f = C ^ (B | ~D); g = (7 * i) % 16; break;
            }
            const uint32_t t = D;
            D = C;
            C = B;
            B = B + Rotl(A + f + k[i] + m[g], shifts[i / 16][i % 4]);
            A = t;
        }
        a += A, b += B, c += C, d += D;
    }
};

}  // namespace

std::string Md5Hex(const uint8_t* pb, size_t cb) {
    Md5 md5;
    size_t i = 0;
    for (; i + 64 <= cb; i += 64) md5.Block(pb + i);
    // The tail is 128 bytes because if rest is 56 or more, the 0x80 marker and the 8-byte length
    // do not fit in one block: cb = 60 puts 0x80 at 60, the length at 120..127, and uses two
    // blocks.
    uint8_t tail[128] = {};
    const size_t rest = cb - i;
    std::memcpy(tail, pb + i, rest);
    tail[rest] = 0x80;
    const size_t cbTail = rest < 56 ? 64 : 128;
    const uint64_t bits = uint64_t(cb) * 8;
    for (int j = 0; j < 8; ++j) tail[cbTail - 8 + j] = uint8_t(bits >> (8 * j));
    md5.Block(tail);
    if (cbTail == 128) md5.Block(tail + 64);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Each word is written low byte first, giving 32 hex digits.
    for (uint32_t w : {md5.a, md5.b, md5.c, md5.d})
        for (int j = 0; j < 4; ++j) {
            const uint8_t byte = uint8_t(w >> (8 * j));
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    return out;
}
