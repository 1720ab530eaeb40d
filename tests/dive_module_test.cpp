// The DIVE module (DIVE.so beside the test binary), loaded the way the
// program loads it and driven through its entry points, drawing on a
// recording screen.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dive.h"

namespace {

struct Module {
    void* h = nullptr;
    PFN_DiveQueryCaps QueryCaps;
    PFN_DiveOpen Open;
    PFN_DiveClose Close;
    PFN_DiveSetupBlitter SetupBlitter;
    PFN_DiveBlitImage BlitImage;
    PFN_DiveSetDestinationPalette SetDestinationPalette;
    PFN_DiveAllocImageBuffer AllocImageBuffer;
    PFN_DiveFreeImageBuffer FreeImageBuffer;
    PFN_DiveBeginImageBufferAccess BeginAccess;
    PFN_DiveEndImageBufferAccess EndAccess;
    PFN_DiveAttachScreen AttachScreen;
};

std::string ModulePath() {
    char sz[4096];
    const ssize_t n = readlink("/proc/self/exe", sz, sizeof(sz) - 1);
    std::string exe(sz, size_t(std::max<ssize_t>(n, 0)));
    return exe.substr(0, exe.rfind('/') + 1) + "DIVE.so";
}

// An RGB picture as drawn, rows top first, 3 bytes a pixel, no padding.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int row) const { return &rgb[(size_t(row) * w + x) * 3]; }
};

// The screen the module draws on: it keeps the last picture and paints it,
// inside the given rectangles only, on a canvas of its own size whose
// origin is the lower-left corner.
struct RecordingScreen {
    static constexpr int kWidth = 800, kHeight = 600;
    int cDraws = 0;
    int32_t x = 0, y = 0;
    Picture picture;
    std::vector<RECTL> rects;
    std::vector<uint8_t> canvas = std::vector<uint8_t>(size_t(kWidth) * kHeight * 3, kUntouched);
    static constexpr uint8_t kUntouched = 0xA5;

    static void Draw(void* pContext, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pbRgb,
                     int32_t iStride, const RECTL* prcl, uint32_t c) {
        auto* self = static_cast<RecordingScreen*>(pContext);
        ++self->cDraws;
        self->x = x;
        self->y = y;
        self->picture.w = w;
        self->picture.h = h;
        self->picture.rgb.resize(size_t(w) * h * 3);
        for (int row = 0; row < h; ++row)
            std::memcpy(&self->picture.rgb[size_t(row) * w * 3], pbRgb + size_t(row) * iStride, size_t(w) * 3);
        self->rects.assign(prcl, prcl + c);
        for (const RECTL& r : self->rects) {
            EXPECT_TRUE(0 <= r.xLeft && r.xLeft < r.xRight && r.xRight <= w && 0 <= r.yBottom &&
                        r.yBottom < r.yTop && r.yTop <= h);
            for (int py = std::max(r.yBottom, 0); py < std::min(r.yTop, h); ++py) {
                for (int px = std::max(r.xLeft, 0); px < std::min(r.xRight, w); ++px) {
                    const int sx = x + px, sy = y + py;
                    if (sx < 0 || sx >= kWidth || sy < 0 || sy >= kHeight) continue;
                    std::memcpy(&self->canvas[(size_t(sy) * kWidth + sx) * 3],
                                pbRgb + size_t(h - 1 - py) * iStride + size_t(px) * 3, 3);
                }
            }
        }
    }
};

// A Y2X2 or GREY picture as the program lays it out: W x H luminance, then
// (W/2) x (H/2) red difference, then blue difference.
struct YuvPicture {
    int w, h;
    bool fColor;
    std::vector<uint8_t> y, cr, cb;
    int cw() const { return w / 2; }
    int ch() const { return h / 2; }
    std::vector<uint8_t> Planar() const {
        std::vector<uint8_t> v = y;
        if (fColor) {
            v.insert(v.end(), cr.begin(), cr.end());
            v.insert(v.end(), cb.begin(), cb.end());
        }
        return v;
    }
};

// Gradients with a bright patch in luminance and an off-colour patch in
// the colour differences, all inside the studio range.
YuvPicture TestPicture(int w, int h, bool fColor) {
    YuvPicture p{w, h, fColor, {}, {}, {}};
    p.y.resize(size_t(w) * h);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const bool patch = i >= w / 4 && i < w / 2 && j >= h / 4 && j < h / 2;
            p.y[size_t(j) * w + i] = uint8_t(patch ? 210 : 30 + 150 * i / w + 40 * j / h);
        }
    }
    if (fColor) {
        const int cw = p.cw(), ch = p.ch();
        p.cb.resize(size_t(cw) * ch);
        p.cr.resize(size_t(cw) * ch);
        for (int j = 0; j < ch; ++j) {
            for (int i = 0; i < cw; ++i) {
                const bool patch = i >= cw / 2 && i < 3 * cw / 4 && j >= ch / 2 && j < 3 * ch / 4;
                p.cb[size_t(j) * cw + i] = uint8_t(patch ? 60 : 88 + 80 * i / cw);
                p.cr[size_t(j) * cw + i] = uint8_t(patch ? 200 : 88 + 80 * j / ch);
            }
        }
    }
    return p;
}

// Bilinear sample of a plane at a continuous position (sample k centred on
// k), edges repeated.
double Sample(const std::vector<uint8_t>& plane, int w, int h, double u, double v) {
    u = std::clamp(u, 0.0, double(w - 1));
    v = std::clamp(v, 0.0, double(h - 1));
    const int i = std::min(int(u), w - 1), j = std::min(int(v), h - 1);
    const int i1 = std::min(i + 1, w - 1), j1 = std::min(j + 1, h - 1);
    const double fu = u - i, fv = v - j;
    auto at = [&](int a, int b) { return double(plane[size_t(b) * w + a]); };
    return (at(i, j) * (1 - fu) + at(i1, j) * fu) * (1 - fv) + (at(i, j1) * (1 - fu) + at(i1, j1) * fu) * fv;
}

// The expected blit, worked out independently: studio-range BT.601 to RGB at
// the source size in double precision (colour differences interpolated to
// every luminance sample), then bilinear scaling of the RGB picture.
Picture Reference(const YuvPicture& p, int dstW, int dstH) {
    std::vector<double> rgb(size_t(p.w) * p.h * 3);
    for (int j = 0; j < p.h; ++j) {
        for (int i = 0; i < p.w; ++i) {
            const double y = (p.y[size_t(j) * p.w + i] - 16.0) * 255.0 / 219.0;
            double cb = 0, cr = 0;
            if (p.fColor && p.cw() > 0 && p.ch() > 0) {
                const double u = (i + 0.5) / 2 - 0.5, v = (j + 0.5) / 2 - 0.5;
                cb = (Sample(p.cb, p.cw(), p.ch(), u, v) - 128.0) * 255.0 / 224.0;
                cr = (Sample(p.cr, p.cw(), p.ch(), u, v) - 128.0) * 255.0 / 224.0;
            }
            double* px = &rgb[(size_t(j) * p.w + i) * 3];
            px[0] = y + 1.402 * cr;
            px[1] = y - 1.772 * 0.114 / 0.587 * cb - 1.402 * 0.299 / 0.587 * cr;
            px[2] = y + 1.772 * cb;
        }
    }
    Picture out{dstW, dstH, std::vector<uint8_t>(size_t(dstW) * dstH * 3)};
    for (int r = 0; r < dstH; ++r) {
        const double v = std::clamp((r + 0.5) * p.h / dstH - 0.5, 0.0, double(p.h - 1));
        const int j = int(v), j1 = std::min(j + 1, p.h - 1);
        for (int x = 0; x < dstW; ++x) {
            const double u = std::clamp((x + 0.5) * p.w / dstW - 0.5, 0.0, double(p.w - 1));
            const int i = int(u), i1 = std::min(i + 1, p.w - 1);
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int a, int b) { return rgb[(size_t(b) * p.w + a) * 3 + c]; };
                const double fu = u - i, fv = v - j;
                const double value = (at(i, j) * (1 - fu) + at(i1, j) * fu) * (1 - fv) +
                                     (at(i, j1) * (1 - fu) + at(i1, j1) * fu) * fv;
                out.rgb[(size_t(r) * dstW + x) * 3 + c] = uint8_t(std::lround(std::clamp(value, 0.0, 255.0)));
            }
        }
    }
    return out;
}

double Psnr(const Picture& a, const Picture& b) {
    if (a.w != b.w || a.h != b.h || a.rgb.size() != b.rgb.size()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) sum += (double(a.rgb[i]) - b.rgb[i]) * (double(a.rgb[i]) - b.rgb[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / double(a.rgb.size())));
}

SETUP_BLITTER MakeSetup(uint32_t fcc, int srcW, int srcH, int dstW, int dstH, const std::vector<RECTL>& rects) {
    SETUP_BLITTER s{};
    s.ulStructLen = sizeof(SETUP_BLITTER);
    s.fccSrcColorFormat = fcc;
    s.ulSrcWidth = uint32_t(srcW);
    s.ulSrcHeight = uint32_t(srcH);
    s.ulDitherType = 1;
    s.ulDstWidth = uint32_t(dstW);
    s.ulDstHeight = uint32_t(dstH);
    s.ulNumDstRects = uint32_t(rects.size());
    s.pVisDstRects = const_cast<RECTL*>(rects.data());
    return s;
}

class DiveModule : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        m.h = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m.h, nullptr) << dlerror();
        auto find = [](const char* name) {
            void* p = dlsym(m.h, name);
            EXPECT_NE(p, nullptr) << name;
            return p;
        };
        m.QueryCaps = PFN_DiveQueryCaps(find("DiveQueryCaps"));
        m.Open = PFN_DiveOpen(find("DiveOpen"));
        m.Close = PFN_DiveClose(find("DiveClose"));
        m.SetupBlitter = PFN_DiveSetupBlitter(find("DiveSetupBlitter"));
        m.BlitImage = PFN_DiveBlitImage(find("DiveBlitImage"));
        m.SetDestinationPalette = PFN_DiveSetDestinationPalette(find("DiveSetDestinationPalette"));
        m.AllocImageBuffer = PFN_DiveAllocImageBuffer(find("DiveAllocImageBuffer"));
        m.FreeImageBuffer = PFN_DiveFreeImageBuffer(find("DiveFreeImageBuffer"));
        m.BeginAccess = PFN_DiveBeginImageBufferAccess(find("DiveBeginImageBufferAccess"));
        m.EndAccess = PFN_DiveEndImageBufferAccess(find("DiveEndImageBufferAccess"));
        m.AttachScreen = PFN_DiveAttachScreen(find("DiveAttachScreen"));
    }

    void SetUp() override {
        ASSERT_NE(m.h, nullptr);
        screen_ = {&recorder_, 24, RecordingScreen::kWidth, RecordingScreen::kHeight, RecordingScreen::Draw, nullptr,
                   nullptr, nullptr};
        m.AttachScreen(&screen_);
        ASSERT_EQ(m.Open(&hDive_, 0, nullptr), DIVE_SUCCESS);
    }
    void TearDown() override {
        if (hDive_ != 0) m.Close(hDive_);
        m.AttachScreen(nullptr);
    }

    // Opens an instance with the row functions and helper-thread choice
    // named as KAVIRO_DIVE_ROWS and KAVIRO_DIVE_THREADS name them.
    static uint32_t OpenWith(HDIVE* phDive, const char* pszRows, const char* pszThreads) {
        setenv("KAVIRO_DIVE_ROWS", pszRows, 1);
        setenv("KAVIRO_DIVE_THREADS", pszThreads, 1);
        const uint32_t ulResult = m.Open(phDive, 0, nullptr);
        unsetenv("KAVIRO_DIVE_ROWS");
        unsetenv("KAVIRO_DIVE_THREADS");
        return ulResult;
    }

    // An image buffer holding the picture, filled as the program fills it:
    // one block of W × H (+ 2 × (W × H / 4)) bytes, which for odd sizes
    // runs past the colour planes; the excess is junk.
    uint32_t Load(const YuvPicture& p, HDIVE hDive = 0) {
        if (hDive == 0) hDive = hDive_;
        uint32_t ulBuffer = 0;
        EXPECT_EQ(m.AllocImageBuffer(hDive, &ulBuffer, p.fColor ? FOURCC_Y2X2 : FOURCC_GREY, uint32_t(p.w),
                                     uint32_t(p.h), 0, nullptr),
                  DIVE_SUCCESS);
        std::vector<uint8_t> bytes = p.Planar();
        const size_t size = size_t(p.w) * p.h;
        bytes.resize(p.fColor ? size + 2 * (size / 4) : size, 0xFF);
        uint8_t* pb = nullptr;
        uint32_t line = 0, lines = 0;
        EXPECT_EQ(m.BeginAccess(hDive, ulBuffer, &pb, &line, &lines), DIVE_SUCCESS);
        if (pb != nullptr) std::memcpy(pb, bytes.data(), bytes.size());
        EXPECT_EQ(m.EndAccess(hDive, ulBuffer), DIVE_SUCCESS);
        return ulBuffer;
    }

    // Sets up a blit of the whole picture to dstW x dstH, all visible, and
    // returns what was drawn.
    Picture Blit(HDIVE hDive, uint32_t ulBuffer, const YuvPicture& p, int dstW, int dstH, bool fInvert = false) {
        const std::vector<RECTL> all{{0, 0, dstW, dstH}};
        SETUP_BLITTER s = MakeSetup(p.fColor ? FOURCC_Y2X2 : FOURCC_GREY, p.w, p.h, dstW, dstH, all);
        s.fInvert = fInvert;
        EXPECT_EQ(m.SetupBlitter(hDive, &s), DIVE_SUCCESS);
        const int cBefore = recorder_.cDraws;
        EXPECT_EQ(m.BlitImage(hDive, ulBuffer, 0), DIVE_SUCCESS);
        EXPECT_EQ(recorder_.cDraws, cBefore + 1);
        return recorder_.picture;
    }

    static Module m;
    RecordingScreen recorder_;
    DiveScreen screen_{};
    HDIVE hDive_ = 0;
};
Module DiveModule::m;

TEST_F(DiveModule, ReportsATwentyFourBitScreenOfTheAttachedSize) {
    uint8_t abFormats[120] = {};
    DIVE_CAPS caps{};
    caps.ulStructLen = sizeof(DIVE_CAPS);
    caps.ulFormatLength = sizeof(abFormats);
    caps.pFormatData = abFormats;
    ASSERT_EQ(m.QueryCaps(&caps, 0), DIVE_SUCCESS);
    EXPECT_EQ(caps.ulDepth, 24u);
    EXPECT_EQ(caps.fccColorEncoding, FOURCC_RGB3);
    EXPECT_EQ(caps.ulHorizontalResolution, uint32_t(RecordingScreen::kWidth));
    EXPECT_EQ(caps.ulVerticalResolution, uint32_t(RecordingScreen::kHeight));
    EXPECT_EQ(caps.ulScanLineBytes, uint32_t(RecordingScreen::kWidth * 3));
    EXPECT_EQ(caps.ulPlaneCount, 1u);
    EXPECT_EQ(caps.fScreenDirect, 0u);
    EXPECT_EQ(caps.fBankSwitched, 0u);
    EXPECT_EQ(caps.ulOutputFormats, 1u);
    ASSERT_EQ(caps.ulInputFormats, 2u);
    uint32_t afcc[2];
    std::memcpy(afcc, abFormats, sizeof(afcc));
    EXPECT_EQ(afcc[0], FOURCC_GREY);
    EXPECT_EQ(afcc[1], FOURCC_Y2X2);

    screen_.ulWidth = 1280;  // the platform layer may learn the size later
    screen_.ulHeight = 1024;
    ASSERT_EQ(m.QueryCaps(&caps, 0), DIVE_SUCCESS);
    EXPECT_EQ(caps.ulHorizontalResolution, 1280u);
    EXPECT_EQ(caps.ulVerticalResolution, 1024u);

    m.AttachScreen(nullptr);
    ASSERT_EQ(m.QueryCaps(&caps, 0), DIVE_SUCCESS);
    EXPECT_EQ(caps.ulHorizontalResolution, 1920u);
    EXPECT_EQ(caps.ulVerticalResolution, 1080u);

    caps.ulStructLen = sizeof(DIVE_CAPS) - 1;
    EXPECT_EQ(m.QueryCaps(&caps, 0), DIVE_ERR_INSUFFICIENT_LENGTH);
    EXPECT_EQ(m.QueryCaps(nullptr, 0), DIVE_ERR_INSUFFICIENT_LENGTH);
}

TEST_F(DiveModule, InstancesAreBoundedAndClosedHandlesStayInvalid) {
    void* pFrameBuffer = &pFrameBuffer;
    std::vector<HDIVE> handles{hDive_};
    HDIVE h = 0;
    uint32_t rc;
    while ((rc = m.Open(&h, 0, &pFrameBuffer)) == DIVE_SUCCESS) {
        EXPECT_EQ(pFrameBuffer, nullptr);
        handles.push_back(h);
        ASSERT_LT(handles.size(), 1000u);
    }
    EXPECT_EQ(rc, DIVE_ERR_TOO_MANY_INSTANCES);
    EXPECT_GE(handles.size(), 2u);

    const HDIVE closed = handles.back();
    ASSERT_EQ(m.Close(closed), DIVE_SUCCESS);
    ASSERT_EQ(m.Open(&h, 0, nullptr), DIVE_SUCCESS);  // the slot is free again
    EXPECT_NE(h, closed);
    handles.back() = h;

    uint32_t ulBuffer;
    uint8_t* pb;
    SETUP_BLITTER s = MakeSetup(FOURCC_GREY, 8, 8, 8, 8, {});
    for (HDIVE bad : {closed, HDIVE(0), HDIVE(0xFFFFFFFF)}) {
        EXPECT_EQ(m.Close(bad), DIVE_ERR_INVALID_INSTANCE);
        EXPECT_EQ(m.SetupBlitter(bad, &s), DIVE_ERR_INVALID_INSTANCE);
        EXPECT_EQ(m.BlitImage(bad, 1, 0), DIVE_ERR_INVALID_INSTANCE);
        EXPECT_EQ(m.SetDestinationPalette(bad, 0, 256, nullptr), DIVE_ERR_INVALID_INSTANCE);
        EXPECT_EQ(m.AllocImageBuffer(bad, &ulBuffer, FOURCC_GREY, 8, 8, 0, nullptr), DIVE_ERR_INVALID_INSTANCE);
        EXPECT_EQ(m.FreeImageBuffer(bad, 1), DIVE_ERR_INVALID_INSTANCE);
        EXPECT_EQ(m.BeginAccess(bad, 1, &pb, nullptr, nullptr), DIVE_ERR_INVALID_INSTANCE);
        EXPECT_EQ(m.EndAccess(bad, 1), DIVE_ERR_INVALID_INSTANCE);
    }
    EXPECT_EQ(m.SetDestinationPalette(hDive_, 0, 256, nullptr), DIVE_SUCCESS);
    for (size_t i = 1; i < handles.size(); ++i) EXPECT_EQ(m.Close(handles[i]), DIVE_SUCCESS);
}

TEST_F(DiveModule, ImageBuffersAreNumberedFromOneAndReused) {
    uint32_t a = 0, b = 0, c = 0;
    ASSERT_EQ(m.AllocImageBuffer(hDive_, &a, FOURCC_Y2X2, 352, 240, 0, nullptr), DIVE_SUCCESS);
    ASSERT_EQ(m.AllocImageBuffer(hDive_, &b, FOURCC_GREY, 352, 240, 0, nullptr), DIVE_SUCCESS);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    ASSERT_EQ(m.FreeImageBuffer(hDive_, a), DIVE_SUCCESS);
    EXPECT_EQ(m.FreeImageBuffer(hDive_, a), DIVE_ERR_INVALID_BUFFER_NUMBER);
    EXPECT_EQ(m.BeginAccess(hDive_, a, nullptr, nullptr, nullptr), DIVE_ERR_INVALID_BUFFER_NUMBER);
    ASSERT_EQ(m.AllocImageBuffer(hDive_, &c, FOURCC_Y2X2, 16, 16, 0, nullptr), DIVE_SUCCESS);
    EXPECT_EQ(c, 1u);

    for (uint32_t bad : {0u, 3u, 1000u}) {
        EXPECT_EQ(m.FreeImageBuffer(hDive_, bad), DIVE_ERR_INVALID_BUFFER_NUMBER) << bad;
        EXPECT_EQ(m.BeginAccess(hDive_, bad, nullptr, nullptr, nullptr), DIVE_ERR_INVALID_BUFFER_NUMBER) << bad;
        EXPECT_EQ(m.EndAccess(hDive_, bad), DIVE_ERR_INVALID_BUFFER_NUMBER) << bad;
        EXPECT_EQ(m.BlitImage(hDive_, bad, 0), DIVE_ERR_INVALID_BUFFER_NUMBER) << bad;
    }
    // An image is a destination only in "RGB3", and not for itself.
    EXPECT_EQ(m.BlitImage(hDive_, b, 1), DIVE_ERR_INVALID_CONVERSION);
    EXPECT_EQ(m.BlitImage(hDive_, b, b), DIVE_ERR_INVALID_BUFFER_NUMBER);
}

TEST_F(DiveModule, AllocationChecksColourSpaceSizeAndLineSize) {
    struct Case {
        uint32_t fcc, w, h, line, rc;
    } const cases[] = {
        {FOURCC_Y2X2, 161, 97, 0, DIVE_SUCCESS},
        {FOURCC_GREY, 1, 1, 0, DIVE_SUCCESS},
        {FOURCC_Y2X2, 161, 97, 200, DIVE_SUCCESS},
        {FOURCC_RGB3, 16, 16, 0, DIVE_SUCCESS},
        {FOURCC_RGB3, 16, 16, 60, DIVE_SUCCESS},
        {FOURCC_RGB3, 16, 16, 47, DIVE_ERR_INVALID_LINESIZE},
        {FOURCC_BGR4, 16, 16, 0, DIVE_ERR_SOURCE_FORMAT},
        {FOURCC_Y2X2, 16, 16, 15, DIVE_ERR_INVALID_LINESIZE},
        {FOURCC_Y2X2, 0, 16, 0, DIVE_ERR_ALLOCATION_ERROR},
        {FOURCC_GREY, 16, 0, 0, DIVE_ERR_ALLOCATION_ERROR},
        {FOURCC_GREY, 0xFFFFFFFF, 0xFFFFFFFF, 0, DIVE_ERR_ALLOCATION_ERROR},
    };
    for (const Case& c : cases) {
        uint32_t ulBuffer = 0;
        ASSERT_EQ(m.AllocImageBuffer(hDive_, &ulBuffer, c.fcc, c.w, c.h, c.line, nullptr), c.rc) << c.w << "x" << c.h;
        if (c.rc != DIVE_SUCCESS) continue;
        uint8_t* pb = nullptr;
        uint32_t line = 0, lines = 0;
        ASSERT_EQ(m.BeginAccess(hDive_, ulBuffer, &pb, &line, &lines), DIVE_SUCCESS);
        EXPECT_EQ(line, c.line != 0 ? c.line : c.fcc == FOURCC_RGB3 ? 3 * c.w : c.w);
        EXPECT_EQ(lines, c.h);
        // The whole image is writable: the planes at this line size, and the
        // program's block copy, whichever is larger.
        size_t bytes = size_t(line) * c.h;
        if (c.fcc == FOURCC_Y2X2)
            bytes = std::max(bytes + 2 * (line / 2) * (c.h / 2), size_t(c.w) * c.h + 2 * (size_t(c.w) * c.h / 4));
        ASSERT_NE(pb, nullptr);
        std::memset(pb, 0x5A, bytes);
        EXPECT_EQ(m.EndAccess(hDive_, ulBuffer), DIVE_SUCCESS);
        EXPECT_EQ(m.FreeImageBuffer(hDive_, ulBuffer), DIVE_SUCCESS);
    }
}

// The module's conversion against the independent one: half, same, double
// and odd destination sizes, colour and gray, even and odd sources.
TEST_F(DiveModule, BlitMatchesAReferenceConversionAtEverySize) {
    struct Case {
        int srcW, srcH, dstW, dstH;
    } const cases[] = {
        {160, 96, 80, 48}, {160, 96, 160, 96}, {160, 96, 320, 192}, {160, 96, 333, 211},
        {161, 97, 80, 48}, {161, 97, 161, 97}, {161, 97, 322, 194}, {161, 97, 333, 211},
    };
    for (bool fColor : {true, false}) {
        for (const Case& c : cases) {
            const YuvPicture p = TestPicture(c.srcW, c.srcH, fColor);
            const uint32_t ulBuffer = Load(p);
            const Picture drawn = Blit(hDive_, ulBuffer, p, c.dstW, c.dstH);
            EXPECT_GT(Psnr(drawn, Reference(p, c.dstW, c.dstH)), 30.0)
                << (fColor ? "Y2X2 " : "GREY ") << c.srcW << "x" << c.srcH << " -> " << c.dstW << "x" << c.dstH;
            m.FreeImageBuffer(hDive_, ulBuffer);
        }
    }
}

// A blit into an "RGB3" image gives it the whole picture, the bytes the
// screen gets for a wholly visible one, whatever the visible rectangles; an
// image of another size than the destination is refused.
TEST_F(DiveModule, BlitIntoAnRgbImageHoldsThePictureTheScreenGets) {
    for (bool fColor : {true, false}) {
        const YuvPicture p = TestPicture(161, 97, fColor);
        const uint32_t ulSource = Load(p);
        const int w = 263, h = 150;
        const Picture drawn = Blit(hDive_, ulSource, p, w, h);
        uint32_t ulTarget = 0, ulSmall = 0;
        ASSERT_EQ(m.AllocImageBuffer(hDive_, &ulTarget, FOURCC_RGB3, w, h, 0, nullptr), DIVE_SUCCESS);
        ASSERT_EQ(m.AllocImageBuffer(hDive_, &ulSmall, FOURCC_RGB3, w - 1, h, 0, nullptr), DIVE_SUCCESS);
        const std::vector<RECTL> corner{{0, 0, 10, 10}};
        SETUP_BLITTER s = MakeSetup(fColor ? FOURCC_Y2X2 : FOURCC_GREY, p.w, p.h, w, h, corner);
        s.fccDstColorFormat = FOURCC_RGB3;
        ASSERT_EQ(m.SetupBlitter(hDive_, &s), DIVE_SUCCESS);
        const int cDraws = recorder_.cDraws;
        EXPECT_EQ(m.BlitImage(hDive_, ulSource, ulTarget), DIVE_SUCCESS);
        EXPECT_EQ(m.BlitImage(hDive_, ulSource, ulSmall), DIVE_ERR_INVALID_CONVERSION);
        EXPECT_EQ(m.BlitImage(hDive_, ulTarget, ulSource), DIVE_ERR_SOURCE_FORMAT);
        EXPECT_EQ(recorder_.cDraws, cDraws);  // nothing went to the screen
        uint8_t* pb = nullptr;
        uint32_t line = 0, lines = 0;
        ASSERT_EQ(m.BeginAccess(hDive_, ulTarget, &pb, &line, &lines), DIVE_SUCCESS);
        ASSERT_EQ(line, uint32_t(3 * w));
        ASSERT_EQ(lines, uint32_t(h));
        EXPECT_TRUE(std::vector<uint8_t>(pb, pb + size_t(line) * h) == drawn.rgb) << (fColor ? "Y2X2" : "GREY");
        m.EndAccess(hDive_, ulTarget);
        for (uint32_t ul : {ulSource, ulTarget, ulSmall}) m.FreeImageBuffer(hDive_, ul);
    }
}

// A flat colour at an odd size shows the same colour everywhere: the colour
// planes are taken at their own size, neither sheared nor mixed with the
// junk the program's larger copy leaves behind them.
TEST_F(DiveModule, OddSizedPictureKeepsItsColourToTheEdges) {
    YuvPicture p{161, 97, true, {}, {}, {}};
    p.y.assign(size_t(p.w) * p.h, 120);
    p.cb.assign(size_t(p.cw()) * p.ch(), 100);
    p.cr.assign(size_t(p.cw()) * p.ch(), 170);
    const uint32_t ulBuffer = Load(p);
    const Picture expected = Reference(p, 1, 1);
    for (auto [w, h] : {std::pair{161, 97}, {333, 211}}) {
        const Picture drawn = Blit(hDive_, ulBuffer, p, w, h);
        ASSERT_EQ(drawn.rgb.size(), size_t(w) * h * 3);
        for (int i = 0; i < w * h; ++i) {
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_NEAR(drawn.rgb[size_t(i) * 3 + ch], expected.rgb[size_t(ch)], 1) << "pixel " << i;
        }
    }
}

// The SIMD row functions, and large pictures shared with a helper thread,
// give exactly the bytes of the plain row functions on one thread.
TEST_F(DiveModule, FastRowsAndHelperThreadGiveThePlainBytes) {
    struct Case {
        int srcW, srcH, dstW, dstH;
        bool fInvert;
    } const cases[] = {
        {160, 96, 333, 211, false}, {161, 97, 80, 48, false}, {161, 97, 1000, 7, true},
        {720, 576, 1440, 1152, false}, {35, 17, 35, 17, false}, {3, 1, 64, 64, false},
    };
    auto blitAll = [&](const char* rows, const char* threads) {
        HDIVE h = 0;
        EXPECT_EQ(OpenWith(&h, rows, threads), DIVE_SUCCESS);
        std::vector<Picture> out;
        for (bool fColor : {true, false}) {
            for (const Case& c : cases) {
                const YuvPicture p = TestPicture(c.srcW, c.srcH, fColor);
                out.push_back(Blit(h, Load(p, h), p, c.dstW, c.dstH, c.fInvert));
            }
        }
        m.Close(h);
        return out;
    };
    const std::vector<Picture> plain = blitAll("plain", "1");
    for (const char* rows : {"ssse3", "avx2", "widest"}) {  // widest: AVX-512 where there is one
        const std::vector<Picture> fast = blitAll(rows, "2");
        ASSERT_EQ(fast.size(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i) EXPECT_TRUE(fast[i].rgb == plain[i].rgb) << rows << " case " << i;
    }
}

TEST_F(DiveModule, InvertedBlitIsUpsideDown) {
    const YuvPicture p = TestPicture(161, 97, true);
    const uint32_t ulBuffer = Load(p);
    const Picture upright = Blit(hDive_, ulBuffer, p, 200, 150);
    const Picture inverted = Blit(hDive_, ulBuffer, p, 200, 150, true);
    for (int row = 0; row < 150; ++row)
        ASSERT_EQ(std::memcmp(upright.At(0, row), inverted.At(0, 149 - row), 200 * 3), 0) << row;
}

// A set-up showing part of the image gives the picture of an image holding
// just that part.
TEST_F(DiveModule, SourcePositionSelectsPartOfTheImage) {
    const YuvPicture whole = TestPicture(160, 96, true);
    YuvPicture part{100, 60, true, {}, {}, {}};
    const int x0 = 4, y0 = 2;
    for (int j = 0; j < part.h; ++j)
        part.y.insert(part.y.end(), &whole.y[size_t(y0 + j) * 160 + x0], &whole.y[size_t(y0 + j) * 160 + x0 + 100]);
    for (int j = 0; j < part.ch(); ++j) {
        const size_t at = size_t(y0 / 2 + j) * 80 + x0 / 2;
        part.cb.insert(part.cb.end(), &whole.cb[at], &whole.cb[at + 50]);
        part.cr.insert(part.cr.end(), &whole.cr[at], &whole.cr[at + 50]);
    }
    const Picture expected = Blit(hDive_, Load(part), part, 250, 130);

    const std::vector<RECTL> all{{0, 0, 250, 130}};
    SETUP_BLITTER s = MakeSetup(FOURCC_Y2X2, 100, 60, 250, 130, all);
    s.ulSrcPosX = x0;
    s.ulSrcPosY = y0;
    ASSERT_EQ(m.SetupBlitter(hDive_, &s), DIVE_SUCCESS);
    ASSERT_EQ(m.BlitImage(hDive_, Load(whole), 0), DIVE_SUCCESS);
    EXPECT_TRUE(recorder_.picture.rgb == expected.rgb);
}

// Only the visible parts of the destination reach the screen: rectangles in
// window coordinates are moved to the destination's corner and cut to it.
TEST_F(DiveModule, DrawsOnlyInsideTheVisibleRectangles) {
    const YuvPicture p = TestPicture(160, 96, true);
    const uint32_t ulBuffer = Load(p);
    const int dstW = 200, dstH = 120, dstX = 10, dstY = 20, screenX = 100, screenY = 50;
    const Picture full = Blit(hDive_, ulBuffer, p, dstW, dstH);
    const YuvPicture other = TestPicture(160, 96, false);  // leaves other rows behind
    Blit(hDive_, Load(other), other, dstW, dstH);
    recorder_.canvas.assign(recorder_.canvas.size(), RecordingScreen::kUntouched);

    const std::vector<RECTL> visible{
        {5, 10, 60, 70},           // sticks out below and to the left
        {150, 100, 400, 300},      // sticks out above and to the right
        {300, 300, 310, 310},      // wholly outside
        {50, 50, 40, 60},          // empty
        {INT_MIN, 130, INT_MAX, 135},
    };
    SETUP_BLITTER s = MakeSetup(FOURCC_Y2X2, p.w, p.h, dstW, dstH, visible);
    s.lDstPosX = dstX;
    s.lDstPosY = dstY;
    s.lScreenPosX = screenX;
    s.lScreenPosY = screenY;
    ASSERT_EQ(m.SetupBlitter(hDive_, &s), DIVE_SUCCESS);
    ASSERT_EQ(m.BlitImage(hDive_, ulBuffer, 0), DIVE_SUCCESS);
    EXPECT_EQ(recorder_.x, screenX + dstX);
    EXPECT_EQ(recorder_.y, screenY + dstY);
    EXPECT_EQ(recorder_.rects.size(), 3u);

    for (int sy = 0; sy < RecordingScreen::kHeight; ++sy) {
        for (int sx = 0; sx < RecordingScreen::kWidth; ++sx) {
            const int cx = sx - screenX, cy = sy - screenY;  // window coordinates
            bool fVisible = cx >= dstX && cx < dstX + dstW && cy >= dstY && cy < dstY + dstH;
            fVisible = fVisible && std::any_of(visible.begin(), visible.end(), [&](const RECTL& r) {
                           return cx >= r.xLeft && cx < r.xRight && cy >= r.yBottom && cy < r.yTop;
                       });
            const uint8_t* px = &recorder_.canvas[(size_t(sy) * RecordingScreen::kWidth + sx) * 3];
            if (fVisible) {
                ASSERT_EQ(std::memcmp(px, full.At(cx - dstX, dstH - 1 - (cy - dstY)), 3), 0) << sx << "," << sy;
            } else {
                ASSERT_TRUE(px[0] == RecordingScreen::kUntouched && px[1] == RecordingScreen::kUntouched &&
                            px[2] == RecordingScreen::kUntouched)
                    << sx << "," << sy;
            }
        }
    }
}

// The program blits on every paint; with nothing to draw on, the blit
// succeeds and draws nothing.
TEST_F(DiveModule, BlitDrawsNothingWithoutSetupScreenOrVisibleArea) {
    const YuvPicture p = TestPicture(32, 32, true);
    const uint32_t ulBuffer = Load(p);
    EXPECT_EQ(m.BlitImage(hDive_, ulBuffer, 0), DIVE_SUCCESS);  // never set up
    Blit(hDive_, ulBuffer, p, 64, 64);

    ASSERT_EQ(m.SetupBlitter(hDive_, nullptr), DIVE_SUCCESS);  // stops drawing
    EXPECT_EQ(m.BlitImage(hDive_, ulBuffer, 0), DIVE_SUCCESS);

    Blit(hDive_, ulBuffer, p, 64, 64);
    m.AttachScreen(nullptr);
    EXPECT_EQ(m.BlitImage(hDive_, ulBuffer, 0), DIVE_SUCCESS);
    m.AttachScreen(&screen_);

    const std::vector<RECTL> offside{{100, 100, 200, 200}};
    SETUP_BLITTER s = MakeSetup(FOURCC_Y2X2, 32, 32, 64, 64, offside);
    ASSERT_EQ(m.SetupBlitter(hDive_, &s), DIVE_SUCCESS);
    EXPECT_EQ(m.BlitImage(hDive_, ulBuffer, 0), DIVE_SUCCESS);
    s.ulNumDstRects = 0;
    ASSERT_EQ(m.SetupBlitter(hDive_, &s), DIVE_SUCCESS);
    EXPECT_EQ(m.BlitImage(hDive_, ulBuffer, 0), DIVE_SUCCESS);
    EXPECT_EQ(recorder_.cDraws, 2);
}

// Set-ups the module refuses; each one also stops drawing until the next
// good set-up.
TEST_F(DiveModule, RefusesAbsurdSetups) {
    const YuvPicture p = TestPicture(32, 32, true);
    const uint32_t ulBuffer = Load(p);
    static const std::vector<RECTL> many(100000, RECTL{0, 0, 8, 8});
    const std::vector<RECTL> all{{0, 0, 64, 64}};
    struct Case {
        const char* name;
        void (*change)(SETUP_BLITTER&);
        uint32_t rc;
    } const cases[] = {
        {"short record", [](SETUP_BLITTER& s) { s.ulStructLen = sizeof(SETUP_BLITTER) - 1; },
         DIVE_ERR_INSUFFICIENT_LENGTH},
        {"source format", [](SETUP_BLITTER& s) { s.fccSrcColorFormat = FOURCC_RGB3; }, DIVE_ERR_SOURCE_FORMAT},
        {"destination format", [](SETUP_BLITTER& s) { s.fccDstColorFormat = FOURCC_LUT8; },
         DIVE_ERR_INVALID_CONVERSION},
        {"no source width", [](SETUP_BLITTER& s) { s.ulSrcWidth = 0; }, DIVE_ERR_INVALID_CONVERSION},
        {"no destination height", [](SETUP_BLITTER& s) { s.ulDstHeight = 0; }, DIVE_ERR_INVALID_CONVERSION},
        {"huge destination", [](SETUP_BLITTER& s) { s.ulDstWidth = 0x80000000u; }, DIVE_ERR_INVALID_CONVERSION},
        {"huge source", [](SETUP_BLITTER& s) { s.ulSrcHeight = 0xFFFFFFFFu; }, DIVE_ERR_INVALID_CONVERSION},
        {"source far away", [](SETUP_BLITTER& s) { s.ulSrcPosX = 0xFFFFFFF0u; }, DIVE_ERR_INVALID_CONVERSION},
        {"too many rectangles",
         [](SETUP_BLITTER& s) {
             s.ulNumDstRects = uint32_t(many.size());
             s.pVisDstRects = const_cast<RECTL*>(many.data());
         },
         DIVE_ERR_INVALID_CONVERSION},
        {"rectangles missing", [](SETUP_BLITTER& s) { s.pVisDstRects = nullptr; }, DIVE_ERR_INVALID_CONVERSION},
        {"screen position overflows",
         [](SETUP_BLITTER& s) {
             s.lScreenPosX = INT32_MAX;
             s.lDstPosX = 1;
         },
         DIVE_ERR_INVALID_CONVERSION},
    };
    for (const Case& c : cases) {
        Blit(hDive_, ulBuffer, p, 64, 64);
        SETUP_BLITTER s = MakeSetup(FOURCC_Y2X2, 32, 32, 64, 64, all);
        c.change(s);
        EXPECT_EQ(m.SetupBlitter(hDive_, &s), c.rc) << c.name;
        const int cDraws = recorder_.cDraws;
        EXPECT_EQ(m.BlitImage(hDive_, ulBuffer, 0), DIVE_SUCCESS) << c.name;
        EXPECT_EQ(recorder_.cDraws, cDraws) << c.name;
    }

    // Accepted but odd: a source part reaching past the image is cut to it,
    // one lying wholly outside it shows nothing.
    SETUP_BLITTER s = MakeSetup(FOURCC_Y2X2, 5000, 5000, 64, 64, all);
    s.ulSrcPosX = 30;
    ASSERT_EQ(m.SetupBlitter(hDive_, &s), DIVE_SUCCESS);
    int cDraws = recorder_.cDraws;
    EXPECT_EQ(m.BlitImage(hDive_, ulBuffer, 0), DIVE_SUCCESS);
    EXPECT_EQ(recorder_.cDraws, cDraws + 1);
    s.ulSrcPosY = 40;
    ASSERT_EQ(m.SetupBlitter(hDive_, &s), DIVE_SUCCESS);
    cDraws = recorder_.cDraws;
    EXPECT_EQ(m.BlitImage(hDive_, ulBuffer, 0), DIVE_SUCCESS);
    EXPECT_EQ(recorder_.cDraws, cDraws);
}

// A screen that also lends the pels of one window: a canvas of 32-bit words
// with a margin of kMargin pels round the picture's place, so that a write
// outside the picture shows; it lends them only while fLend is set.
struct LendingScreen {
    static constexpr int kMargin = 5;
    static constexpr uint32_t kUntouched = 0xA5A5A5A5;
    bool fLend = true;
    int cBegins = 0, cEnds = 0;
    int w = 0, h = 0;
    std::vector<uint32_t> canvas;
    int Stride() const { return w + 2 * kMargin; }

    static uint32_t* Begin(void* pContext, int32_t, int32_t, int32_t w, int32_t h, int32_t* piStride) {
        auto* self = static_cast<LendingScreen*>(pContext);
        ++self->cBegins;
        if (!self->fLend) return nullptr;
        self->w = w;
        self->h = h;
        self->canvas.assign(size_t(self->Stride()) * size_t(h + 2 * kMargin), kUntouched);
        *piStride = self->Stride();
        return &self->canvas[size_t(kMargin) * size_t(self->Stride()) + kMargin];
    }
    static void End(void* pContext, int32_t, int32_t, int32_t, int32_t) { ++static_cast<LendingScreen*>(pContext)->cEnds; }
};

// A wholly visible picture goes into the lent pels, as words 0x00RRGGBB of
// exactly the bytes it is drawn with, by every version of the row work and
// with or without the helper thread, and nothing round it changes.
TEST_F(DiveModule, WhollyVisiblePictureGoesIntoLentPelsAsTheBytesItIsDrawnWith) {
    struct Case {
        int srcW, srcH, dstW, dstH;
        bool fInvert;
    } const cases[] = {
        {160, 96, 333, 211, false}, {161, 97, 80, 48, true}, {720, 576, 1440, 1152, false},
        {35, 17, 35, 17, false},    {3, 1, 64, 64, false},   {161, 97, 1000, 7, false},
    };
    LendingScreen lender;
    for (const char* rows : {"plain", "ssse3", "avx2", "widest"}) {  // widest: AVX-512 where there is one
        for (const char* threads : {"1", "2"}) {
            HDIVE h = 0;
            ASSERT_EQ(OpenWith(&h, rows, threads), DIVE_SUCCESS);
            for (bool fColor : {true, false}) {
                for (const Case& c : cases) {
                    const YuvPicture p = TestPicture(c.srcW, c.srcH, fColor);
                    const uint32_t ulBuffer = Load(p, h);
                    // Drawn by a screen that lends nothing...
                    const Picture drawn = Blit(h, ulBuffer, p, c.dstW, c.dstH, c.fInvert);
                    // ...and written into the pels of one that does.
                    DiveScreen lending = screen_;
                    lending.pContext = &lender;
                    lending.pfnDraw = [](void*, int32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t,
                                         const RECTL*, uint32_t) {};
                    lending.pfnBeginPels = LendingScreen::Begin;
                    lending.pfnEndPels = LendingScreen::End;
                    m.AttachScreen(&lending);
                    const int cEnds = lender.cEnds;
                    EXPECT_EQ(m.BlitImage(h, ulBuffer, 0), DIVE_SUCCESS);
                    m.AttachScreen(&screen_);
                    ASSERT_EQ(lender.cEnds, cEnds + 1);
                    ASSERT_EQ(lender.w, c.dstW);
                    ASSERT_EQ(lender.h, c.dstH);
                    int cWrong = 0;
                    for (int y = -LendingScreen::kMargin; y < c.dstH + LendingScreen::kMargin; ++y) {
                        for (int x = -LendingScreen::kMargin; x < c.dstW + LendingScreen::kMargin; ++x) {
                            const uint32_t ul = lender.canvas[size_t(y + LendingScreen::kMargin) *
                                                                  size_t(lender.Stride()) +
                                                              size_t(x + LendingScreen::kMargin)];
                            uint32_t ulWanted = LendingScreen::kUntouched;
                            if (x >= 0 && x < c.dstW && y >= 0 && y < c.dstH) {
                                const uint8_t* pb = drawn.At(x, y);
                                ulWanted = uint32_t(pb[0]) << 16 | uint32_t(pb[1]) << 8 | pb[2];
                            }
                            cWrong += ul != ulWanted;
                        }
                    }
                    EXPECT_EQ(cWrong, 0) << rows << " threads " << threads << (fColor ? " Y2X2 " : " GREY ")
                                         << c.srcW << "x" << c.srcH << " -> " << c.dstW << "x" << c.dstH;
                    m.FreeImageBuffer(h, ulBuffer);
                }
            }
            m.Close(h);
        }
    }
}

// A screen whose lock waiter, offered a large blit in pieces, takes
// cPiecesToTake of them (from the bottom) before the blitting thread starts
// on its own pieces from the top.
struct WaitingScreen : LendingScreen {
    int cPiecesToTake = 0;
    int cOffers = 0, cWithdrawals = 0, cPiecesTaken = 0;
    static void Offer(void* pContext, bool (*pfnWork)(void*), void* pWork) {
        auto* self = static_cast<WaitingScreen*>(pContext);
        if (pfnWork == nullptr) {
            ++self->cWithdrawals;
            return;
        }
        ++self->cOffers;
        for (int i = 0; i < self->cPiecesToTake && pfnWork(pWork); ++i) ++self->cPiecesTaken;
    }
};

// Pieces of a large blit done by a thread waiting for a lock, none, some or
// all of them, leave exactly the pels of the blit made alone; a small
// picture is not offered.
TEST_F(DiveModule, PiecesOfABlitDoneByAWaiterGiveTheSamePels) {
    // Blits image ulBuffer of instance h to a waiting screen that takes
    // cTake pieces, and returns the screen.
    auto BlitOffering = [&](HDIVE h, uint32_t ulBuffer, int cTake) {
        WaitingScreen waiting;
        waiting.cPiecesToTake = cTake;
        DiveScreen screen = screen_;
        screen.pContext = &waiting;
        screen.pfnBeginPels = WaitingScreen::Begin;
        screen.pfnEndPels = WaitingScreen::End;
        screen.pfnOfferWaitWork = WaitingScreen::Offer;
        m.AttachScreen(&screen);
        EXPECT_EQ(m.BlitImage(h, ulBuffer, 0), DIVE_SUCCESS);
        m.AttachScreen(&screen_);
        return waiting;
    };
    for (const char* rows : {"plain", "widest"}) {
        HDIVE h = 0;
        ASSERT_EQ(OpenWith(&h, rows, "1"), DIVE_SUCCESS);
        for (bool fColor : {true, false}) {
            const YuvPicture p = TestPicture(720, 576, fColor);
            const uint32_t ulBuffer = Load(p, h);
            const std::vector<RECTL> all{{0, 0, 1440, 1152}};
            SETUP_BLITTER setup = MakeSetup(fColor ? FOURCC_Y2X2 : FOURCC_GREY, p.w, p.h, 1440, 1152, all);
            ASSERT_EQ(m.SetupBlitter(h, &setup), DIVE_SUCCESS);
            std::vector<uint32_t> alone;
            for (int cTake : {0, 5, 1000}) {
                const WaitingScreen waiting = BlitOffering(h, ulBuffer, cTake);
                EXPECT_EQ(waiting.cOffers, 1);
                EXPECT_EQ(waiting.cWithdrawals, 1);
                EXPECT_EQ(waiting.cPiecesTaken, std::min(cTake, 1152 / 32));
                if (cTake == 0)
                    alone = waiting.canvas;
                else
                    EXPECT_TRUE(waiting.canvas == alone) << rows << (fColor ? " Y2X2 " : " GREY ") << cTake;
            }
            m.FreeImageBuffer(h, ulBuffer);
        }
        // A small picture is made alone.
        const YuvPicture small = TestPicture(64, 48, true);
        const uint32_t ulSmall = Load(small, h);
        const std::vector<RECTL> all{{0, 0, 128, 96}};
        SETUP_BLITTER setup = MakeSetup(FOURCC_Y2X2, 64, 48, 128, 96, all);
        ASSERT_EQ(m.SetupBlitter(h, &setup), DIVE_SUCCESS);
        EXPECT_EQ(BlitOffering(h, ulSmall, 1000).cOffers, 0);
        m.FreeImageBuffer(h, ulSmall);
        m.Close(h);
    }
}

RecordingScreen* pRecorder = nullptr;

// Only a picture visible as a whole goes into lent pels; a partly covered
// one, or one whose place no window holds alone (the screen lends nothing
// there), is drawn inside its visible rectangles.
TEST_F(DiveModule, PartlyVisibleOrUnlentPictureIsDrawn) {
    const YuvPicture p = TestPicture(64, 48, true);
    const uint32_t ulBuffer = Load(p);
    LendingScreen lender;
    DiveScreen lending = screen_;
    lending.pfnBeginPels = LendingScreen::Begin;
    lending.pfnEndPels = LendingScreen::End;
    const std::vector<RECTL> all{{0, 0, 128, 96}};
    const std::vector<RECTL> part{{0, 0, 128, 50}};
    struct Case {
        const char* name;
        const std::vector<RECTL>* rects;
        bool fLend;
        int cBegins, cDraws;
    } const cases[] = {
        {"whole, lent", &all, true, 1, 0},
        {"whole, not lent", &all, false, 1, 1},
        {"part", &part, true, 0, 1},
    };
    for (const Case& c : cases) {
        lender = LendingScreen{};
        lender.fLend = c.fLend;
        lending.pContext = &lender;
        // The draw function records into recorder_ whatever the context.
        lending.pfnDraw = [](void*, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pb, int32_t iStride,
                             const RECTL* prcl, uint32_t cRects) {
            RecordingScreen::Draw(pRecorder, x, y, w, h, pb, iStride, prcl, cRects);
        };
        pRecorder = &recorder_;
        m.AttachScreen(&lending);
        SETUP_BLITTER s = MakeSetup(FOURCC_Y2X2, 64, 48, 128, 96, *c.rects);
        ASSERT_EQ(m.SetupBlitter(hDive_, &s), DIVE_SUCCESS);
        const int cDraws = recorder_.cDraws;
        EXPECT_EQ(m.BlitImage(hDive_, ulBuffer, 0), DIVE_SUCCESS) << c.name;
        m.AttachScreen(&screen_);
        EXPECT_EQ(lender.cBegins, c.cBegins) << c.name;
        EXPECT_EQ(lender.cEnds, c.fLend ? c.cBegins : 0) << c.name;
        EXPECT_EQ(recorder_.cDraws - cDraws, c.cDraws) << c.name;
    }
}

}  // namespace
