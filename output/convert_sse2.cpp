// The SSE2 and AVX2 twins of the colour dither of convert.cpp
// (convert_kernels.h).
//
// The table walk finds a pixel's palette index through three tables; the
// tables hold, for the dither phase p of the pixel's matrix position, the
// index cr + 4 cb + 16 y of the pixel's three levels, and a level counts the
// thresholds the sample lies above. With the levels of the colour mode
// (Y 16, 48, ... 240; Cr and Cb 32, 96, 160, 224) the thresholds of phase p
// lie at every level but the last plus 2p (Y) or 4p (Cr, Cb), so
//   Y level     = (min(v + 15, 255) - 2p) >> 5, 0 below 0,
//   Cr/Cb level = (min(v + 31, 255) - 4p) >> 6, 0 below 0,
// which saturating byte arithmetic computes for sixteen pixels at once. The
// twins do not trust this: before their first picture they check every
// entry the table walk can reach against these formulas, and decline when
// one differs. The AVX2 twin computes the same levels 32 pixels a step, two
// rows at a time; it is compiled for AVX2 function by function and run only
// where the processor has it.
#include "output/convert_kernels.h"

#if defined(KAVIRO_CONVERT_SSE2)

#include <emmintrin.h>

#include <cstdint>

#include "output/color_tables.h"

namespace {

inline int YLevel(int v, int iPhase) {
    const int d = (v + 15 < 255 ? v + 15 : 255) - 2 * iPhase;
    return d < 0 ? 0 : d >> 5;
}
inline int ChromaLevel(int v, int iPhase) {
    const int d = (v + 31 < 255 ? v + 31 : 255) - 4 * iPhase;
    return d < 0 ? 0 : d >> 6;
}

// Whether every path through the tables of matrix position (r, c) ends in
// the index the formulas give: each Cr value reaches the Cb table of its
// level, each Cb value there the Y table of its level, and each Y table
// holds the indices of its two levels and of the Y level of each value.
bool PositionFollowsFormulas(int r, int c) {
    const DitherPhaseTable* pt = apDitherAt[r][c];
    if (pt == nullptr) return false;
    const int iPhase = DITHER_MATRIX[r][c];
    const uint8_t* const* appCb[4] = {};
    for (int v = 0; v < 256; ++v) {
        const int iCr = ChromaLevel(v, iPhase);
        if (appCb[iCr] == nullptr) appCb[iCr] = pt->apCb[v];
        if (pt->apCb[v] != appCb[iCr] || appCb[iCr] == nullptr) return false;
    }
    for (int iCr = 0; iCr < 4; ++iCr) {
        if (appCb[iCr] == nullptr) return false;
        const uint8_t* apbY[4] = {};
        for (int v = 0; v < 256; ++v) {
            const int iCb = ChromaLevel(v, iPhase);
            if (apbY[iCb] == nullptr) apbY[iCb] = appCb[iCr][v];
            if (appCb[iCr][v] != apbY[iCb] || apbY[iCb] == nullptr) return false;
        }
        for (int iCb = 0; iCb < 4; ++iCb) {
            if (apbY[iCb] == nullptr) return false;
            for (int v = 0; v < 256; ++v)
                if (apbY[iCb][v] != iCr + 4 * iCb + 16 * YLevel(v, iPhase)) return false;
        }
    }
    return true;
}

// The tables are built once and never change, so they are checked once:
// the answer is kept with the sixteen tables it was given for. One thread
// converts at a time.
bool TablesFollowFormulas() {
    static const DitherPhaseTable* apCheckedFor[4][4] = {};
    static bool fFollow = false;
    bool fSame = true;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) fSame = fSame && apDitherAt[r][c] == apCheckedFor[r][c];
    if (!fSame) {
        fFollow = true;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                apCheckedFor[r][c] = apDitherAt[r][c];
                fFollow = fFollow && PositionFollowsFormulas(r, c);
            }
    }
    return fFollow;
}

// Per row of the dither matrix, the phase offsets of sixteen pixels in a
// row: 2p for Y and 4p for the chrominance, repeating every four pixels.
struct PhaseOffsets {
    alignas(16) uint8_t abY[4][16];
    alignas(16) uint8_t abChroma[4][16];
    PhaseOffsets() {
        for (int r = 0; r < 4; ++r)
            for (int x = 0; x < 16; ++x) {
                abY[r][x] = uint8_t(2 * DITHER_MATRIX[r][x % 4]);
                abChroma[r][x] = uint8_t(4 * DITHER_MATRIX[r][x % 4]);
            }
    }
};

inline __m128i Load16(const uint8_t* pb) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb));
}

// Eight chrominance samples, each twice: the sixteen pixels they cover.
inline __m128i LoadChroma(const uint8_t* pb) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb));
    return _mm_unpacklo_epi8(v, v);
}

// (min(v + iBias, 255) - offset, at least 0) >> iShift, per byte.
inline __m128i Level(__m128i v, __m128i vBias, __m128i vOffset, int iShift, __m128i vMask) {
    const __m128i d = _mm_subs_epu8(_mm_adds_epu8(v, vBias), vOffset);
    return _mm_and_si128(_mm_srli_epi16(d, iShift), vMask);
}

// The indices go to the output around the caches: the picture's output is
// written once and read much later, when display order reaches it, so
// fetching its lines into the cache before writing them is wasted reading.
// Such stores need 16-byte alignment; rows of a multiple of 16 pixels keep
// the alignment of the buffer's start, which malloc gives.
inline bool StreamsTo(const uint8_t* pbOutput) {
    return (reinterpret_cast<uintptr_t>(pbOutput) & 15) == 0;
}
inline void StoreIndices(uint8_t* pb, __m128i v, bool fStream) {
    if (fStream)
        _mm_stream_si128(reinterpret_cast<__m128i*>(pb), v);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pb), v);
}

}  // namespace

bool DitherColorSse2(const uint8_t* pbY, const uint8_t* pbCb, const uint8_t* pbCr,
                     uint8_t* pbOutput, int H, int W) {
    if (W % 16 != 0 || H % 4 != 0 || !TablesFollowFormulas()) return false;
    static const PhaseOffsets offsets;
    const __m128i vBiasY = _mm_set1_epi8(15), vBiasC = _mm_set1_epi8(31);
    const __m128i vMaskY = _mm_set1_epi8(7), vMaskC = _mm_set1_epi8(3);
    const int iChromaStride = W / 2;
    const bool fStream = StreamsTo(pbOutput);
    for (int y = 0; y < H; ++y) {
        const uint8_t* pbYRow = pbY + y * W;
        const uint8_t* pbCrRow = pbCr + (y / 2) * iChromaStride;
        const uint8_t* pbCbRow = pbCb + (y / 2) * iChromaStride;
        uint8_t* pbOut = pbOutput + y * W;
        const __m128i vOffY = Load16(offsets.abY[y % 4]);
        const __m128i vOffC = Load16(offsets.abChroma[y % 4]);
        for (int x = 0; x < W; x += 16) {
            const __m128i lY = Level(Load16(pbYRow + x), vBiasY, vOffY, 5, vMaskY);
            const __m128i lCr = Level(LoadChroma(pbCrRow + x / 2), vBiasC, vOffC, 6, vMaskC);
            const __m128i lCb = Level(LoadChroma(pbCbRow + x / 2), vBiasC, vOffC, 6, vMaskC);
            // Levels below 8 shifted within 16-bit lanes stay in their byte.
            const __m128i vIndex = _mm_add_epi8(
                _mm_add_epi8(lCr, _mm_slli_epi16(lCb, 2)), _mm_slli_epi16(lY, 4));
            StoreIndices(pbOut + x, vIndex, fStream);
        }
    }
    _mm_sfence();  // the streamed stores are seen before anything after them
    return true;
}

#if defined(KAVIRO_CONVERT_AVX2)

#include <immintrin.h>

#define KAVIRO_AVX2 __attribute__((target("avx2")))

namespace {

// The levels as the bits of the index they make: with d = min(v + bias,
// 255) - offset, a level is d >> 5 (Y) or d >> 6 (Cr, Cb), and the index
// cr + 4 cb + 16 y has them at bits 0-1, 2-3 and 4-6, so each is d shifted
// to its place and masked: Cr (d >> 6) & 0x03, Cb (d >> 4) & 0x0C, Y
// (d >> 1) & 0x70. Shifts of 16-bit lanes bring in bits of the neighbouring
// byte only above the mask.
template <int iShift, int iMask>
KAVIRO_AVX2 inline __m256i Field32(__m256i vBiased, __m256i vOffset) {
    return _mm256_and_si256(_mm256_srli_epi16(_mm256_subs_epu8(vBiased, vOffset), iShift),
                            _mm256_set1_epi8(iMask));
}
template <int iShift, int iMask>
KAVIRO_AVX2 inline __m128i Field16(__m128i vBiased, __m128i vOffset) {
    return _mm_and_si128(_mm_srli_epi16(_mm_subs_epu8(vBiased, vOffset), iShift),
                         _mm_set1_epi8(iMask));
}

// Sixteen chrominance samples, each twice: the 32 pixels they cover. The
// unpack works within each 128-bit half, so samples 0-7 go to the low half
// and 8-15 to the high one first.
KAVIRO_AVX2 inline __m256i LoadChroma32(const uint8_t* pb) {
    const __m256i v = _mm256_permute4x64_epi64(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pb))),
        _MM_SHUFFLE(1, 1, 0, 0));
    return _mm256_unpacklo_epi8(v, v);
}

KAVIRO_AVX2 inline __m256i Broadcast16(const uint8_t* pb) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(pb)));
}

}  // namespace

// Two rows at a time: they share their chrominance row, which is loaded and
// biased once for both; only the phase offsets differ.
KAVIRO_AVX2 bool DitherColorAvx2(const uint8_t* pbY, const uint8_t* pbCb, const uint8_t* pbCr,
                                 uint8_t* pbOutput, int H, int W) {
    if (W % 16 != 0 || H % 4 != 0 || !TablesFollowFormulas()) return false;
    static const PhaseOffsets offsets;
    const __m256i vBiasY = _mm256_set1_epi8(15), vBiasC = _mm256_set1_epi8(31);
    const int iChromaStride = W / 2;
    const bool fStream = StreamsTo(pbOutput);
    const int iWide = W & ~31;  // the columns done 32 at a time; 16 may follow
    for (int y = 0; y < H; y += 2) {
        const uint8_t* const pbYRow = pbY + y * W;
        const uint8_t* const pbCrRow = pbCr + (y / 2) * iChromaStride;
        const uint8_t* const pbCbRow = pbCb + (y / 2) * iChromaStride;
        uint8_t* const pbOut = pbOutput + y * W;
        // The offsets repeat every four pixels, so 32 pixels take two copies
        // of the row of sixteen. Rows y and y + 1.
        const __m256i avOffY[2] = {Broadcast16(offsets.abY[y % 4]),
                                   Broadcast16(offsets.abY[y % 4 + 1])};
        const __m256i avOffC[2] = {Broadcast16(offsets.abChroma[y % 4]),
                                   Broadcast16(offsets.abChroma[y % 4 + 1])};
        int x = 0;
        for (; x < iWide; x += 32) {
            const __m256i vCr = _mm256_adds_epu8(LoadChroma32(pbCrRow + x / 2), vBiasC);
            const __m256i vCb = _mm256_adds_epu8(LoadChroma32(pbCbRow + x / 2), vBiasC);
            for (int r = 0; r < 2; ++r) {
                const __m256i vY = _mm256_adds_epu8(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pbYRow + r * W + x)),
                    vBiasY);
                const __m256i vIndex = _mm256_or_si256(
                    _mm256_or_si256(Field32<6, 0x03>(vCr, avOffC[r]),
                                    Field32<4, 0x0C>(vCb, avOffC[r])),
                    Field32<1, 0x70>(vY, avOffY[r]));
                uint8_t* const pb = pbOut + r * W + x;
                StoreIndices(pb, _mm256_castsi256_si128(vIndex), fStream);
                StoreIndices(pb + 16, _mm256_extracti128_si256(vIndex, 1), fStream);
            }
        }
        if (x < W) {
            // The last sixteen, the same way in 128 bits.
            const __m128i vCr = _mm_adds_epu8(LoadChroma(pbCrRow + x / 2), _mm_set1_epi8(31));
            const __m128i vCb = _mm_adds_epu8(LoadChroma(pbCbRow + x / 2), _mm_set1_epi8(31));
            for (int r = 0; r < 2; ++r) {
                const __m128i vOffC = _mm256_castsi256_si128(avOffC[r]);
                const __m128i vY = _mm_adds_epu8(Load16(pbYRow + r * W + x), _mm_set1_epi8(15));
                const __m128i vIndex =
                    _mm_or_si128(_mm_or_si128(Field16<6, 0x03>(vCr, vOffC),
                                              Field16<4, 0x0C>(vCb, vOffC)),
                                 Field16<1, 0x70>(vY, _mm256_castsi256_si128(avOffY[r])));
                StoreIndices(pbOut + r * W + x, vIndex, fStream);
            }
        }
    }
    _mm_sfence();
    return true;
}

const bool fDitherAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

#endif  // KAVIRO_CONVERT_AVX2

#endif  // KAVIRO_CONVERT_SSE2
