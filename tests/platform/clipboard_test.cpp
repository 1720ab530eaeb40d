// True-colour bitmaps and the clipboard: a bitmap put on the clipboard is
// the picture another program pastes, and belongs to the clipboard.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <vector>

#include "platform/clipboard.h"
#include "platform/platform_internal.h"

namespace {

// A 24-bit bitmap of cx x cy pels whose pel (x, y) (y from the top) is
// red x * 20, green y * 30, blue 200 - x, from rows padded to 4 bytes,
// blue, green and red bytes, the bottom row first.
HBITMAP TrueColourBitmap(LONG cx, LONG cy) {
    const size_t cbRow = size_t(((cx * 24 + 31) / 32) * 4);
    std::vector<BYTE> abRows(cbRow * size_t(cy), 0xEE);
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x) {
            BYTE* pb = &abRows[size_t(cy - 1 - y) * cbRow + size_t(x) * 3];
            pb[0] = BYTE(200 - x);
            pb[1] = BYTE(y * 30);
            pb[2] = BYTE(x * 20);
        }
    BITMAPINFO2 bmi{};
    bmi.cbFix = 64;
    bmi.cx = ULONG(cx);
    bmi.cy = ULONG(cy);
    bmi.cPlanes = 1;
    bmi.cBitCount = 24;
    return GpiCreateBitmap(nullptr, &bmi, CBM_INIT, abRows.data(), &bmi);
}

uint32_t ExpectedPel(LONG x, LONG y) { return uint32_t(x * 20) << 16 | uint32_t(y * 30) << 8 | uint32_t(200 - x); }

TEST(TrueColourBitmaps, KeepTheirPelsAndStayOutOfEightBitTransfers) {
    const LONG cx = 5, cy = 3;  // rows of 15 bytes padded to 16
    const HBITMAP hbm = TrueColourBitmap(cx, cy);
    ASSERT_NE(hbm, nullptr);
    LONG cxRead = 0, cyRead = 0;
    std::vector<uint32_t> aul;
    ASSERT_TRUE(QueryBitmapPels(hbm, &cxRead, &cyRead, &aul));
    ASSERT_EQ(cxRead, cx);
    ASSERT_EQ(cyRead, cy);
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x) EXPECT_EQ(aul[size_t(y * cx + x)], ExpectedPel(x, y)) << x << "," << y;
    BITMAPINFOHEADER2 bmih{};
    bmih.cbFix = 64;
    ASSERT_TRUE(GpiQueryBitmapInfoHeader(hbm, &bmih));
    EXPECT_EQ(bmih.cBitCount, 24);

    // Selected into a space it is neither read nor written as indices.
    HDC hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, nullptr);
    HPS hps = GpiCreatePS(0, hdc, nullptr, PU_PELS);
    ASSERT_NE(GpiSetBitmap(hps, hbm), HBM_ERROR);
    alignas(4) uint8_t abInfo[64 + 1024] = {};
    auto* pbmi = reinterpret_cast<BITMAPINFO2*>(abInfo);
    pbmi->cbFix = 64;
    pbmi->cx = ULONG(cx);
    pbmi->cPlanes = 1;
    pbmi->cBitCount = 8;
    std::vector<BYTE> abRows(64, 0);
    EXPECT_EQ(GpiQueryBitmapBits(hps, 0, cy, abRows.data(), pbmi), GPI_ALTERROR);
    EXPECT_EQ(GpiSetBitmapBits(hps, 0, cy, abRows.data(), pbmi), GPI_ALTERROR);
    const POINTL aptl[4] = {{0, 0}, {2, 2}, {0, 0}, {2, 2}};
    EXPECT_EQ(GpiBitBlt(hps, hps, 4, aptl, ROP_SRCCOPY, BBO_IGNORE), GPI_ERROR);
    GpiSetBitmap(hps, nullptr);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    EXPECT_TRUE(GpiDeleteBitmap(hbm));
}

TEST(Clipboard, TakesABitmapThatOtherProgramsPasteAsTheSamePicture) {
    const HBITMAP hbm = TrueColourBitmap(7, 4);
    ASSERT_NE(hbm, nullptr);
    ASSERT_TRUE(WinOpenClipbrd(0));
    EXPECT_FALSE(WinOpenClipbrd(0));  // open already
    EXPECT_TRUE(WinSetClipbrdData(0, reinterpret_cast<uintptr_t>(hbm), CF_BITMAP, CFI_HANDLE));
    EXPECT_TRUE(WinCloseClipbrd(0));
    const QImage image = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.width(), 7);
    ASSERT_EQ(image.height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(image.pixel(x, y) & 0xFFFFFF, ExpectedPel(x, y)) << x << "," << y;
    // The bitmap is the clipboard's now: it is no longer the program's.
    EXPECT_FALSE(GpiDeleteBitmap(hbm));
}

TEST(Clipboard, RefusedDataStaysTheCallers) {
    const HBITMAP hbm = TrueColourBitmap(2, 2);
    ASSERT_NE(hbm, nullptr);
    const uintptr_t ulData = reinterpret_cast<uintptr_t>(hbm);
    // Not open; then open but another format, data passed otherwise, or
    // no bitmap at all.
    EXPECT_FALSE(WinSetClipbrdData(0, ulData, CF_BITMAP, CFI_HANDLE));
    EXPECT_FALSE(WinCloseClipbrd(0));
    ASSERT_TRUE(WinOpenClipbrd(0));
    EXPECT_FALSE(WinSetClipbrdData(0, ulData, CF_BITMAP + 1, CFI_HANDLE));
    EXPECT_FALSE(WinSetClipbrdData(0, ulData, CF_BITMAP, 0));
    EXPECT_FALSE(WinSetClipbrdData(0, 12345, CF_BITMAP, CFI_HANDLE));
    EXPECT_TRUE(WinCloseClipbrd(0));
    EXPECT_TRUE(GpiDeleteBitmap(hbm));
}

}  // namespace
