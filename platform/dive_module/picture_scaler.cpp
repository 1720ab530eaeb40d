// The picture scaler's tables, its row loop and the plain row functions (the
// reference for the SIMD twin in picture_scaler_ssse3.cpp).
#include "platform/dive_module/picture_scaler.h"

#include <algorithm>
#include <system_error>

namespace dive {

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Taps for cOut outputs over a source line of w samples starting at sample
// x0 (luminance samples). Output x covers the continuous source position
// x0 + (x + 0.5) × w / cOut; a luminance sample k is centred on k + 0.5, a
// colour-difference sample k on 2k + 1 (between its two luminance samples).
// Samples outside lo..hi repeat the edge sample.
std::vector<Tap> BuildTaps(int cOut, int64_t x0, int64_t w, bool fChroma, int lo, int hi) {
    std::vector<Tap> taps(static_cast<size_t>(cOut));
    for (int x = 0; x < cOut; ++x) {
        // Position in 64ths of a sample: luminance x0 + t - 1/2, colour
        // difference (x0 + t) / 2 - 1/2, with t = (2x + 1) × w / (2 × cOut).
        int64_t pos = fChroma ? 32 * x0 + FloorDiv(((2 * x + 1) * w - 2 * int64_t(cOut)) * 16, cOut)
                              : 64 * x0 + FloorDiv(((2 * x + 1) * w - int64_t(cOut)) * 32, cOut);
        pos = std::max<int64_t>(pos, int64_t(lo) * 64);
        Tap t{int32_t(pos >> 6), 0, int32_t(pos & 63)};
        if (t.i0 >= hi) {
            t.i0 = hi;
            t.f = 0;
        }
        t.i1 = std::min(t.i0 + 1, hi);
        taps[size_t(x)] = t;
    }
    return taps;
}

// Horizontal plan for dstW outputs, padded to a multiple of 32, over lines
// of cColumns samples.
void BuildHorizontalPlan(HorizontalPlan& plan, std::vector<Tap> taps, int cColumns) {
    const int dstW = int(taps.size());
    plan.cOutputs = (dstW + 31) / 32 * 32;
    taps.resize(size_t(plan.cOutputs), taps.back());
    plan.taps = std::move(taps);
    const int cBlocks = plan.cOutputs / 8;
    plan.aiBase.assign(size_t(cBlocks), -1);
    plan.abShuffle.assign(size_t(cBlocks) * 16, 0);
    plan.abWeight.assign(size_t(cBlocks) * 16, 0);
    plan.cColumns = cColumns;
    for (int b = 0; b < cBlocks; ++b) {
        const Tap* t = &plan.taps[size_t(b) * 8];
        for (int k = 0; k < 8; ++k) {
            plan.abWeight[size_t(b) * 16 + 2 * k] = int8_t(64 - t[k].f);
            plan.abWeight[size_t(b) * 16 + 2 * k + 1] = int8_t(t[k].f);
        }
        int base = t[0].i0, top = t[0].i1;
        for (int k = 1; k < 8; ++k) {
            base = std::min(base, t[k].i0);
            top = std::max(top, t[k].i1);
        }
        if (top - base > 15 || base + 16 > cColumns) continue;
        plan.aiBase[size_t(b)] = base;
        for (int k = 0; k < 8; ++k) {
            plan.abShuffle[size_t(b) * 16 + 2 * k] = uint8_t(t[k].i0 - base);
            plan.abShuffle[size_t(b) * 16 + 2 * k + 1] = uint8_t(t[k].i1 - base);
        }
    }
    // Four blocks share a 64-byte window when their taps lie within 64
    // samples; near the end of the line the window is loaded only up to
    // the line's last sample.
    const int cGroups = cBlocks / 4;
    plan.aiBase64.assign(size_t(cGroups), -1);
    plan.abPermute64.assign(size_t(cGroups) * 64, 0);
    for (int g = 0; g < cGroups; ++g) {
        const Tap* t = &plan.taps[size_t(g) * 32];
        int base = t[0].i0, top = t[0].i1;
        for (int k = 1; k < 32; ++k) {
            base = std::min(base, t[k].i0);
            top = std::max(top, t[k].i1);
        }
        if (top - base > 63) continue;
        plan.aiBase64[size_t(g)] = base;
        for (int k = 0; k < 32; ++k) {
            plan.abPermute64[size_t(g) * 64 + size_t(2 * k)] = uint8_t(t[k].i0 - base);
            plan.abPermute64[size_t(g) * 64 + size_t(2 * k + 1)] = uint8_t(t[k].i1 - base);
        }
    }
}

void ScaleLinePlain(const uint8_t* pbLine, const HorizontalPlan& plan, int16_t* psOut) {
    for (int x = 0; x < plan.cOutputs; ++x) {
        const Tap& t = plan.taps[size_t(x)];
        psOut[x] = int16_t(pbLine[t.i0] * (64 - t.f) + pbLine[t.i1] * t.f);
    }
}

// a + (b - a) × f/64, rounded as the SIMD multiply-high-round does:
// (d × (f << 9) + 2^14) >> 15.
inline int Blend(int a, int b, int f) { return a + (((b - a) * (f << 9) + 16384) >> 15); }

// High half of the 32-bit product, as the SIMD multiply-high gives it.
inline int MulHigh(int a, int k) { return (a * k) >> 16; }

inline uint8_t ToLevel(int eighths) {
    const int v = (eighths + 4) >> 3;
    return uint8_t(std::clamp(v, 0, 255));
}

void ColorRowPlain(const int16_t* psY0, const int16_t* psY1, int fy, const int16_t* psCb0,
                   const int16_t* psCb1, const int16_t* psCr0, const int16_t* psCr1, int fc, int n,
                   uint8_t* pbRgb) {
    for (int x = 0; x < n; ++x) {
        const int y = MulHigh(Blend(psY0[x], psY1[x], fy) - kLumaBlack64, kCoefY);
        const int cb = Blend(psCb0[x], psCb1[x], fc) - kChromaZero64;
        const int cr = Blend(psCr0[x], psCr1[x], fc) - kChromaZero64;
        pbRgb[3 * x] = ToLevel(y + MulHigh(cr, kCoefRCr));
        pbRgb[3 * x + 1] = ToLevel(y + MulHigh(cb, kCoefGCb) + MulHigh(cr, kCoefGCr));
        pbRgb[3 * x + 2] = ToLevel(y + MulHigh(cb, kCoefBCb));
    }
}

void GrayRowPlain(const int16_t* psY0, const int16_t* psY1, int fy, int n, uint8_t* pbRgb) {
    for (int x = 0; x < n; ++x) {
        const uint8_t v = ToLevel(MulHigh(Blend(psY0[x], psY1[x], fy) - kLumaBlack64, kCoefY));
        pbRgb[3 * x] = pbRgb[3 * x + 1] = pbRgb[3 * x + 2] = v;
    }
}

// The 32-bit twins: each pixel's three levels, made as above, in one word.
void ColorRow32Plain(const int16_t* psY0, const int16_t* psY1, int fy, const int16_t* psCb0,
                     const int16_t* psCb1, const int16_t* psCr0, const int16_t* psCr1, int fc, int n,
                     uint32_t* pulPels) {
    for (int x = 0; x < n; x += 32) {
        uint8_t abRgb[3 * 32];
        ColorRowPlain(psY0 + x, psY1 + x, fy, psCb0 + x, psCb1 + x, psCr0 + x, psCr1 + x, fc, 32, abRgb);
        for (int k = 0; k < 32; ++k)
            pulPels[x + k] = uint32_t(abRgb[3 * k]) << 16 | uint32_t(abRgb[3 * k + 1]) << 8 | abRgb[3 * k + 2];
    }
}

void GrayRow32Plain(const int16_t* psY0, const int16_t* psY1, int fy, int n, uint32_t* pulPels) {
    for (int x = 0; x < n; ++x) {
        const uint32_t v = ToLevel(MulHigh(Blend(psY0[x], psY1[x], fy) - kLumaBlack64, kCoefY));
        pulPels[x] = v << 16 | v << 8 | v;
    }
}

}  // namespace

RowFunctions PlainRowFunctions() {
    return {ScaleLinePlain, ColorRowPlain, GrayRowPlain, ColorRow32Plain, GrayRow32Plain};
}

void PictureScaler::Plan(const Geometry& g) {
    fPlanned_ = false;  // until every table is built: an allocation may fail
    BuildHorizontalPlan(lumaPlan_, BuildTaps(g.dstW, g.x0, g.w, false, g.x0, g.x0 + g.w - 1), g.cLumaColumns);

    // Output row r shows source row position r, or dstH - 1 - r upside down.
    auto rowTaps = [&](const std::vector<Tap>& taps) {
        if (!g.fInvert) return taps;
        return std::vector<Tap>(taps.rbegin(), taps.rend());
    };
    lumaRows_ = rowTaps(BuildTaps(g.dstH, g.y0, g.h, false, g.y0, g.y0 + g.h - 1));

    // The colour-difference planes hold (W/2) x (H/2) samples; a picture part
    // reaching an odd edge repeats their last column or row.
    fNeutralChroma_ = g.fColor && (g.cChromaColumns <= 0 || g.cChromaRows <= 0);
    if (g.fColor && !fNeutralChroma_) {
        const int hiX = std::max(std::min((g.x0 + g.w + 1) / 2, g.cChromaColumns) - 1, 0);
        const int hiY = std::max(std::min((g.y0 + g.h + 1) / 2, g.cChromaRows) - 1, 0);
        BuildHorizontalPlan(chromaPlan_, BuildTaps(g.dstW, g.x0, g.w, true, std::min(g.x0 / 2, hiX), hiX),
                            g.cChromaColumns);
        chromaRows_ = rowTaps(BuildTaps(g.dstH, g.y0, g.h, true, std::min(g.y0 / 2, hiY), hiY));
    }
    if (fNeutralChroma_) neutral_.assign(size_t(lumaPlan_.cOutputs), int16_t(kChromaZero64));

    iStride_ = lumaPlan_.cOutputs * 3;
    geometry_ = g;
    fPlanned_ = true;
}

const int16_t* PictureScaler::Line(LineCache& cache, const SourcePlane& plane, const HorizontalPlan& plan,
                                   int iRow, int iKeep) {
    for (int k = 0; k < 2; ++k) {
        if (cache.aiTag[k] == iRow) return cache.lines[k].data();
    }
    const int k = cache.aiTag[0] == iKeep ? 1 : 0;
    int16_t* psLine = cache.lines[k].data();  // sized by Scale
    functions_.pfnScaleLine(plane.pb + size_t(iRow) * size_t(plane.iStride), plan, psLine);
    cache.aiTag[k] = iRow;
    return psLine;
}

void PictureScaler::Scale(const SourcePicture& src, int dstW, int dstH, bool fInvert, int rowFirst, int rowEnd) {
    Convert(src, dstW, dstH, fInvert, rowFirst, rowEnd, Target{});
}

void PictureScaler::ScaleToPels(const SourcePicture& src, int dstW, int dstH, bool fInvert, int rowFirst,
                                int rowEnd, uint32_t* pulPels, ptrdiff_t iPelStride) {
    Convert(src, dstW, dstH, fInvert, rowFirst, rowEnd, Target{pulPels, iPelStride});
}

void PictureScaler::Convert(const SourcePicture& src, int dstW, int dstH, bool fInvert, int rowFirst, int rowEnd,
                            const Target& target) {
    const Geometry g{src.fColor,       src.x0,          src.y0,        src.w, src.h,
                     src.luma.cColumns, src.luma.cRows, src.cb.cColumns, std::min(src.cb.cRows, src.cr.cRows),
                     dstW,             dstH,            fInvert};
    if (!fPlanned_ || !(g == geometry_)) Plan(g);

    // Everything is allocated here, on the caller's thread, before any row
    // is converted.
    const size_t cbPicture = size_t(iStride_) * size_t(dstH);
    if (target.pulPels == nullptr && rgb_.size() < cbPicture) rgb_.resize(cbPicture);
    target_ = target;
    for (Band& band : bands_) {
        for (LineCache* cache : {&band.luma, &band.cb, &band.cr}) {
            for (std::vector<int16_t>& line : cache->lines) {
                if (line.size() < size_t(lumaPlan_.cOutputs)) line.resize(size_t(lumaPlan_.cOutputs));
            }
            cache->aiTag[0] = cache->aiTag[1] = -1;  // the image may have changed since the last blit
        }
    }

    rowFirst = std::max(rowFirst, 0);
    rowEnd = std::min(rowEnd, dstH);
    if (rowEnd <= rowFirst) return;
    // Below this many pixels a second thread costs more than it saves.
    constexpr int64_t kPixelsToShare = 160 * 1024;
    if (int64_t(rowEnd - rowFirst) * lumaPlan_.cOutputs < kPixelsToShare) {
        ConvertRows(bands_[0], src, rowFirst, rowEnd);
        return;
    }
    if (!StartHelper()) {
        if (pfnOffer_ != nullptr)
            ConvertWithWaiters(src, rowFirst, rowEnd);
        else
            ConvertRows(bands_[0], src, rowFirst, rowEnd);
        return;
    }
    const int rowSplit = rowFirst + (rowEnd - rowFirst) / 2;
    {
        std::lock_guard lock(lock_);
        pJobSource_ = &src;
        jobFirst_ = rowSplit;
        jobEnd_ = rowEnd;
        ++iJob_;
    }
    cvJob_.notify_one();
    ConvertRows(bands_[0], src, rowFirst, rowSplit);
    std::unique_lock lock(lock_);
    cvDone_.wait(lock, [&] { return iDone_ == iJob_; });
}

void PictureScaler::ConvertRows(Band& band, const SourcePicture& src, int rowFirst, int rowEnd) {
    const int n = lumaPlan_.cOutputs;
    // Rows of pels take whole blocks of 32 pixels straight into place and
    // the rest of the row through the band's tail block, since the row
    // functions write whole blocks and the pels end with the picture.
    const int dstW = geometry_.dstW;
    const int cWhole = dstW / 32 * 32;
    for (int r = rowFirst; r < rowEnd; ++r) {
        const Tap ty = lumaRows_[size_t(r)];
        const int16_t* psY0 = Line(band.luma, src.luma, lumaPlan_, ty.i0, ty.i1);
        const int16_t* psY1 = Line(band.luma, src.luma, lumaPlan_, ty.i1, ty.i0);
        const int16_t *psCb0 = nullptr, *psCb1 = nullptr, *psCr0 = nullptr, *psCr1 = nullptr;
        int fc = 0;
        if (src.fColor && fNeutralChroma_) {
            psCb0 = psCb1 = psCr0 = psCr1 = neutral_.data();
        } else if (src.fColor) {
            const Tap tc = chromaRows_[size_t(r)];
            psCb0 = Line(band.cb, src.cb, chromaPlan_, tc.i0, tc.i1);
            psCb1 = Line(band.cb, src.cb, chromaPlan_, tc.i1, tc.i0);
            psCr0 = Line(band.cr, src.cr, chromaPlan_, tc.i0, tc.i1);
            psCr1 = Line(band.cr, src.cr, chromaPlan_, tc.i1, tc.i0);
            fc = tc.f;
        }
        if (target_.pulPels == nullptr) {
            uint8_t* pbRow = rgb_.data() + size_t(r) * size_t(iStride_);
            if (!src.fColor)
                functions_.pfnGrayRow(psY0, psY1, ty.f, n, pbRow);
            else
                functions_.pfnColorRow(psY0, psY1, ty.f, psCb0, psCb1, psCr0, psCr1, fc, n, pbRow);
            continue;
        }
        uint32_t* pulRow = target_.pulPels + ptrdiff_t(r) * target_.iPelStride;
        auto convert = [&](int x, int cPixels, uint32_t* pulTo) {
            if (!src.fColor)
                functions_.pfnGrayRow32(psY0 + x, psY1 + x, ty.f, cPixels, pulTo);
            else
                functions_.pfnColorRow32(psY0 + x, psY1 + x, ty.f, psCb0 + x, psCb1 + x, psCr0 + x, psCr1 + x,
                                         fc, cPixels, pulTo);
        };
        if (cWhole > 0) convert(0, cWhole, pulRow);
        if (cWhole < dstW) {
            convert(cWhole, 32, band.aulTail);
            std::copy(band.aulTail, band.aulTail + (dstW - cWhole), pulRow + cWhole);
        }
    }
}

// The next piece from the top or the bottom, or -1 when they have met.
int PictureScaler::ClaimPiece(bool fFromTop) {
    uint64_t ull = pieces_.load();
    for (;;) {
        const uint32_t top = uint32_t(ull), bottom = uint32_t(ull >> 32);
        if (top >= bottom) return -1;
        const uint64_t ullNext = fFromTop ? (ull + 1) : (uint64_t(bottom - 1) << 32 | top);
        if (pieces_.compare_exchange_weak(ull, ullNext)) return int(fFromTop ? top : bottom - 1);
    }
}

bool PictureScaler::DoWaitPiece(void* pScaler) {
    PictureScaler* const self = static_cast<PictureScaler*>(pScaler);
    const int iPiece = self->ClaimPiece(false);
    if (iPiece < 0) return false;
    const int rowFirst = self->pieceFirst_ + iPiece * kPieceRows;
    const int rowEnd = std::min(rowFirst + kPieceRows, self->pieceEnd_);
    self->ConvertRows(self->bands_[1], *self->pPieceSource_, rowFirst, rowEnd);
    return true;
}

// With two processors the player's decoder thread has the other one, and a
// helper thread would take its time; but the decoder often waits for the
// lock the blit is made under, and then converts pieces from the bottom.
// The offer is withdrawn once this thread finds no piece left, which
// returns when the last waiter has finished its piece.
void PictureScaler::ConvertWithWaiters(const SourcePicture& src, int rowFirst, int rowEnd) {
    pPieceSource_ = &src;
    pieceFirst_ = rowFirst;
    pieceEnd_ = rowEnd;
    const uint32_t cPieces = uint32_t((rowEnd - rowFirst + kPieceRows - 1) / kPieceRows);
    pieces_.store(uint64_t(cPieces) << 32);
    pfnOffer_(pOfferContext_, DoWaitPiece, this);
    // Withdrawn on every way out: the offer points into this call's source.
    struct Withdrawal {
        PictureScaler* self;
        ~Withdrawal() { self->pfnOffer_(self->pOfferContext_, nullptr, nullptr); }
    } withdrawal{this};
    for (int iPiece; (iPiece = ClaimPiece(true)) >= 0;) {
        const int rowPiece = rowFirst + iPiece * kPieceRows;
        ConvertRows(bands_[0], src, rowPiece, std::min(rowPiece + kPieceRows, rowEnd));
    }
}

bool PictureScaler::StartHelper() {
    if (helper_.joinable()) return true;
    if (!fHelper_ || std::thread::hardware_concurrency() < 2) return false;
    try {
        helper_ = std::thread(&PictureScaler::HelperLoop, this);
    } catch (const std::system_error&) {
        fHelper_ = false;  // no thread to be had: stay on one
    }
    return helper_.joinable();
}

void PictureScaler::HelperLoop() {
    std::unique_lock lock(lock_);
    for (;;) {
        cvJob_.wait(lock, [&] { return fStop_ || iJob_ != iDone_; });
        if (fStop_) return;
        const SourcePicture* src = pJobSource_;
        const int first = jobFirst_, end = jobEnd_;
        lock.unlock();
        ConvertRows(bands_[1], *src, first, end);
        lock.lock();
        iDone_ = iJob_;
        cvDone_.notify_one();
    }
}

PictureScaler::~PictureScaler() {
    if (!helper_.joinable()) return;
    {
        std::lock_guard lock(lock_);
        fStop_ = true;
    }
    cvJob_.notify_one();
    helper_.join();
}

}  // namespace dive
