// Device contexts, presentation spaces, 8-bit bitmaps, the stretching block
// transfer, colours and regions. Memory spaces draw into their bitmap; window
// spaces into the window's kept picture (a DrawSurface of the window layer).
//
// The display buffer's bitmap is written by the decoder thread and read by
// the main thread (both under the player's display lock); the handle tables
// here are guarded by one lock of their own, held for each whole call.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/platform_internal.h"
#include "platform/stretch_rows.h"

// The target of a window space, or of a memory space (null surface).
struct DeviceContext {
    DrawSurface* pSurface;  // null for a memory context, or a window's that is gone
};

struct Bitmap {
    LONG cx = 0;
    LONG cy = 0;
    USHORT cBitCount = 8;  // 8: indices into aulColors; 24: blue, green, red bytes
    // For example cx 10 gives 12 bytes at 8 bits and 32 bytes at 24 bits (see RowBytes).
    ULONG cbRow = 0;  // bytes a row, a multiple of 4
    std::vector<uint8_t> abBits;  // bottom row first
    uint32_t aulColors[256] = {};  // 0x00RRGGBB
    ULONG cColors = 0;
    // The one space this bitmap is selected into; GpiSetBitmap refuses a second, and
    // GpiDeleteBitmap refuses a selected bitmap.
    PresentationSpace* pSelectedIn = nullptr;
};

struct PresentationSpace {
    DeviceContext* pdc = nullptr;  // null once the context is closed
    // Set for window spaces; a memory space draws into pBitmap instead. DetachSurface clears it.
    DrawSurface* pSurface = nullptr;
    Bitmap* pBitmap = nullptr;
    bool fRgb = false;
    // Set by SetPSClip; rclClip then narrows every drawing call.
    bool fClip = false;
    RECTL rclClip{};
};

struct Region {
    // Disjoint keeps the rectangles from overlapping, which GpiQueryRegionRects relies on when
    // listing them.
    std::vector<RECTL> arcl;  // disjoint
};

namespace {

// The tables live as long as the process: handles may be used by static
// objects' destructors and by the decoder thread until the very end.
std::mutex& mutexGpi = *new std::mutex;
// Holds handles of every kind; a pointer that is absent was destroyed or never made, and calls
// refuse it.
std::unordered_set<const void*>& setLive = *new std::unordered_set<const void*>;  // every live handle
std::unordered_set<PresentationSpace*>& setSpaces = *new std::unordered_set<PresentationSpace*>;
std::unordered_set<DeviceContext*>& setContexts = *new std::unordered_set<DeviceContext*>;

bool Live(const void* p) { return p != nullptr && setLive.count(p) != 0; }

// Rounds the bits of a row up to whole 32-bit words: cx 10 at 8 bits gives (80 + 31) / 32 = 3
// words, so 12 bytes.
ULONG RowBytes(LONG cx, ULONG cBitCount = 8) { return ULONG(((int64_t(cx) * cBitCount + 31) / 32) * 4); }

constexpr LONG MAX_BITMAP_SIDE = 16384;

// The sixteen colours of index mode.
constexpr uint32_t aulIndexColors[16] = {
    0xFFFFFF, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0x000000,
    0x808080, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000, 0xCCCCCC,
};

// Only white, black and the default are named colours; any other negative value is black. In RGB
// mode the low 24 bits are the colour, else the low 4 bits index the sixteen colours.
uint32_t ColorOf(const PresentationSpace* pps, LONG lColor) {
    if (lColor == CLR_WHITE) return 0xFFFFFF;
    if (lColor == CLR_BLACK || lColor == CLR_DEFAULT) return 0x000000;
    if (lColor < 0) return 0x000000;
    if (pps->fRgb) return uint32_t(lColor) & 0xFFFFFF;
    return aulIndexColors[lColor & 15];
}

// The table of 4-byte entries (blue, green, red, unused) starts right after the cbFix header
// bytes.
const uint8_t* ColorTableOf(const BITMAPINFO2* pbmi) {
    return reinterpret_cast<const uint8_t*>(pbmi) + pbmi->cbFix;
}

// Header checks shared by creation and the bit transfers: 16 to 64 header
// bytes, one plane, 8 bits a pel (or 24 where a true-colour bitmap is made).
bool ValidInfo(const BITMAPINFO2* pbmi, USHORT cBitCount = 8) {
    // The height is not checked here; callers clip or check rows themselves.
    return pbmi != nullptr && pbmi->cbFix >= 16 && pbmi->cbFix <= 64 && pbmi->cPlanes == 1 &&
           pbmi->cBitCount == cBitCount && pbmi->cx > 0 && pbmi->cx <= ULONG(MAX_BITMAP_SIDE);
}

void TakeColorTable(Bitmap* pbm, const BITMAPINFO2* pbmi) {
    // cclrUsed is read only when the header is long enough to hold it (44 bytes or more); 0 there
    // means a full table of 256.
    ULONG c = pbmi->cbFix >= 44 && pbmi->cclrUsed != 0 ? pbmi->cclrUsed : 256;
    c = std::min<ULONG>(c, 256);
    const uint8_t* pb = ColorTableOf(pbmi);
    for (ULONG i = 0; i < c; ++i)
        pbm->aulColors[i] = uint32_t(pb[4 * i + 2]) << 16 | uint32_t(pb[4 * i + 1]) << 8 | pb[4 * i];
    pbm->cColors = c;
}

// May give an inverted rectangle when a and b do not meet; IsEmpty then holds.
RECTL Intersect(const RECTL& a, const RECTL& b) {
    return RECTL{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
                 std::min(a.yTop, b.yTop)};
}
bool IsEmpty(const RECTL& r) { return r.xLeft >= r.xRight || r.yBottom >= r.yTop; }

// The part of a space that may be drawn: the surface or bitmap, within the
// paint's clip.
RECTL DrawableRect(const PresentationSpace* pps) {
    // A space with neither surface nor bitmap yields an empty rectangle, so drawing calls draw
    // nothing.
    RECTL rcl{0, 0, 0, 0};
    if (pps->pSurface) {
        rcl.xRight = pps->pSurface->cx;
        rcl.yTop = pps->pSurface->cy;
    } else if (pps->pBitmap) {
        rcl.xRight = pps->pBitmap->cx;
        rcl.yTop = pps->pBitmap->cy;
    }
    if (pps->fClip) rcl = Intersect(rcl, pps->rclClip);
    return rcl;
}

// Only window surfaces with a change callback hear of drawing; memory bitmaps do not.
void ReportChanged(PresentationSpace* pps, const RECTL& rcl) {
    if (pps->pSurface && pps->pSurface->pfnChanged && !IsEmpty(rcl))
        pps->pSurface->pfnChanged(pps->pSurface->pContext, rcl);
}

// Nearest neighbour: target pel t of n takes source pel (2t + 1) m / 2n of m,
// the source pel under the target pel's centre.
std::vector<LONG> NearestMap(LONG n, LONG m, LONG iSourceStart) {
    std::vector<LONG> aiMap(size_t(std::max<LONG>(n, 0)));
    // With n 4 and m 2 the map is start + 0, 0, 1, 1, each source pel twice; 64-bit products keep
    // sides up to 65536 from overflowing.
    for (LONG t = 0; t < n; ++t) aiMap[size_t(t)] = iSourceStart + LONG((2 * int64_t(t) + 1) * m / (2 * int64_t(n)));
    return aiMap;
}

// Cuts b out of a, appending the remaining pieces (at most four) to pieces.
void Subtract(const RECTL& a, const RECTL& b, std::vector<RECTL>* pPieces) {
    const RECTL i = Intersect(a, b);
    if (IsEmpty(i)) {
        pPieces->push_back(a);
        return;
    }
    // The top and bottom strips span a's full width; the left and right strips span only the
    // height of the intersection, so no two pieces overlap.
    if (a.yTop > i.yTop) pPieces->push_back(RECTL{a.xLeft, i.yTop, a.xRight, a.yTop});
    if (i.yBottom > a.yBottom) pPieces->push_back(RECTL{a.xLeft, a.yBottom, a.xRight, i.yBottom});
    if (i.xLeft > a.xLeft) pPieces->push_back(RECTL{a.xLeft, i.yBottom, i.xLeft, i.yTop});
    if (a.xRight > i.xRight) pPieces->push_back(RECTL{i.xRight, i.yBottom, a.xRight, i.yTop});
}

// The union of rectangles as disjoint rectangles.
std::vector<RECTL> Disjoint(const RECTL* arcl, LONG c) {
    std::vector<RECTL> aResult;
    for (LONG k = 0; k < c; ++k) {
        if (IsEmpty(arcl[k])) continue;
        // Each new rectangle has every earlier result cut from it, so what remains overlaps
        // nothing already kept; rectangles that are empty or fully covered add nothing.
        std::vector<RECTL> aNew{arcl[k]};
        for (const RECTL& old : aResult) {
            std::vector<RECTL> aRest;
            for (const RECTL& piece : aNew) Subtract(piece, old, &aRest);
            aNew.swap(aRest);
        }
        aResult.insert(aResult.end(), aNew.begin(), aNew.end());
    }
    return aResult;
}

}  // namespace

// Taken under the drawing lock, since drawing calls read cx, cy and aulPels under it; the old
// picture is discarded and every pel becomes ulFill.
void DrawSurface::Resize(LONG cxNew, LONG cyNew, uint32_t ulFill) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    cx = std::max<LONG>(cxNew, 0);
    cy = std::max<LONG>(cyNew, 0);
    aulPels.assign(size_t(cx) * size_t(cy), ulFill);
}

// ---- Device contexts and presentation spaces -------------------------------------

HDC DevOpenDC(HAB, LONG lType, const char*, LONG, void*, HDC) {
    // Only memory contexts open here; window contexts come from CreateWindowDC.
    if (lType != OD_MEMORY) return FailWith(PMERR_INVALID_PARAMETER, HDC(nullptr));
    std::lock_guard<std::mutex> lock(mutexGpi);
    HDC hdc = new DeviceContext{nullptr};
    setLive.insert(hdc);
    setContexts.insert(hdc);
    return hdc;
}

HDC CreateWindowDC(DrawSurface* pSurface) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    HDC hdc = new DeviceContext{pSurface};
    setLive.insert(hdc);
    setContexts.insert(hdc);
    return hdc;
}

LONG DevCloseDC(HDC hdc) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    if (!Live(hdc)) return FailWith(PMERR_INVALID_PARAMETER, DEV_ERROR);
    // Spaces associated with the context stay usable; they forget it.
    for (PresentationSpace* pps : setSpaces)
        if (pps->pdc == hdc) pps->pdc = nullptr;
    // The context is freed only after every space has forgotten it, so no space keeps its pointer.
    setLive.erase(hdc);
    setContexts.erase(hdc);
    delete hdc;
    return DEV_OK;
}

HPS GpiCreatePS(HAB, HDC hdc, const SIZEL*, ULONG) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    if (!Live(hdc)) return FailWith(PMERR_INVALID_PARAMETER, HPS(nullptr));
    HPS hps = new PresentationSpace;
    hps->pdc = hdc;
    // The space copies the context's surface now; a later DetachSurface clears both.
    hps->pSurface = hdc->pSurface;
    setLive.insert(hps);
    setSpaces.insert(hps);
    return hps;
}

// A window space made without a context; pdc stays null.
HPS CreateSurfacePS(DrawSurface* pSurface) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    HPS hps = new PresentationSpace;
    hps->pSurface = pSurface;
    setLive.insert(hps);
    setSpaces.insert(hps);
    return hps;
}

BOOL GpiDestroyPS(HPS hps) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    if (!Live(hps)) return FailWith(PMERR_INVALID_HPS, FALSE);
    // A selected bitmap becomes free to select elsewhere or delete.
    if (hps->pBitmap) hps->pBitmap->pSelectedIn = nullptr;
    setLive.erase(hps);
    setSpaces.erase(hps);
    delete hps;
    return TRUE;
}

DrawSurface* SurfaceOfPS(HPS hps) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    return Live(hps) ? hps->pSurface : nullptr;
}

// A null rectangle removes the clip.
void SetPSClip(HPS hps, const RECTL* prclClip) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    if (!Live(hps)) return;
    hps->fClip = prclClip != nullptr;
    if (prclClip) hps->rclClip = *prclClip;
}

// To be called before a surface is freed, so no space or context keeps a pointer to it.
void DetachSurface(DrawSurface* pSurface) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    // Spaces and contexts of the surface stay valid handles but draw nothing.
    for (PresentationSpace* pps : setSpaces)
        if (pps->pSurface == pSurface) pps->pSurface = nullptr;
    for (DeviceContext* pdc : setContexts)
        if (pdc->pSurface == pSurface) pdc->pSurface = nullptr;
}

// ---- Bitmaps ---------------------------------------------------------------------------

HBITMAP GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER2* pbmih, ULONG flOptions, const BYTE* pbInitData,
                        const BITMAPINFO2* pbmi) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    // hps may be null; a non-null one must be live.
    if (hps != nullptr && !Live(hps)) return FailWith(PMERR_INVALID_HPS, HBITMAP(nullptr));
    if (pbmih == nullptr || pbmih->cbFix < 16 || pbmih->cbFix > 64 || pbmih->cPlanes != 1 ||
        (pbmih->cBitCount != 8 && pbmih->cBitCount != 24) || pbmih->cx == 0 || pbmih->cy == 0 ||
        pbmih->cx > ULONG(MAX_BITMAP_SIDE) || pbmih->cy > ULONG(MAX_BITMAP_SIDE))
        return FailWith(PMERR_INVALID_PARAMETER, HBITMAP(nullptr));
    const USHORT cBitCount = pbmih->cBitCount;
    if ((flOptions & CBM_INIT) && (pbInitData == nullptr || !ValidInfo(pbmi, cBitCount)))
        return FailWith(PMERR_INVALID_PARAMETER, HBITMAP(nullptr));
    // A header given without CBM_INIT must still match the bit count, since an 8-bit bitmap takes
    // its colour table.
    if (pbmi != nullptr && !ValidInfo(pbmi, cBitCount)) return FailWith(PMERR_INVALID_PARAMETER, HBITMAP(nullptr));
    auto* pbm = new (std::nothrow) Bitmap;
    if (pbm == nullptr) return FailWith(PMERR_INSUFFICIENT_MEMORY, HBITMAP(nullptr));
    pbm->cx = LONG(pbmih->cx);
    pbm->cy = LONG(pbmih->cy);
    pbm->cBitCount = cBitCount;
    pbm->cbRow = RowBytes(pbm->cx, cBitCount);
    pbm->abBits.assign(size_t(pbm->cbRow) * size_t(pbm->cy), 0);
    // A 24-bit bitmap keeps no table; its pels are colours themselves.
    if (pbmi && cBitCount == 8) TakeColorTable(pbm, pbmi);
    if (flOptions & CBM_INIT) {
        // Source rows use the stride of pbmi's width; each copied row is cut to the narrower of
        // the two strides, and pbm->cy rows are read from pbInitData.
        const ULONG cbSourceRow = RowBytes(LONG(pbmi->cx), cBitCount);
        const size_t cbCopy = std::min<size_t>(cbSourceRow, pbm->cbRow);
        for (LONG y = 0; y < pbm->cy; ++y)
            std::memcpy(&pbm->abBits[size_t(y) * pbm->cbRow], pbInitData + size_t(y) * cbSourceRow, cbCopy);
    }
    setLive.insert(pbm);
    return pbm;
}

HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    // Only memory spaces take bitmaps; a window space is refused.
    if (!Live(hps) || hps->pSurface != nullptr) return FailWith(PMERR_INVALID_HPS, HBM_ERROR);
    if (hbm != nullptr && !Live(hbm)) return FailWith(PMERR_INVALID_HBITMAP, HBM_ERROR);
    // Selecting the bitmap already selected into this same space is allowed.
    if (hbm != nullptr && hbm->pSelectedIn != nullptr && hbm->pSelectedIn != hps)
        return FailWith(PMERR_BITMAP_IS_SELECTED, HBM_ERROR);
    HBITMAP hbmOld = hps->pBitmap;
    if (hbmOld) hbmOld->pSelectedIn = nullptr;
    hps->pBitmap = hbm;
    if (hbm) hbm->pSelectedIn = hps;
    // The previous bitmap, now free, or null when none was selected.
    return hbmOld;
}

BOOL GpiDeleteBitmap(HBITMAP hbm) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    if (!Live(hbm)) return FailWith(PMERR_INVALID_HBITMAP, FALSE);
    // A bitmap still selected must first be deselected with GpiSetBitmap(hps, nullptr) or its
    // space destroyed.
    if (hbm->pSelectedIn) return FailWith(PMERR_BITMAP_IS_SELECTED, FALSE);
    setLive.erase(hbm);
    delete hbm;
    return TRUE;
}

LONG GpiSetBitmapBits(HPS hps, LONG lScanStart, LONG lScans, const BYTE* pbBuffer, const BITMAPINFO2* pbmi) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    if (!Live(hps)) return FailWith(PMERR_INVALID_HPS, GPI_ALTERROR);
    Bitmap* pbm = hps->pBitmap;
    if (pbm == nullptr || pbm->cBitCount != 8) return FailWith(PMERR_INVALID_HBITMAP, GPI_ALTERROR);
    if (pbBuffer == nullptr || !ValidInfo(pbmi) || lScanStart < 0 || lScans < 0)
        return FailWith(PMERR_INVALID_PARAMETER, GPI_ALTERROR);
    // The bitmap's colour table is replaced by pbmi's on every call, even one that copies no rows.
    TakeColorTable(pbm, pbmi);
    const ULONG cbSourceRow = RowBytes(LONG(pbmi->cx));
    const size_t cbCopy = std::min<size_t>(cbSourceRow, pbm->cbRow);
    // Rows past the top are dropped: cy 100, start 90 and 20 scans copy 10 rows; a start at or
    // past cy copies none.
    const LONG cRows = std::max<LONG>(0, std::min<LONG>(lScans, pbm->cy - lScanStart));
    for (LONG i = 0; i < cRows; ++i)
        std::memcpy(&pbm->abBits[size_t(lScanStart + i) * pbm->cbRow], pbBuffer + size_t(i) * cbSourceRow, cbCopy);
    return cRows;
}

LONG GpiQueryBitmapBits(HPS hps, LONG lScanStart, LONG lScans, BYTE* pbBuffer, BITMAPINFO2* pbmi) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    if (!Live(hps)) return FailWith(PMERR_INVALID_HPS, GPI_ALTERROR);
    const Bitmap* pbm = hps->pBitmap;
    if (pbm == nullptr || pbm->cBitCount != 8) return FailWith(PMERR_INVALID_HBITMAP, GPI_ALTERROR);
    if (pbmi == nullptr || pbmi->cbFix < 16 || pbmi->cbFix > 64 || lScanStart < 0 || lScans < 0)
        return FailWith(PMERR_INVALID_PARAMETER, GPI_ALTERROR);
    pbmi->cx = ULONG(pbm->cx);
    pbmi->cy = ULONG(pbm->cy);
    pbmi->cPlanes = 1;
    pbmi->cBitCount = 8;
    // cclrUsed is written only into a header long enough to hold it.
    if (pbmi->cbFix >= 44) pbmi->cclrUsed = pbm->cColors;
    uint8_t* pbTable = reinterpret_cast<uint8_t*>(pbmi) + pbmi->cbFix;
    for (ULONG i = 0; i < pbm->cColors; ++i) {
        pbTable[4 * i] = uint8_t(pbm->aulColors[i]);
        pbTable[4 * i + 1] = uint8_t(pbm->aulColors[i] >> 8);
        pbTable[4 * i + 2] = uint8_t(pbm->aulColors[i] >> 16);
        pbTable[4 * i + 3] = 0;
    }
    const LONG cRows = std::max<LONG>(0, std::min<LONG>(lScans, pbm->cy - lScanStart));
    if (pbBuffer)
        std::memcpy(pbBuffer, &pbm->abBits[size_t(lScanStart) * pbm->cbRow], size_t(cRows) * pbm->cbRow);
    return cRows;
}

BOOL GpiQueryBitmapInfoHeader(HBITMAP hbm, BITMAPINFOHEADER2* pbmih) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    if (!Live(hbm)) return FailWith(PMERR_INVALID_HBITMAP, FALSE);
    // Only the full 64-byte header is accepted; it is cleared before filling.
    if (pbmih == nullptr || pbmih->cbFix != 64) return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    std::memset(pbmih, 0, sizeof *pbmih);
    pbmih->cbFix = 64;
    pbmih->cx = ULONG(hbm->cx);
    pbmih->cy = ULONG(hbm->cy);
    pbmih->cPlanes = 1;
    pbmih->cBitCount = hbm->cBitCount;
    pbmih->cclrUsed = hbm->cColors;
    return TRUE;
}

bool QueryBitmapPels(HBITMAP hbm, LONG* pcx, LONG* pcy, std::vector<uint32_t>* paulRgbTopFirst) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    if (!Live(hbm)) return false;
    *pcx = hbm->cx;
    *pcy = hbm->cy;
    paulRgbTopFirst->resize(size_t(hbm->cx) * size_t(hbm->cy));
    for (LONG y = 0; y < hbm->cy; ++y) {
        // Rows are stored bottom first, so output row y reads stored row cy - 1 - y.
        const uint8_t* pbRow = &hbm->abBits[size_t(hbm->cy - 1 - y) * hbm->cbRow];
        uint32_t* pulOut = &(*paulRgbTopFirst)[size_t(y) * hbm->cx];
        if (hbm->cBitCount == 24) {
            for (LONG x = 0; x < hbm->cx; ++x, pbRow += 3)
                pulOut[x] = uint32_t(pbRow[2]) << 16 | uint32_t(pbRow[1]) << 8 | pbRow[0];
        } else {
            for (LONG x = 0; x < hbm->cx; ++x) pulOut[x] = hbm->aulColors[pbRow[x]];
        }
    }
    return true;
}

// ---- Block transfer -----------------------------------------------------------------------

LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, const POINTL* aptl, LONG lRop, ULONG) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    if (!Live(hpsTarget) || !Live(hpsSource)) return FailWith(PMERR_INVALID_HPS, GPI_ERROR);
    // Three points give the target corners and the source origin at the same size; a fourth gives
    // the source's upper corner, and the picture is stretched between the two sizes.
    if (aptl == nullptr || (lCount != 3 && lCount != 4) || lRop != ROP_SRCCOPY)
        return FailWith(PMERR_INVALID_PARAMETER, GPI_ERROR);
    const Bitmap* pbmSource = hpsSource->pBitmap;
    // The source must be an 8-bit bitmap; its pels are looked up in its colour table when drawn on
    // a surface.
    if (pbmSource == nullptr || pbmSource->cBitCount != 8) return FailWith(PMERR_INVALID_HBITMAP, GPI_ERROR);
    const LONG cxTarget = aptl[1].x - aptl[0].x;
    const LONG cyTarget = aptl[1].y - aptl[0].y;
    const LONG cxSource = lCount == 4 ? aptl[3].x - aptl[2].x : cxTarget;
    const LONG cySource = lCount == 4 ? aptl[3].y - aptl[2].y : cyTarget;
    if (cxTarget <= 0 || cyTarget <= 0 || cxSource <= 0 || cySource <= 0 || cxTarget > 65536 ||
        cyTarget > 65536)
        return FailWith(PMERR_INVALID_PARAMETER, GPI_ERROR);
    // Maps are relative to the whole target rectangle; clipping picks a part of them below.
    const std::vector<LONG> aiColumn = NearestMap(cxTarget, cxSource, aptl[2].x);
    const std::vector<LONG> aiRow = NearestMap(cyTarget, cySource, aptl[2].y);

    Bitmap* pbmTarget = hpsTarget->pBitmap;
    DrawSurface* pSurface = hpsTarget->pSurface;
    // A memory target must hold an 8-bit bitmap; its pels get the source's indices unchanged,
    // without matching colour tables.
    if (pSurface == nullptr && (pbmTarget == nullptr || pbmTarget->cBitCount != 8))
        return FailWith(PMERR_INVALID_HBITMAP, GPI_ERROR);
    const RECTL rclDraw =
        Intersect(DrawableRect(hpsTarget), RECTL{aptl[0].x, aptl[0].y, aptl[1].x, aptl[1].y});
    // A transfer wholly clipped away succeeds and reports no change.
    if (IsEmpty(rclDraw)) return GPI_OK;
    // Whether every drawn column takes a column of the source, so the rows
    // need no test per pel.
    bool fAllColumns = true;
    for (LONG x = rclDraw.xLeft; x < rclDraw.xRight && fAllColumns; ++x) {
        const LONG xSource = aiColumn[size_t(x - aptl[0].x)];
        fAllColumns = xSource >= 0 && xSource < pbmSource->cx;
    }
    // Whether the drawn columns take the source columns twice each, in
    // order, from the first drawn one on (a picture at twice its width).
    const LONG cxDraw = rclDraw.xRight - rclDraw.xLeft;
    const LONG* piDrawnColumn = &aiColumn[size_t(rclDraw.xLeft - aptl[0].x)];
    bool fTwiceWide = fAllColumns;
    // For example a map of 5, 5, 6, 6, 7, 7 from the first drawn column qualifies; 5, 6, 6, 7 does
    // not.
    for (LONG i = 0; i < cxDraw && fTwiceWide; ++i) fTwiceWide = piDrawnColumn[i] == piDrawnColumn[0] + i / 2;
    // Then each source pel gives a pair of pels: the colour table as pairs.
    static const platform::StretchRowFunction pfnStretchRow = platform::WidestStretchRowTwiceWide();
    // Each entry holds the colour in both 32-bit halves, filling two adjacent pels in one 64-bit
    // store; built only when the fast row path can be taken.
    uint64_t aullPairs[256];
    if (fTwiceWide && pSurface != nullptr) {
        for (int i = 0; i < 256; ++i) aullPairs[i] = pbmSource->aulColors[i] * 0x100000001ull;
    }
    // A row that takes the same source row as the row drawn before it (an
    // enlarged picture) is a copy of that row.
    const uint32_t* pulLastRow = nullptr;
    LONG ySourceLast = -1;
    for (LONG y = rclDraw.yBottom; y < rclDraw.yTop; ++y) {
        const LONG ySource = aiRow[size_t(y - aptl[0].y)];
        // Target rows whose source row lies outside the bitmap are left as they were.
        if (ySource < 0 || ySource >= pbmSource->cy) continue;
        const uint8_t* pbSourceRow = &pbmSource->abBits[size_t(ySource) * pbmSource->cbRow];
        if (pSurface) {
            uint32_t* pulRow = &pSurface->aulPels[size_t(pSurface->cy - 1 - y) * size_t(pSurface->cx)];
            // Only surface rows are reused; memory bitmap rows are always converted anew.
            if (ySource == ySourceLast && pulLastRow != nullptr) {
                std::copy(pulLastRow + rclDraw.xLeft, pulLastRow + rclDraw.xRight, pulRow + rclDraw.xLeft);
            } else if (fTwiceWide) {
                // The next row up, when it takes the same source row (a
                // picture at twice its height), is written in the same
                // pass; surface rows run top first.
                uint32_t* pulRowAbove = nullptr;
                if (y + 1 < rclDraw.yTop && aiRow[size_t(y + 1 - aptl[0].y)] == ySource)
                    pulRowAbove = pulRow - pSurface->cx;
                // Starts at the source pel of the first drawn column and writes cxDraw pels, two
                // for each source pel.
                pfnStretchRow(pbSourceRow + piDrawnColumn[0], cxDraw, aullPairs, pulRow + rclDraw.xLeft,
                              pulRowAbove != nullptr ? pulRowAbove + rclDraw.xLeft : nullptr);
                if (pulRowAbove != nullptr) {
                    pulRow = pulRowAbove;
                    // The row above has been written too, so the loop skips it; pulRow then points
                    // at it, so a third row of the same source copies from there.
                    ++y;
                }
            } else if (fAllColumns) {
                const LONG* piColumn = &aiColumn[size_t(rclDraw.xLeft - aptl[0].x)];
                const uint32_t* aulColors = pbmSource->aulColors;
                // Every column is known to lie in the source, so no bounds test is needed per pel.
                for (LONG x = rclDraw.xLeft; x < rclDraw.xRight; ++x)
                    pulRow[x] = aulColors[pbSourceRow[*piColumn++]];
            } else {
                for (LONG x = rclDraw.xLeft; x < rclDraw.xRight; ++x) {
                    const LONG xSource = aiColumn[size_t(x - aptl[0].x)];
                    if (xSource >= 0 && xSource < pbmSource->cx)
                        pulRow[x] = pbmSource->aulColors[pbSourceRow[xSource]];
                }
            }
            // Remembers the last surface row written and its source row, so a following row of the
            // same source becomes a plain copy.
            pulLastRow = pulRow;
            ySourceLast = ySource;
        } else {
            // Bitmap rows are stored bottom first, so target row y is stored row y, with no flip.
            uint8_t* pbRow = &pbmTarget->abBits[size_t(y) * pbmTarget->cbRow];
            for (LONG x = rclDraw.xLeft; x < rclDraw.xRight; ++x) {
                const LONG xSource = aiColumn[size_t(x - aptl[0].x)];
                if (xSource >= 0 && xSource < pbmSource->cx) pbRow[x] = pbSourceRow[xSource];
            }
        }
    }
    // The whole drawn rectangle is reported, including rows skipped for lying outside the source.
    ReportChanged(hpsTarget, rclDraw);
    return GPI_OK;
}

// ---- Colours ------------------------------------------------------------------------------

BOOL GpiCreateLogColorTable(HPS hps, ULONG flOptions, LONG lFormat, LONG, LONG lCount, const LONG*) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    if (!Live(hps)) return FailWith(PMERR_INVALID_HPS, FALSE);
    // Only a reset to RGB mode or to index mode with no entries is accepted; the table is then one
    // flag.
    if (!(flOptions & LCOL_RESET) || lCount != 0 || (lFormat != LCOLF_RGB && lFormat != LCOLF_INDRGB))
        return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    hps->fRgb = lFormat == LCOLF_RGB;
    return TRUE;
}

ULONG GpiQueryRGBColor(HPS hps, LONG lColor) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    if (!Live(hps)) return FailWith(PMERR_INVALID_HPS, ULONG(0));
    // Answers the colour that drawing with lColor would use, as 0x00RRGGBB.
    return ColorOf(hps, lColor);
}

BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    if (!Live(hps)) return FailWith(PMERR_INVALID_HPS, FALSE);
    if (prcl == nullptr) return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    const uint32_t ulColor = ColorOf(hps, lColor);
    const RECTL rcl = Intersect(DrawableRect(hps), *prcl);
    if (IsEmpty(rcl)) return TRUE;
    // A window space is filled with the exact colour.
    if (DrawSurface* pSurface = hps->pSurface) {
        for (LONG y = rcl.yBottom; y < rcl.yTop; ++y) {
            uint32_t* pulRow = &pSurface->aulPels[size_t(pSurface->cy - 1 - y) * size_t(pSurface->cx)];
            std::fill(pulRow + rcl.xLeft, pulRow + rcl.xRight, ulColor);
        }
        ReportChanged(hps, rcl);
    } else if (Bitmap* pbm = hps->pBitmap; pbm != nullptr && pbm->cBitCount == 8) {
        // The nearest colour of the bitmap's table.
        uint8_t bBest = 0;
        // The bitmap has no true colours, so the index nearest in squared RGB distance is used;
        // ties go to the lowest index, and an empty table gives index 0.
        int64_t llBest = INT64_MAX;
        for (ULONG i = 0; i < pbm->cColors; ++i) {
            const int dr = int(pbm->aulColors[i] >> 16 & 255) - int(ulColor >> 16 & 255);
            const int dg = int(pbm->aulColors[i] >> 8 & 255) - int(ulColor >> 8 & 255);
            const int db = int(pbm->aulColors[i] & 255) - int(ulColor & 255);
            const int64_t ll = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
            if (ll < llBest) {
                llBest = ll;
                bBest = uint8_t(i);
            }
        }
        for (LONG y = rcl.yBottom; y < rcl.yTop; ++y)
            std::fill(&pbm->abBits[size_t(y) * pbm->cbRow + rcl.xLeft], &pbm->abBits[size_t(y) * pbm->cbRow + rcl.xRight],
                      bBest);
    }
    // A memory space holding no bitmap or a 24-bit one draws nothing and still succeeds.
    return TRUE;
}

// ---- Regions ------------------------------------------------------------------------------

HRGN GpiCreateRegion(HPS hps, LONG lCount, const RECTL* arclRectangles) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    if (hps != nullptr && !Live(hps)) return FailWith(PMERR_INVALID_HPS, HRGN(nullptr));
    // A count of 0 makes an empty region, even with a null array.
    if (lCount < 0 || (lCount > 0 && arclRectangles == nullptr))
        return FailWith(PMERR_INVALID_PARAMETER, HRGN(nullptr));
    HRGN hrgn = new Region;
    // Overlapping input rectangles are split, so the region counts each pel once.
    hrgn->arcl = Disjoint(arclRectangles, lCount);
    setLive.insert(hrgn);
    return hrgn;
}

BOOL GpiDestroyRegion(HPS, HRGN hrgn) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    if (!Live(hrgn)) return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    setLive.erase(hrgn);
    delete hrgn;
    return TRUE;
}

// A dead handle is ignored, with no error set.
void SetRegionRects(HRGN hrgn, const std::vector<RECTL>& arcl) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    if (Live(hrgn)) hrgn->arcl = Disjoint(arcl.data(), LONG(arcl.size()));
}

LONG GpiQueryRegionKind(HRGN hrgn) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    if (!Live(hrgn)) return FailWith(PMERR_INVALID_PARAMETER, RGN_ERROR);
    // Counts the disjoint pieces: none gives RGN_NULL, one gives RGN_RECT.
    return hrgn->arcl.empty() ? RGN_NULL : hrgn->arcl.size() == 1 ? RGN_RECT : RGN_COMPLEX;
}

BOOL GpiQueryRegionRects(HPS, HRGN hrgn, const RECTL* prclBound, RGNRECT* prgnrc, RECTL* arclRect) {
    std::lock_guard<std::mutex> lock(mutexGpi);
    if (!Live(hrgn)) return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    if (prgnrc == nullptr || (prgnrc->crc > 0 && arclRect == nullptr))
        return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    if (prgnrc->ulDirection != RECTDIR_LFRT_TOPBOT && prgnrc->ulDirection != RECTDIR_LFRT_BOTTOP)
        return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    std::vector<RECTL> arcl;
    for (const RECTL& r : hrgn->arcl) {
        const RECTL c = prclBound ? Intersect(r, *prclBound) : r;
        if (!IsEmpty(c)) arcl.push_back(c);
    }
    const bool fTopFirst = prgnrc->ulDirection == RECTDIR_LFRT_TOPBOT;
    // Rows of rectangles run top first or bottom first by yTop as asked, left to right within a
    // row.
    std::sort(arcl.begin(), arcl.end(), [fTopFirst](const RECTL& a, const RECTL& b) {
        if (a.yTop != b.yTop) return fTopFirst ? a.yTop > b.yTop : a.yTop < b.yTop;
        return a.xLeft < b.xLeft;
    });
    // ircStart counts from 1; 0 and 1 both start at the first rectangle.
    const size_t iStart = prgnrc->ircStart > 1 ? prgnrc->ircStart - 1 : 0;
    ULONG c = 0;
    // At most crc rectangles are copied; crcReturned tells how many, which may be fewer than the
    // region holds.
    for (size_t i = iStart; i < arcl.size() && c < prgnrc->crc; ++i) arclRect[c++] = arcl[i];
    prgnrc->crcReturned = c;
    return TRUE;
}
