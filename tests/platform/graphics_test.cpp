// Memory bitmaps, the stretching block transfer, colours and regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/platform_internal.h"

namespace {

// An 8-bit bitmap information record with room for 256 colours.
struct BitmapInfo {
    // alignas(4) lets Get view the byte buffer as a BITMAPINFO2 without reading its ULONG fields
    // from an unaligned address.
    alignas(4) uint8_t ab[64 + 4 * 256] = {};
    BITMAPINFO2* Get() { return reinterpret_cast<BITMAPINFO2*>(ab); }
    // With cColors 0 no table entries are written, so the record only states a size, as Pel uses
    // it; the first test even passes a zero size and lets the query fill it in.
    BitmapInfo(LONG cx, LONG cy, ULONG cColors) {
        BITMAPINFO2* p = Get();
        p->cbFix = 64;
        p->cx = ULONG(cx);
        p->cy = ULONG(cy);
        p->cPlanes = 1;
        p->cBitCount = 8;
        p->cclrUsed = cColors;
        // Colour i is (red i, green 255 - i, blue 2i).
        for (ULONG i = 0; i < cColors; ++i) {
            // The bytes wrap: index 7 gives (7, 248, 14), as the first test checks, and index 200
            // gives blue 144 (400 mod 256).
            p->argbColor[i].bRed = uint8_t(i);
            p->argbColor[i].bGreen = uint8_t(255 - i);
            p->argbColor[i].bBlue = uint8_t(2 * i);
        }
    }
};
// Packs the table colour of index i as 0xRRGGBB, with the same wrap of blue: index 7 gives
// 0x07F80E.
uint32_t ColorOfIndex(uint8_t i) { return uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint8_t(2 * i); }

// Rows are padded to whole four-byte words: cx 5 gives (40 + 31) / 32 = 2 words, 8 bytes; cx 4
// gives exactly 4.
ULONG RowBytes(LONG cx) { return ULONG(((cx * 8 + 31) / 32) * 4); }

// A memory context, space and selected bitmap whose pel (x, y) (y from the
// bottom) is 16y + x.
struct MemoryBitmap {
    HDC hdc = nullptr;
    HPS hps = nullptr;
    HBITMAP hbm = nullptr;
    LONG cx, cy;
    // The context comes first, then the space associated with it, then the bitmap is created and
    // selected into that space; the destructor undoes these steps in reverse. With fFill false the
    // bits are never set, which suits targets that a transfer overwrites in full.
    MemoryBitmap(LONG cxIn, LONG cyIn, bool fFill = true) : cx(cxIn), cy(cyIn) {
        hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, nullptr);
        SIZEL sizl{0, 0};
        hps = GpiCreatePS(0, hdc, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        BitmapInfo info(cx, cy, 256);
        BITMAPINFOHEADER2 bmih{};
        // Only the 64 fixed bytes are copied into a zeroed header; the colour table reaches the
        // bitmap through the info record.
        std::memcpy(&bmih, info.ab, 64);
        hbm = GpiCreateBitmap(hps, &bmih, 0, nullptr, info.Get());
        EXPECT_NE(GpiSetBitmap(hps, hbm), HBM_ERROR);
        if (fFill) {
            std::vector<uint8_t> ab(RowBytes(cx) * size_t(cy));
            // Row 0 is the bottom row and starts at offset 0; the padding bytes stay 0. Values 16y
            // + x stay distinct because every bitmap below is under 16 pels wide.
            for (LONG y = 0; y < cy; ++y)
                for (LONG x = 0; x < cx; ++x) ab[size_t(y) * RowBytes(cx) + x] = uint8_t(16 * y + x);
            // The call returns the number of rows it set, which must be all cy of them.
            EXPECT_EQ(GpiSetBitmapBits(hps, 0, cy, ab.data(), info.Get()), cy);
        }
    }
    ~MemoryBitmap() {
        // The bitmap is deselected first, because a selected bitmap is refused by GpiDeleteBitmap
        // (see BadHeadersAndHandlesAreRefused).
        GpiSetBitmap(hps, nullptr);
        GpiDeleteBitmap(hbm);
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
    }
    // Pel reads back every row on each call and picks one byte, so it sees any drawing done since
    // the last call; x and y are not range-checked.
    uint8_t Pel(LONG x, LONG y) {
        std::vector<uint8_t> ab(RowBytes(cx) * size_t(cy));
        BitmapInfo info(cx, cy, 0);
        EXPECT_EQ(GpiQueryBitmapBits(hps, 0, cy, ab.data(), info.Get()), cy);
        return ab[size_t(y) * RowBytes(cx) + x];
    }
};

TEST(MemoryBitmaps, BitsAndColourTableComeBackAsSet) {
    MemoryBitmap source(5, 3);  // rows of 8 bytes: 3 padding bytes a row
    std::vector<uint8_t> ab(8 * 3, 0xEE);
    // A blank record: the query must supply the size, the colour count and the table.
    BitmapInfo info(0, 0, 0);
    info.Get()->cbFix = 64;
    ASSERT_EQ(GpiQueryBitmapBits(source.hps, 0, 3, ab.data(), info.Get()), 3);
    EXPECT_EQ(info.Get()->cx, 5u);
    EXPECT_EQ(info.Get()->cy, 3u);
    // 256 because MemoryBitmap created the bitmap with a full table.
    EXPECT_EQ(info.Get()->cclrUsed, 256u);
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 5; ++x) EXPECT_EQ(ab[size_t(y) * 8 + x], 16 * y + x);
    EXPECT_EQ(info.Get()->argbColor[7].bRed, 7);
    EXPECT_EQ(info.Get()->argbColor[7].bGreen, 248);
    EXPECT_EQ(info.Get()->argbColor[7].bBlue, 14);
}

TEST(MemoryBitmaps, RowsBeyondTheBitmapAreNotWritten) {
    MemoryBitmap bitmap(4, 2);
    BitmapInfo info(4, 2, 256);
    std::vector<uint8_t> ab(4 * 5, 0x77);
    // Starting at row 1 and asking for 5 rows, only row 1 exists, so the call reports 1 row and
    // reads only the first row of the buffer.
    EXPECT_EQ(GpiSetBitmapBits(bitmap.hps, 1, 5, ab.data(), info.Get()), 1);
    // Row 0 keeps its fill value 16 * 0 + 0; row 1 had 16 before the call.
    EXPECT_EQ(bitmap.Pel(0, 0), 0);
    EXPECT_EQ(bitmap.Pel(0, 1), 0x77);
}

TEST(MemoryBitmaps, BadHeadersAndHandlesAreRefused) {
    BitmapInfo info(4, 4, 16);
    BITMAPINFOHEADER2 bmih{};
    std::memcpy(&bmih, info.ab, 64);
    // Each case breaks exactly one field of an otherwise valid 4x4, 16-colour header.
    struct Case {
        const char* pszWhat;
        void (*pfnBreak)(BITMAPINFOHEADER2*);
    } aCases[] = {
        {"no width", [](BITMAPINFOHEADER2* p) { p->cx = 0; }},
        {"16 bits", [](BITMAPINFOHEADER2* p) { p->cBitCount = 16; }},
        {"two planes", [](BITMAPINFOHEADER2* p) { p->cPlanes = 2; }},
        {"huge", [](BITMAPINFOHEADER2* p) { p->cy = 1u << 30; }},
        {"short header", [](BITMAPINFOHEADER2* p) { p->cbFix = 8; }},
    };
    for (const Case& c : aCases) {
        // A fresh copy per case, so earlier breakage never carries over.
        BITMAPINFOHEADER2 broken = bmih;
        c.pfnBreak(&broken);
        EXPECT_EQ(GpiCreateBitmap(nullptr, &broken, 0, nullptr, info.Get()), nullptr) << c.pszWhat;
    }
    // A null space is reported with GPI_ALTERROR rather than a row count.
    EXPECT_EQ(GpiSetBitmapBits(nullptr, 0, 1, info.ab, info.Get()), GPI_ALTERROR);
    MemoryBitmap a(2, 2);
    HDC hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, nullptr);
    HPS hps = GpiCreatePS(0, hdc, nullptr, PU_PELS);
    // One bitmap in one space at a time; a selected bitmap is not deleted.
    EXPECT_EQ(GpiSetBitmap(hps, a.hbm), HBM_ERROR);
    // a.hbm is still selected in a.hps, so deletion fails and a's destructor can still release it
    // normally.
    EXPECT_FALSE(GpiDeleteBitmap(a.hbm));
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
}

// Nearest neighbour: target pel t of n takes source pel (2t + 1) m / 2n, so
// shrinking 8 to 4 keeps pels 1, 3, 5, 7 and enlarging 3 to 7 repeats them
// as 0 0 1 1 1 2 2.
struct StretchCase {
    // For each target column and row, aiColumns and aiRows give the source column and row expected
    // there.
    LONG cxSource, cySource, cxTarget, cyTarget;
    std::vector<LONG> aiColumns, aiRows;
};

TEST(StretchingBlockTransfer, DropsAndRepeatsRowsAndColumnsByNearestNeighbour) {
    // Traced rows: 6 to 3 gives 6/6 = 1, 18/6 = 3, 30/6 = 5; the last case maps columns 6 to 2 as
    // 6/4 = 1, 18/4 = 4, and its one row as 6/2 = 3.
    const StretchCase aCases[] = {
        {8, 6, 4, 3, {1, 3, 5, 7}, {1, 3, 5}},
        {8, 6, 8, 6, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5}},
        {3, 2, 7, 5, {0, 0, 1, 1, 1, 2, 2}, {0, 0, 1, 1, 1}},
        {5, 4, 3, 4, {0, 2, 4}, {0, 1, 2, 3}},
        {6, 6, 2, 1, {1, 4}, {3}},
    };
    for (const StretchCase& c : aCases) {
        MemoryBitmap source(c.cxSource, c.cySource);
        MemoryBitmap target(c.cxTarget, c.cyTarget, false);
        // Points 0 and 1 bound the target and points 2 and 3 the source; each upper corner equals
        // the size, one past the last pel.
        const POINTL aptl[4] = {{0, 0}, {c.cxTarget, c.cyTarget}, {0, 0}, {c.cxSource, c.cySource}};
        ASSERT_EQ(GpiBitBlt(target.hps, source.hps, 4, aptl, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
        for (LONG y = 0; y < c.cyTarget; ++y)
            for (LONG x = 0; x < c.cxTarget; ++x)
                EXPECT_EQ(target.Pel(x, y), 16 * c.aiRows[size_t(y)] + c.aiColumns[size_t(x)])
                    << c.cxSource << "x" << c.cySource << " to " << c.cxTarget << "x" << c.cyTarget << " at " << x
                    << "," << y;
    }
}

TEST(StretchingBlockTransfer, WindowTargetGetsTheColoursOfTheTableBottomRowLast) {
    MemoryBitmap source(4, 2);
    DrawSurface surface;
    // The background is overwritten entirely, since the 2x2 target covers the whole surface.
    surface.Resize(2, 2, 0x123456);
    HPS hps = CreateSurfacePS(&surface);
    const POINTL aptl[4] = {{0, 0}, {2, 2}, {0, 0}, {4, 2}};
    ASSERT_EQ(GpiBitBlt(hps, source.hps, 4, aptl, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    // Surface rows run top first; the bitmap's run bottom first.
    EXPECT_EQ(surface.aulPels[0], ColorOfIndex(16 * 1 + 1));
    EXPECT_EQ(surface.aulPels[1], ColorOfIndex(16 * 1 + 3));
    EXPECT_EQ(surface.aulPels[2], ColorOfIndex(1));
    EXPECT_EQ(surface.aulPels[3], ColorOfIndex(3));
    GpiDestroyPS(hps);
}

// Into a window, every drawn pel takes the colour of the source pel under
// its centre: at twice the size (pairs of pels and of rows written at once)
// also from an odd first column or row, an odd width or height and a clip,
// and at sizes that are not twice.
TEST(StretchingBlockTransfer, WindowTargetTakesTheNearestSourcePelAtEveryEnlargement) {
    struct Case {
        LONG cxSource, cySource;
        POINTL ptlTarget;   // lower-left corner of the target in the window
        LONG cxTarget, cyTarget;
        RECTL rclClip;      // the paint's clip in the window
    } aCases[] = {
        {4, 3, {0, 0}, 8, 6, {0, 0, 8, 6}},
        {5, 3, {0, 0}, 10, 6, {1, 1, 9, 6}},   // odd first column and row, odd row count
        {4, 2, {0, 0}, 8, 4, {0, 0, 7, 4}},    // odd width
        {5, 3, {0, 0}, 10, 6, {0, 1, 9, 6}},   // odd first row: it stands alone, the rest go in pairs
        {6, 4, {-2, -1}, 12, 8, {0, 0, 9, 7}},  // target reaching past the window's corner
        {6, 4, {-3, -1}, 12, 8, {0, 0, 9, 7}},
        {4, 3, {1, 0}, 7, 6, {0, 0, 9, 7}},    // less than twice as wide
        {3, 3, {0, 0}, 9, 7, {0, 0, 9, 7}},    // three times as wide
        {7, 5, {0, 0}, 9, 7, {0, 0, 9, 7}},
    };
    constexpr LONG cxWindow = 9, cyWindow = 7;
    constexpr uint32_t ulBackground = 0x5A5A5A;
    for (const Case& c : aCases) {
        MemoryBitmap source(c.cxSource, c.cySource);
        DrawSurface surface;
        surface.Resize(cxWindow, cyWindow, ulBackground);
        HPS hps = CreateSurfacePS(&surface);
        // Only pels inside this clip may change; everything else must keep the background.
        SetPSClip(hps, &c.rclClip);
        const POINTL aptl[4] = {c.ptlTarget,
                                {c.ptlTarget.x + c.cxTarget, c.ptlTarget.y + c.cyTarget},
                                {0, 0},
                                {c.cxSource, c.cySource}};
        ASSERT_EQ(GpiBitBlt(hps, source.hps, 4, aptl, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
        for (LONG y = 0; y < cyWindow; ++y)
            for (LONG x = 0; x < cxWindow; ++x) {
                // Window position relative to the target's lower-left corner, which can be
                // negative when the target starts off the window.
                const LONG xt = x - c.ptlTarget.x, yt = y - c.ptlTarget.y;
                const bool fDrawn = x >= c.rclClip.xLeft && x < c.rclClip.xRight && y >= c.rclClip.yBottom &&
                                    y < c.rclClip.yTop && xt >= 0 && xt < c.cxTarget && yt >= 0 && yt < c.cyTarget;
                // The same nearest-neighbour rule as StretchCase: in the 4-to-7 case with the
                // target at x 1, window x 3 gives xt 2 and (5 * 4) / 14 = 1.
                const LONG xs = (2 * xt + 1) * c.cxSource / (2 * c.cxTarget);
                const LONG ys = (2 * yt + 1) * c.cySource / (2 * c.cyTarget);
                const uint32_t ulExpected = fDrawn ? ColorOfIndex(uint8_t(16 * ys + xs)) : ulBackground;
                // The surface stores the top row first, so window row y sits at row cyWindow - 1 -
                // y of the array.
                EXPECT_EQ(surface.aulPels[size_t(cyWindow - 1 - y) * cxWindow + size_t(x)], ulExpected)
                    << c.cxSource << "x" << c.cySource << " to " << c.cxTarget << "x" << c.cyTarget << " at " << x
                    << "," << y;
            }
        GpiDestroyPS(hps);
    }
}

TEST(StretchingBlockTransfer, DrawsOnlyInsideThePaintClipAndTheTarget) {
    // Each of the 2x2 source pels covers a 6x6 block of the 12x12 target, and none of the four
    // source colours equals the background, so a changed pel is always detectable.
    MemoryBitmap source(2, 2);
    DrawSurface surface;
    surface.Resize(4, 4, 0xABCDEF);
    HPS hps = CreateSurfacePS(&surface);
    const RECTL rclClip{1, 1, 3, 3};
    SetPSClip(hps, &rclClip);
    // A target reaching past the surface on every side.
    const POINTL aptl[4] = {{-4, -4}, {8, 8}, {0, 0}, {2, 2}};
    ASSERT_EQ(GpiBitBlt(hps, source.hps, 4, aptl, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 4; ++x) {
            const bool fInside = x >= 1 && x < 3 && y >= 1 && y < 3;
            // Array row 3 - y flips the bottom-up y into the surface's top-first order.
            const uint32_t ul = surface.aulPels[size_t(3 - y) * 4 + x];
            if (fInside)
                EXPECT_NE(ul, 0xABCDEFu) << x << "," << y;
            else
                EXPECT_EQ(ul, 0xABCDEFu) << x << "," << y;
        }
    GpiDestroyPS(hps);
}

TEST(StretchingBlockTransfer, SourceOutsideTheBitmapAndBadArgumentsAreSafe) {
    MemoryBitmap source(2, 2);
    MemoryBitmap target(4, 4, false);
    // The source rectangle overhangs the bitmap on every side; only the return code is checked,
    // not the pels.
    const POINTL aptlOutside[4] = {{0, 0}, {4, 4}, {-100, -100}, {100, 100}};
    EXPECT_EQ(GpiBitBlt(target.hps, source.hps, 4, aptlOutside, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    // A target of zero width is an error, not a no-op.
    const POINTL aptlEmpty[4] = {{0, 0}, {0, 4}, {0, 0}, {2, 2}};
    EXPECT_EQ(GpiBitBlt(target.hps, source.hps, 4, aptlEmpty, ROP_SRCCOPY, BBO_IGNORE), GPI_ERROR);
    const POINTL aptl[4] = {{0, 0}, {4, 4}, {0, 0}, {2, 2}};
    // 0x66 as the raster code is refused.
    EXPECT_EQ(GpiBitBlt(target.hps, source.hps, 4, aptl, 0x66, BBO_IGNORE), GPI_ERROR);
    EXPECT_EQ(GpiBitBlt(target.hps, nullptr, 4, aptl, ROP_SRCCOPY, BBO_IGNORE), GPI_ERROR);
    // The failed call leaves a non-zero error code for WinGetLastError.
    EXPECT_NE(WinGetLastError(0), 0u);
}

TEST(Colours, EraseResetsToRgbAndFillsWithTheColourGiven) {
    DrawSurface surface;
    surface.Resize(3, 2, 0);
    HPS hps = CreateSurfacePS(&surface);
    // Index mode first: 2 is red; after the reset 2 is the RGB value 2.
    EXPECT_EQ(GpiQueryRGBColor(hps, 2), 0xFF0000u);
    // A reset with LCOLF_RGB and no entries switches the space to RGB mode, where an index is
    // taken as the colour value itself.
    ASSERT_TRUE(GpiCreateLogColorTable(hps, LCOL_RESET, LCOLF_RGB, 0, 0, nullptr));
    EXPECT_EQ(GpiQueryRGBColor(hps, 2), 2u);
    // CLR_WHITE still resolves to white after the reset.
    EXPECT_EQ(GpiQueryRGBColor(hps, CLR_WHITE), 0xFFFFFFu);
    const RECTL rcl{1, 0, 3, 1};  // the bottom row, less its first pel
    ASSERT_TRUE(WinFillRect(hps, &rcl, 0xCCCCCC));
    // The array holds the top row (elements 0 to 2) first, so the bottom row minus x 0 is elements
    // 4 and 5; x 3 is the exclusive right edge.
    EXPECT_EQ(surface.aulPels, (std::vector<uint32_t>{0, 0, 0, 0, 0xCCCCCC, 0xCCCCCC}));
    GpiDestroyPS(hps);
}

// arcl has room for 50 rectangles, so cMax must stay at or below 50; the result holds only the
// crcReturned entries the query filled.
std::vector<RECTL> QueryRects(HRGN hrgn, ULONG ulDirection, const RECTL* prclBound = nullptr, ULONG iStart = 0,
                              ULONG cMax = 50) {
    RECTL arcl[50];
    RGNRECT ctl{iStart, cMax, 0, ulDirection};
    EXPECT_TRUE(GpiQueryRegionRects(nullptr, hrgn, prclBound, &ctl, arcl));
    return std::vector<RECTL>(arcl, arcl + ctl.crcReturned);
}

// Sums width times height in long; for the disjoint rectangles a region returns, this is the area
// covered.
long Area(const std::vector<RECTL>& arcl) {
    long l = 0;
    for (const RECTL& r : arcl) l += long(r.xRight - r.xLeft) * (r.yTop - r.yBottom);
    return l;
}

TEST(Regions, OverlappingRectanglesBecomeTheirDisjointUnion) {
    // Two 10x10 squares that share a 5x5 corner, plus a small square already inside the first,
    // which adds no area.
    const RECTL arcl[] = {{0, 0, 10, 10}, {5, 5, 15, 15}, {2, 2, 4, 4}};
    HRGN hrgn = GpiCreateRegion(nullptr, 3, arcl);
    const std::vector<RECTL> a = QueryRects(hrgn, RECTDIR_LFRT_TOPBOT);
    EXPECT_EQ(Area(a), 100 + 100 - 25);
    // Every pair is checked: rectangles overlap only if both their x and y ranges intersect with
    // positive length.
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = i + 1; j < a.size(); ++j) {
            const bool fOverlap = std::max(a[i].xLeft, a[j].xLeft) < std::min(a[i].xRight, a[j].xRight) &&
                                  std::max(a[i].yBottom, a[j].yBottom) < std::min(a[i].yTop, a[j].yTop);
            EXPECT_FALSE(fOverlap) << i << " " << j;
        }
    // RGN_COMPLEX since the union needs more than one rectangle.
    EXPECT_EQ(GpiQueryRegionKind(hrgn), RGN_COMPLEX);
    GpiDestroyRegion(nullptr, hrgn);
}

TEST(Regions, RectanglesComeTopBandFirstLeftToRightAndPageByStart) {
    // Two bands, y 10 to 12 and y 0 to 2; the top band must come first, and within each band
    // smaller x comes first.
    const RECTL arcl[] = {{0, 0, 2, 2}, {5, 10, 6, 12}, {0, 10, 2, 12}, {3, 0, 4, 2}};
    HRGN hrgn = GpiCreateRegion(nullptr, 4, arcl);
    const std::vector<RECTL> a = QueryRects(hrgn, RECTDIR_LFRT_TOPBOT);
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].xLeft, 0);
    EXPECT_EQ(a[0].yTop, 12);
    EXPECT_EQ(a[1].xLeft, 5);
    EXPECT_EQ(a[2].xLeft, 0);
    EXPECT_EQ(a[2].yTop, 2);
    EXPECT_EQ(a[3].xLeft, 3);
    // Start 3 and room for one: the third rectangle alone.
    const std::vector<RECTL> aPage = QueryRects(hrgn, RECTDIR_LFRT_TOPBOT, nullptr, 3, 1);
    ASSERT_EQ(aPage.size(), 1u);
    // The start counts from 1, so start 3 gives a[2], the bottom band's left rectangle.
    EXPECT_EQ(aPage[0].xLeft, 0);
    EXPECT_EQ(aPage[0].yTop, 2);
    // A bounding rectangle clips.
    const RECTL rclBound{1, 0, 6, 11};
    // Clipped to x 1 to 6 and y 0 to 11: the top band keeps y 10 to 11 (1x1 each), the bottom band
    // keeps 1x2 each, 6 in total.
    EXPECT_EQ(Area(QueryRects(hrgn, RECTDIR_LFRT_TOPBOT, &rclBound)), 1 * 1 + 1 * 2 + 1 * 2 + 1 * 1);
    GpiDestroyRegion(nullptr, hrgn);
}

TEST(Regions, EmptyRegionHasNoRectanglesAndStaleHandlesFail) {
    // Zero rectangles with a null array make a valid empty region.
    HRGN hrgn = GpiCreateRegion(nullptr, 0, nullptr);
    EXPECT_TRUE(QueryRects(hrgn, RECTDIR_LFRT_TOPBOT).empty());
    EXPECT_EQ(GpiQueryRegionKind(hrgn), RGN_NULL);
    EXPECT_TRUE(GpiDestroyRegion(nullptr, hrgn));
    RGNRECT ctl{0, 0, 0, RECTDIR_LFRT_TOPBOT};
    // The handle was destroyed just above, so the query must now fail.
    EXPECT_FALSE(GpiQueryRegionRects(nullptr, hrgn, nullptr, &ctl, nullptr));
}

}  // namespace
