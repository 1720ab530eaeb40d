// Pictures on the screen: a fixture decoded through the screen's display
// buffer and painted into a client window, whose pels are then compared
// with what each path must show. The DIVE path is checked against a
// conversion of the decoded planes to RGB (BT.601, studio range) and a
// bilinear scaling to the window, both made here; the bitmap path against
// the palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "display/dive_binding.h"
#include "display/paint.h"
#include "output/color_tables.h"
#include "player/frame_stats.h"
#include "shell/client_window.h"
#include "shell/settings.h"
#include "tests/gui/dive_test_support.h"
#include "tests/gui/message_box_log.h"
#include "tests/gui/picture_window.h"

// Start-up's frame sizing, which opening a dropped list of movies calls.
// Weak, so that start-up's own takes its place once this program links it.
__attribute__((weak)) void SizeFrameToClient(LONG cx, LONG cy) {
    RECTL rcl{0, 0, cx, cy};
    WinCalcFrameRect(hwndFrame, &rcl, FALSE);
    WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, rcl.xRight - rcl.xLeft, rcl.yTop - rcl.yBottom, SWP_SIZE | SWP_SHOW);
}

namespace {

// ---- The reference picture of the DIVE path -----------------------------------------

double Sample(const uint8_t* pb, int cx, int cy, int iStride, double x, double y) {
    x = std::clamp(x, 0.0, double(cx - 1));
    y = std::clamp(y, 0.0, double(cy - 1));
    const int x0 = int(x), y0 = int(y);
    const int x1 = std::min(x0 + 1, cx - 1), y1 = std::min(y0 + 1, cy - 1);
    const double fx = x - x0, fy = y - y0;
    const double top = pb[y0 * iStride + x0] * (1 - fx) + pb[y0 * iStride + x1] * fx;
    const double bottom = pb[y1 * iStride + x0] * (1 - fx) + pb[y1 * iStride + x1] * fx;
    return top * (1 - fy) + bottom * fy;
}

// The visible picture of a PictImage scaled to cx x cy and converted to
// RGB: each plane sampled bilinearly at the centre of the window pel (the
// colour differences sited between their two luminance columns and rows),
// then BT.601 studio range to full-range RGB.
std::vector<uint32_t> ScaledPictureInRgb(const PictImage* pPict, int iWidth, int iHeight, int iStride, int cx,
                                         int cy, bool fColor) {
    std::vector<uint32_t> aul(size_t(cx) * size_t(cy));
    for (int y = 0; y < cy; ++y) {
        const double yCentre = (y + 0.5) * iHeight / cy;  // in luminance rows
        for (int x = 0; x < cx; ++x) {
            const double xCentre = (x + 0.5) * iWidth / cx;
            const double yy = 1.164383 * (Sample(pPict->pbY, iWidth, iHeight, iStride, xCentre - 0.5, yCentre - 0.5) - 16);
            double cb = 0, cr = 0;
            if (fColor) {
                cb = Sample(pPict->pbCb, iWidth / 2, iHeight / 2, iStride / 2, xCentre / 2 - 0.5, yCentre / 2 - 0.5) - 128;
                cr = Sample(pPict->pbCr, iWidth / 2, iHeight / 2, iStride / 2, xCentre / 2 - 0.5, yCentre / 2 - 0.5) - 128;
            }
            const double adRgb[3] = {yy + 1.596027 * cr, yy - 0.391762 * cb - 0.812968 * cr, yy + 2.017232 * cb};
            uint32_t ul = 0;
            for (double d : adRgb) ul = ul << 8 | uint32_t(std::clamp(std::lround(d), 0L, 255L));
            aul[size_t(y) * cx + x] = ul;
        }
    }
    return aul;
}

double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    double dSum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {16, 8, 0}) {
            const double d = double((a[i] >> shift) & 0xFF) - double((b[i] >> shift) & 0xFF);
            dSum += d * d;
        }
    const double dMse = dSum / (3.0 * double(a.size()));
    return dMse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / dMse);
}

std::set<uint32_t> PaletteColours() {
    std::set<uint32_t> set;
    for (int i = 0; i < iPaletteSize; ++i) set.insert(aulPalette[i] & 0xFFFFFF);
    return set;
}

// ---- The window sizes each path is shown at -------------------------------------------

struct SizeCase {
    const char* pszName;
    // The picture area from the picture's size.
    LONG (*pfnCx)(int);
    LONG (*pfnCy)(int);
};

const SizeCase kSizes[] = {
    {"half", [](int w) { return LONG(w / 2); }, [](int h) { return LONG(h / 2); }},
    {"normal", [](int w) { return LONG(w); }, [](int h) { return LONG(h); }},
    {"double", [](int w) { return LONG(2 * w); }, [](int h) { return LONG(2 * h); }},
    {"odd", [](int w) { return LONG(w * 3 / 4 + 1) | 1; }, [](int h) { return LONG(h * 5 / 4) | 1; }},
};

class ScreenPaths : public ::testing::Test {
  protected:
    void SetUp() override {
        ForgetDiveBinding();
        fUseDive = 0;
        iOutputMode = OUTPUT_COLOR;
        fColor = 1;
        fPlaying = fFramePending = fColorPending = iErrorFlash = 0;
    }
    void TearDown() override {
        CloseDiveInstance();
        ForgetDiveBinding();
        fUseDive = 0;
        iOutputMode = OUTPUT_COLOR;
        SetUpColorTables();
    }
    // Binds the real module and chooses the DIVE path.
    void UseRealDive() {
        ASSERT_EQ(BindDiveFrom(ProgramDirectory()), 0);
        OpenDiveInstance();
        ASSERT_TRUE(fDiveAvailable);
        fUseDive = 1;
    }
};

TEST_F(ScreenPaths, DivePathShowsTheDecodedPictureInTrueColourScaledToTheWindow) {
    MessageBoxLog log;
    UseRealDive();
    for (const char* pszFixture : {"ibbp-176x144.m1v", "odd-162x98.m1v"}) {
        for (const SizeCase& size : kSizes) {
            SCOPED_TRACE(std::string(pszFixture) + " at " + size.pszName + " size");
            PictureWindow window(160, 120);
            OpenedMovie movie(pszFixture);
            window.Resize(size.pfnCx(movie.Width()), size.pfnCy(movie.Height()));
            // Showing and sizing the window told the blitter its visible region.
            ASSERT_TRUE(fBlitterReady);
            // The third picture in display order: a B picture of the IBBP
            // fixtures.
            for (int i = 0; i < 3; ++i) ASSERT_TRUE(movie.NextPicture());
            window.ShowFrame();

            const PictImage* pPict = pMovieStream->ppictCurrent;
            const std::vector<uint32_t> expected = ScaledPictureInRgb(
                pPict, movie.Width(), movie.Height(), 16 * pMovieStream->iMbWidth, cxPicture, cyPicture, true);
            const std::vector<uint32_t> grabbed = window.Grab();
            EXPECT_GT(Psnr(grabbed, expected), 30.0) << cxPicture << "x" << cyPicture;
        }
    }
    EXPECT_TRUE(log.boxes.empty());
}

TEST_F(ScreenPaths, BitmapPathShowsOnlyPaletteColoursStretchedWithoutShearing) {
    MessageBoxLog log;
    for (const char* pszFixture : {"ibbp-176x144.m1v", "odd-162x98.m1v"}) {
        for (const SizeCase& size : kSizes) {
            SCOPED_TRACE(std::string(pszFixture) + " at " + size.pszName + " size");
            PictureWindow window(160, 120);
            OpenedMovie movie(pszFixture);
            window.Resize(size.pfnCx(movie.Width()), size.pfnCy(movie.Height()));
            for (int i = 0; i < 3; ++i) ASSERT_TRUE(movie.NextPicture());
            window.ShowFrame();

            const std::vector<uint32_t> grabbed = window.Grab();
            const std::set<uint32_t> palette = PaletteColours();
            size_t cForeign = 0;
            for (uint32_t ul : grabbed) cForeign += palette.count(ul) == 0;
            EXPECT_EQ(cForeign, 0u);

            // Each pel is the palette colour of the picture pel the stretch
            // takes for it: nearest neighbour, the picture's top row at the top.
            const int w = movie.Width(), h = movie.Height();
            const uint8_t* pbOutput = pMovieStream->ppictCurrent->pbOutput;
            const int iStride = 16 * pMovieStream->iMbWidth;
            size_t cWrong = 0;
            for (LONG y = 0; y < cyPicture; ++y) {
                // Rows counted from the bottom, as the transfer counts them.
                const LONG yFromBottom = cyPicture - 1 - y;
                const int iRowFromBottom = int((2 * yFromBottom + 1) * h / (2 * cyPicture));
                const int iRow = h - 1 - iRowFromBottom;
                for (LONG x = 0; x < cxPicture; ++x) {
                    const int iCol = int((2 * x + 1) * w / (2 * cxPicture));
                    const uint32_t ulWanted = aulPalette[pbOutput[iRow * iStride + iCol]] & 0xFFFFFF;
                    cWrong += grabbed[size_t(y) * cxPicture + x] != ulWanted;
                }
            }
            EXPECT_EQ(cWrong, 0u);
        }
    }
    EXPECT_TRUE(log.boxes.empty());
}

TEST_F(ScreenPaths, AStoppedPictureIsShownAtOnceAtEveryNewSizeOnBothPaths) {
    MessageBoxLog log;
    UseRealDive();
    for (bool fDive : {true, false}) {
        fUseDive = fDive ? 1 : 0;
        PictureWindow window(176, 144);
        OpenedMovie movie("ibbp-176x144.m1v");
        SetUpBlitter(hwndClient, FALSE);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(movie.NextPicture());
        window.ShowFrame();
        const PictImage* pPict = pMovieStream->ppictCurrent;
        // Stopped: no picture is announced after the size changes, yet each
        // shows the same picture over the whole new area.
        for (const SizeCase& size : kSizes) {
            SCOPED_TRACE(std::string(fDive ? "DIVE" : "bitmap") + " at " + size.pszName + " size");
            window.Resize(size.pfnCx(movie.Width()), size.pfnCy(movie.Height()));
            const std::vector<uint32_t> grabbed = window.Grab();
            if (fDive) {
                const std::vector<uint32_t> expected = ScaledPictureInRgb(
                    pPict, movie.Width(), movie.Height(), 16 * pMovieStream->iMbWidth, cxPicture, cyPicture, true);
                EXPECT_GT(Psnr(grabbed, expected), 30.0) << cxPicture << "x" << cyPicture;
            } else {
                const std::set<uint32_t> palette = PaletteColours();
                size_t cForeign = 0;
                for (uint32_t ul : grabbed) cForeign += palette.count(ul) == 0;
                EXPECT_EQ(cForeign, 0u) << cxPicture << "x" << cyPicture;
            }
        }
    }
    EXPECT_TRUE(log.boxes.empty());
}

TEST_F(ScreenPaths, GrayPathsShowGrayShades) {
    MessageBoxLog log;
    for (bool fDive : {false, true}) {
        SCOPED_TRACE(fDive ? "DIVE" : "bitmap");
        if (fDive) UseRealDive();
        iOutputMode = OUTPUT_GRAY;
        PictureWindow window(176 + 31, 144 - 21);
        OpenedMovie movie("ibbp-176x144.m1v");
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(movie.NextPicture());
        window.ShowFrame();
        std::set<uint32_t> shades;
        size_t cColoured = 0;
        for (uint32_t ul : window.Grab()) {
            const uint32_t r = ul >> 16 & 0xFF, g = ul >> 8 & 0xFF, b = ul & 0xFF;
            cColoured += !(r == g && g == b);
            shades.insert(ul);
        }
        EXPECT_EQ(cColoured, 0u);
        EXPECT_GT(shades.size(), 32u);  // the test picture's many gray levels
    }
    EXPECT_TRUE(log.boxes.empty());
}

}  // namespace
