// The DIVE module's picture scaler: stretches a planar luminance/chrominance
// picture to the destination size and converts it to 24-bit RGB, the work of
// every blit. Bilinear in both directions; studio-range ITU-R BT.601
// (luminance 16..235, colour differences 16..240 around 128) to full-range
// RGB. All arithmetic is 16-bit fixed point: positions and weights in 64ths,
// sample values scaled by 64 until the last rounding, so the plain row
// functions and their fast twin give identical bytes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace dive {

// Fixed-point constants shared by both versions of the row work. Samples are
// scaled by 64; each term of the colour conversion is (sample × k) >> 16,
// which leaves eighths of an RGB level for the final rounding. The factors
// are BT.601's (Kr 0.299, Kb 0.114) with the studio-range expansion 255/219
// for luminance and 255/224 for the colour differences.
constexpr int FixCoefficient(double c) { return int(c * 8192.0 + (c < 0 ? -0.5 : 0.5)); }
constexpr int kLumaBlack64 = 16 * 64;
constexpr int kChromaZero64 = 128 * 64;
constexpr int kCoefY = FixCoefficient(255.0 / 219.0);
constexpr int kCoefRCr = FixCoefficient(255.0 / 224.0 * 1.402);
constexpr int kCoefGCb = FixCoefficient(-255.0 / 224.0 * 1.772 * 0.114 / 0.587);
constexpr int kCoefGCr = FixCoefficient(-255.0 / 224.0 * 1.402 * 0.299 / 0.587);
constexpr int kCoefBCb = FixCoefficient(255.0 / 224.0 * 1.772);

// One plane as it lies in an image buffer.
struct SourcePlane {
    const uint8_t* pb = nullptr;  // first row
    int iStride = 0;              // bytes from one row to the next
    int cColumns = 0;             // samples present in each row
    int cRows = 0;                // rows present
};

// The picture to blit: the luminance plane and, for colour, the two
// half-size colour-difference planes, both of one shape (empty planes:
// neutral colour).
// The part shown starts at (x0, y0) in luminance samples, top row first, and
// is w x h samples; it lies inside the luminance plane.
struct SourcePicture {
    bool fColor = false;
    SourcePlane luma, cb, cr;
    int x0 = 0, y0 = 0, w = 0, h = 0;
};

// Where one output coordinate samples a line of source samples: between
// samples i0 and i1 (equal at the edges), with weight f/64 on i1.
struct Tap {
    int32_t i0, i1, f;
};

// The taps of one source line scaled to cOutputs samples, plus, for the fast
// twin, the taps regrouped in blocks of eight outputs: the block's 16-byte
// load starts at aiBase (-1: too near the end of the line, taken tap by
// tap), and the byte shuffle and signed weights that make its outputs.
//
// For a byte permute across 64 bytes (AVX-512 VBMI), four blocks together
// take their samples from one 64-byte window at aiBase64 (-1: they do not
// fit in one), of which only the part before cColumns is read, and
// abPermute64 gives each of their 64 pair bytes as an index into it.
struct HorizontalPlan {
    int cOutputs = 0;  // a multiple of 32; taps past the picture repeat its last
    int cColumns = 0;  // samples in the source line
    std::vector<Tap> taps;
    std::vector<int32_t> aiBase;
    std::vector<uint8_t> abShuffle;  // 16 a block
    std::vector<int8_t> abWeight;    // 16 a block, every block
    std::vector<int32_t> aiBase64;    // one per four blocks
    std::vector<uint8_t> abPermute64;  // 64 per four blocks
};

// Row work, in two versions with identical results.
struct RowFunctions {
    // One source line to cOutputs samples scaled by 64.
    void (*pfnScaleLine)(const uint8_t* pbLine, const HorizontalPlan& plan, int16_t* psOut);
    // Blends two scaled luminance lines (weight fy/64 on the second) and two
    // of each colour difference (weight fc/64), converts n pixels (a
    // multiple of 32) to RGB.
    void (*pfnColorRow)(const int16_t* psY0, const int16_t* psY1, int fy, const int16_t* psCb0,
                        const int16_t* psCb1, const int16_t* psCr0, const int16_t* psCr1, int fc, int n,
                        uint8_t* pbRgb);
    // The same for luminance only: gray RGB.
    void (*pfnGrayRow)(const int16_t* psY0, const int16_t* psY1, int fy, int n, uint8_t* pbRgb);
    // The two above with the pixels as 32-bit words 0x00RRGGBB instead of
    // three bytes: the same levels, for a screen of such words.
    void (*pfnColorRow32)(const int16_t* psY0, const int16_t* psY1, int fy, const int16_t* psCb0,
                          const int16_t* psCb1, const int16_t* psCr0, const int16_t* psCr1, int fc, int n,
                          uint32_t* pulPels);
    void (*pfnGrayRow32)(const int16_t* psY0, const int16_t* psY1, int fy, int n, uint32_t* pulPels);
};

// Shuffles that interleave sixteen red, green and blue bytes into 48 bytes
// of RGB: for each 16-byte output chunk and each channel, which byte of that
// channel lands at each position (0x80: none). The gray shuffles spread one
// channel over all three.
struct PackShuffles {
    alignas(16) uint8_t abColor[3][3][16];
    alignas(16) uint8_t abGray[3][16];
    constexpr PackShuffles() : abColor{}, abGray{} {
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 16; ++k) {
                const int i = 16 * c + k;
                for (int ch = 0; ch < 3; ++ch) abColor[c][ch][k] = i % 3 == ch ? uint8_t(i / 3) : 0x80;
                abGray[c][k] = uint8_t(i / 3);
            }
        }
    }
};
inline constexpr PackShuffles kPack;

RowFunctions PlainRowFunctions();
// The SIMD twins (SSSE3: 16 pixels a step; AVX2: 32; AVX-512: 32 at
// 16 bits for the 32-bit pels and the scaled lines, AVX2 for three-byte
// RGB); false when the processor lacks the instructions.
bool Ssse3RowFunctions(RowFunctions* pFunctions);
bool Avx2RowFunctions(RowFunctions* pFunctions);
bool Avx512RowFunctions(RowFunctions* pFunctions);

// Scales pictures for one DIVE instance. The tables for a source part and
// destination size are kept until they change, and the buffers only grow,
// so repeated blits of the same geometry allocate nothing. With fHelper,
// large pictures are converted in two bands at once, the lower one by a
// helper thread that the scaler starts at its first large picture and ends
// when destroyed (the module gives one where a processor is free for it).
class PictureScaler {
public:
    PictureScaler(const RowFunctions& functions, bool fHelper) : functions_(functions), fHelper_(fHelper) {}
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    // Converts rows [rowFirst, rowEnd) (top row first) of the dstW x dstH
    // picture; fInvert turns the picture upside down. Needs dstW, dstH >= 1
    // and a non-empty source part.
    void Scale(const SourcePicture& src, int dstW, int dstH, bool fInvert, int rowFirst, int rowEnd);
    // The same into the caller's 32-bit pels (0x00RRGGBB words): row r of
    // the picture goes to pulPels + r × iPelStride, dstW words of it; Rgb()
    // is left as it was.
    void ScaleToPels(const SourcePicture& src, int dstW, int dstH, bool fInvert, int rowFirst, int rowEnd,
                     uint32_t* pulPels, ptrdiff_t iPelStride);

    // Where large pictures are converted without a helper thread, the scaler
    // offers them in pieces of rows to threads that wait for a lock
    // meanwhile (DiveScreen::pfnOfferWaitWork): it converts pieces from the
    // top, a waiter from the bottom. Null: no offers.
    using OfferWaitWork = void (*)(void* pContext, bool (*pfnWork)(void* pWork), void* pWork);
    void SetWaitWorkOffer(OfferWaitWork pfnOffer, void* pContext) {
        pfnOffer_ = pfnOffer;
        pOfferContext_ = pContext;
    }

    // The RGB picture: rows of Stride() bytes, top row first, 3 bytes a pixel.
    const uint8_t* Rgb() const { return rgb_.data(); }
    int Stride() const { return iStride_; }

private:
    // Two scaled source lines kept from one output row to the next.
    struct LineCache {
        int aiTag[2] = {-1, -1};
        std::vector<int16_t> lines[2];
    };
    // What one thread needs to convert a band of rows; the last, partial
    // block of 32 pixels of a row of pels is made here first.
    struct Band {
        LineCache luma, cb, cr;
        uint32_t aulTail[32];
    };
    // Where the rows go: the RGB picture, or the caller's pels.
    struct Target {
        uint32_t* pulPels = nullptr;
        ptrdiff_t iPelStride = 0;
    };
    struct Geometry {
        bool fColor;
        int x0, y0, w, h, cLumaColumns, cLumaRows, cChromaColumns, cChromaRows, dstW, dstH;
        bool fInvert;
        bool operator==(const Geometry&) const = default;
    };

    void Plan(const Geometry& g);
    void Convert(const SourcePicture& src, int dstW, int dstH, bool fInvert, int rowFirst, int rowEnd,
                 const Target& target);
    void ConvertRows(Band& band, const SourcePicture& src, int rowFirst, int rowEnd);
    const int16_t* Line(LineCache& cache, const SourcePlane& plane, const HorizontalPlan& plan, int iRow,
                        int iKeep);
    bool StartHelper();
    void HelperLoop();
    void ConvertWithWaiters(const SourcePicture& src, int rowFirst, int rowEnd);
    int ClaimPiece(bool fFromTop);
    static bool DoWaitPiece(void* pScaler);

    RowFunctions functions_;
    bool fPlanned_ = false;
    Geometry geometry_{};
    HorizontalPlan lumaPlan_, chromaPlan_;
    std::vector<Tap> lumaRows_, chromaRows_;  // one per output row
    bool fNeutralChroma_ = false;
    std::vector<int16_t> neutral_;
    Band bands_[2];
    std::vector<uint8_t> rgb_;
    int iStride_ = 0;
    Target target_;  // of the conversion under way

    // The helper thread and the band it is given: it converts
    // [jobFirst_, jobEnd_) of *pJobSource_ when iJob_ moves on, then sets
    // iDone_ to iJob_.
    bool fHelper_;
    std::thread helper_;
    std::mutex lock_;
    std::condition_variable cvJob_, cvDone_;
    unsigned iJob_ = 0, iDone_ = 0;
    bool fStop_ = false;
    const SourcePicture* pJobSource_ = nullptr;
    int jobFirst_ = 0, jobEnd_ = 0;

    // The pieces offered to waiters: of the picture under way, rows
    // [pieceFirst_, pieceEnd_) in pieces of kPieceRows, the next from the
    // top in the low half of pieces_ and one past the next from the bottom
    // in the high half. A waiter converts with bands_[1].
    static constexpr int kPieceRows = 32;
    OfferWaitWork pfnOffer_ = nullptr;
    void* pOfferContext_ = nullptr;
    const SourcePicture* pPieceSource_ = nullptr;
    int pieceFirst_ = 0, pieceEnd_ = 0;
    std::atomic<uint64_t> pieces_{0};
};

}  // namespace dive
