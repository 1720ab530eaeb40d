// The DIVE module: our stand-in for the platform's direct video blitter,
// built as DIVE.so and loaded by the program at run time. It keeps image
// buffers in the colour spaces "GREY" and "Y2X2", remembers each instance's
// blitter set-up, and on a blit scales and converts the picture to RGB
// (picture_scaler.h) and hands it to the screen the platform layer attached,
// clipped to the visible rectangles, or, when the screen lends them, writes
// a wholly visible picture straight into the pels of the window showing it.
// A blit may also go to an image buffer of the colour space "RGB3" (red,
// green and blue bytes), which then holds the whole scaled picture.
// The screen is a 24-bit true-colour screen without direct access: the
// module never touches the screen itself.
//
// Every entry point takes one module-wide lock, so the program's two threads
// (the decoder writing an image buffer, the main thread blitting it) never
// see a half-changed table; the screen's functions are called with the lock
// held and must not call back into the module.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/dive.h"
#include "platform/dive_module/picture_scaler.h"

#define DIVE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kMaxInstances = 16;
constexpr uint32_t kMaxImageBuffers = 64;     // per instance
constexpr uint32_t kMaxSide = 8192;           // pixels, for images and destinations
constexpr uint32_t kMaxLineSize = 65536;      // bytes
constexpr uint64_t kMaxImageBytes = 1u << 28;
constexpr uint32_t kMaxVisibleRects = 1024;
constexpr size_t kImageSlack = 64;            // spare bytes behind every image buffer
constexpr uint32_t kDefaultScreenWidth = 1920;
constexpr uint32_t kDefaultScreenHeight = 1080;

struct ImageBuffer {
    bool fInUse = false;
    uint32_t fccColorSpace = 0;
    uint32_t ulWidth = 0, ulHeight = 0, ulLineSize = 0;
    uint8_t* pb = nullptr;                // the image, ours or the caller's
    std::unique_ptr<uint8_t[]> pbOwned;   // set when the module allocated it
};

// A validated blitter set-up, in the terms the blit needs.
struct BlitSetup {
    uint32_t ulSrcX, ulSrcY, ulSrcWidth, ulSrcHeight;
    int iDstWidth, iDstHeight;
    bool fInvert;
    int32_t lScreenX, lScreenY;   // the destination's lower-left corner on the screen
    std::vector<RECTL> rects;     // visible parts, relative to that corner, clipped, non-empty
    int iRowFirst, iRowEnd;       // the picture rows (top row first) the rectangles touch
};

struct Instance {
    bool fOpen = false;
    uint32_t ulGeneration = 0;
    std::vector<ImageBuffer> buffers;  // buffer number n is buffers[n - 1]
    bool fSetUp = false;
    BlitSetup setup;
    std::unique_ptr<dive::PictureScaler> scaler;
};

std::mutex gLock;

// Entry points report a failed allocation as an error code: no exception
// leaves the module.
template <class Body>
uint32_t Guarded(Body body) {
    try {
        return body();
    } catch (const std::exception&) {
        return DIVE_ERR_ALLOCATION_ERROR;
    }
}
Instance gaInstances[kMaxInstances];
// The screen record stays the platform layer's: it may fill in the screen
// size after attaching, so the module reads it at every use.
const DiveScreen* gpScreen = nullptr;

// Handles carry the slot and a generation count, so that the handle of a
// closed instance stays invalid after its slot is reused.
HDIVE MakeHandle(uint32_t slot, uint32_t generation) { return generation * kMaxInstances + slot; }

Instance* FindInstance(HDIVE hDive) {
    Instance& inst = gaInstances[hDive % kMaxInstances];
    if (!inst.fOpen || MakeHandle(hDive % kMaxInstances, inst.ulGeneration) != hDive) return nullptr;
    return &inst;
}

ImageBuffer* FindBuffer(Instance& inst, uint32_t ulBuffer) {
    if (ulBuffer == 0 || ulBuffer > inst.buffers.size()) return nullptr;
    ImageBuffer& buf = inst.buffers[ulBuffer - 1];
    return buf.fInUse ? &buf : nullptr;
}

// The row functions for a new instance: the widest SIMD twin the processor
// has, unless KAVIRO_DIVE_ROWS names a narrower one ("plain", "ssse3" or
// "avx2"), which is how the twins are compared and timed.
dive::RowFunctions ChooseRowFunctions() {
    const char* psz = std::getenv("KAVIRO_DIVE_ROWS");
    const std::string_view choice = psz != nullptr ? psz : "";
    dive::RowFunctions functions = dive::PlainRowFunctions();
    if (choice == "plain") return functions;
    if (choice != "ssse3" && choice != "avx2" && dive::Avx512RowFunctions(&functions)) return functions;
    if (choice != "ssse3" && dive::Avx2RowFunctions(&functions)) return functions;
    dive::Ssse3RowFunctions(&functions);
    return functions;
}

// Whether large blits use a second thread. The player keeps two threads
// busy, the decoder and the one that blits, so a helper pays only where a
// third processor is free for it; on fewer it takes its time from the
// decoder. KAVIRO_DIVE_THREADS=1 gives blits no helper, =2 gives them the
// helper whatever the processors. Without the helper, large
// blits are offered in pieces to threads waiting for a lock (the scaler's
// SetWaitWorkOffer), which use no time the decoder needs.
bool UseHelperThread() {
    const char* psz = std::getenv("KAVIRO_DIVE_THREADS");
    const std::string_view choice = psz != nullptr ? psz : "";
    if (choice == "1") return false;
    return choice == "2" || std::thread::hardware_concurrency() >= 3;
}

// The chrominance planes of a Y2X2 image: (W/2) x (H/2) samples each, lines
// of half the line size, red difference first.
uint32_t ChromaLineSize(const ImageBuffer& buf) { return buf.ulLineSize / 2; }

// The bytes a Y2X2 or GREY image needs. A Y2X2 image also has room for the
// program's copy of W × H + 2 × (W × H / 4) bytes, which for odd sizes is
// more than the planes take.
uint64_t ImageBytes(uint32_t fcc, uint64_t w, uint64_t h, uint64_t lineSize) {
    if (fcc == FOURCC_GREY || fcc == FOURCC_RGB3) return lineSize * h;
    const uint64_t planar = lineSize * h + 2 * (lineSize / 2) * (h / 2);
    return std::max(planar, w * h + 2 * (w * h / 4));
}

uint32_t CheckSetup(const SETUP_BLITTER& s, BlitSetup& out) {
    if (s.ulStructLen < sizeof(SETUP_BLITTER)) return DIVE_ERR_INSUFFICIENT_LENGTH;
    if (s.fccSrcColorFormat != FOURCC_GREY && s.fccSrcColorFormat != FOURCC_Y2X2) return DIVE_ERR_SOURCE_FORMAT;
    if (s.fccDstColorFormat != 0 && s.fccDstColorFormat != FOURCC_RGB3) return DIVE_ERR_INVALID_CONVERSION;
    if (s.ulSrcWidth == 0 || s.ulSrcHeight == 0 || s.ulSrcWidth > kMaxSide || s.ulSrcHeight > kMaxSide ||
        s.ulSrcPosX >= kMaxSide || s.ulSrcPosY >= kMaxSide || s.ulDstWidth == 0 || s.ulDstHeight == 0 ||
        s.ulDstWidth > kMaxSide || s.ulDstHeight > kMaxSide)
        return DIVE_ERR_INVALID_CONVERSION;
    if (s.ulNumDstRects > kMaxVisibleRects || (s.ulNumDstRects > 0 && s.pVisDstRects == nullptr))
        return DIVE_ERR_INVALID_CONVERSION;
    const int64_t screenX = int64_t(s.lScreenPosX) + s.lDstPosX;
    const int64_t screenY = int64_t(s.lScreenPosY) + s.lDstPosY;
    if (screenX < INT32_MIN || screenX > INT32_MAX || screenY < INT32_MIN || screenY > INT32_MAX)
        return DIVE_ERR_INVALID_CONVERSION;

    out.ulSrcX = s.ulSrcPosX;
    out.ulSrcY = s.ulSrcPosY;
    out.ulSrcWidth = s.ulSrcWidth;
    out.ulSrcHeight = s.ulSrcHeight;
    out.iDstWidth = int(s.ulDstWidth);
    out.iDstHeight = int(s.ulDstHeight);
    out.fInvert = s.fInvert != 0;
    out.lScreenX = int32_t(screenX);
    out.lScreenY = int32_t(screenY);

    // Visible rectangles come in window coordinates; the screen takes them
    // relative to the destination's corner, inside the destination.
    out.rects.clear();
    int64_t top = 0, bottom = out.iDstHeight;
    for (uint32_t i = 0; i < s.ulNumDstRects; ++i) {
        const RECTL& r = s.pVisDstRects[i];
        const int64_t xl = std::max<int64_t>(int64_t(r.xLeft) - s.lDstPosX, 0);
        const int64_t xr = std::min<int64_t>(int64_t(r.xRight) - s.lDstPosX, out.iDstWidth);
        const int64_t yb = std::max<int64_t>(int64_t(r.yBottom) - s.lDstPosY, 0);
        const int64_t yt = std::min<int64_t>(int64_t(r.yTop) - s.lDstPosY, out.iDstHeight);
        if (xl >= xr || yb >= yt) continue;
        out.rects.push_back({int32_t(xl), int32_t(yb), int32_t(xr), int32_t(yt)});
        top = std::max(top, yt);
        bottom = std::min(bottom, yb);
    }
    out.iRowFirst = int(out.iDstHeight - top);
    out.iRowEnd = int(out.iDstHeight - bottom);
    return DIVE_SUCCESS;
}

// Bytes a pixel of an image's first plane.
uint32_t PixelBytes(uint32_t fcc) { return fcc == FOURCC_RGB3 ? 3 : 1; }

// The part of the image the set-up asks for, cut to the image.
bool DescribeSource(const ImageBuffer& buf, const BlitSetup& s, dive::SourcePicture& src) {
    if (s.ulSrcX >= buf.ulWidth || s.ulSrcY >= buf.ulHeight) return false;
    src.fColor = buf.fccColorSpace == FOURCC_Y2X2;
    src.x0 = int(s.ulSrcX);
    src.y0 = int(s.ulSrcY);
    src.w = int(std::min(s.ulSrcWidth, buf.ulWidth - s.ulSrcX));
    src.h = int(std::min(s.ulSrcHeight, buf.ulHeight - s.ulSrcY));
    src.luma = {buf.pb, int(buf.ulLineSize), int(buf.ulWidth), int(buf.ulHeight)};
    if (src.fColor) {
        const uint32_t line = ChromaLineSize(buf);
        const int cols = int(buf.ulWidth / 2), rows = int(buf.ulHeight / 2);
        const uint8_t* pbCr = buf.pb + size_t(buf.ulLineSize) * buf.ulHeight;
        const uint8_t* pbCb = pbCr + size_t(line) * size_t(rows);
        src.cr = {pbCr, int(line), cols, rows};
        src.cb = {pbCb, int(line), cols, rows};
    }
    return true;
}

}  // namespace

DIVE_EXPORT void DiveAttachScreen(const DiveScreen* pScreen) {
    std::lock_guard lock(gLock);
    gpScreen = pScreen;
}

// The module draws 24-bit RGB pictures through the platform layer: no
// direct screen access, no bank switching, no aperture. The resolution is
// the attached screen's (1920 x 1080 without one). Only the screen
// (buffer 0) can be queried.
DIVE_EXPORT uint32_t DiveQueryCaps(DIVE_CAPS* pCaps, uint32_t ulBuffer) {
    if (pCaps == nullptr || pCaps->ulStructLen < sizeof(DIVE_CAPS)) return DIVE_ERR_INSUFFICIENT_LENGTH;
    if (ulBuffer != 0) return DIVE_ERR_INVALID_BUFFER_NUMBER;
    std::lock_guard lock(gLock);
    const bool fSize = gpScreen != nullptr && gpScreen->ulWidth != 0 && gpScreen->ulHeight != 0;
    pCaps->ulPlaneCount = 1;
    pCaps->fScreenDirect = 0;
    pCaps->fBankSwitched = 0;
    pCaps->ulDepth = 24;
    pCaps->ulHorizontalResolution = fSize ? gpScreen->ulWidth : kDefaultScreenWidth;
    pCaps->ulVerticalResolution = fSize ? gpScreen->ulHeight : kDefaultScreenHeight;
    pCaps->ulScanLineBytes = pCaps->ulHorizontalResolution * 3;
    pCaps->fccColorEncoding = FOURCC_RGB3;
    pCaps->ulApertureSize = 0;
    const uint32_t afcc[] = {FOURCC_GREY, FOURCC_Y2X2};
    pCaps->ulInputFormats = 2;
    pCaps->ulOutputFormats = 1;
    if (pCaps->pFormatData != nullptr && pCaps->ulFormatLength >= sizeof(afcc))
        std::memcpy(pCaps->pFormatData, afcc, sizeof(afcc));
    return DIVE_SUCCESS;
}

// Screen and off-screen instances behave alike; there is no frame buffer to
// hand out, so *ppFrameBuffer becomes null.
DIVE_EXPORT uint32_t DiveOpen(HDIVE* phDive, uint32_t /*fNonScreen*/, void** ppFrameBuffer) {
    if (phDive == nullptr) return DIVE_ERR_INVALID_INSTANCE;
    std::lock_guard lock(gLock);
    for (uint32_t slot = 0; slot < kMaxInstances; ++slot) {
        Instance& inst = gaInstances[slot];
        if (inst.fOpen) continue;
        std::unique_ptr<dive::PictureScaler> scaler(
            new (std::nothrow) dive::PictureScaler(ChooseRowFunctions(), UseHelperThread()));
        if (!scaler) return DIVE_ERR_ALLOCATION_ERROR;
        inst.ulGeneration = inst.ulGeneration % (UINT32_MAX / kMaxInstances - 1) + 1;
        inst.fOpen = true;
        inst.fSetUp = false;
        inst.buffers.clear();
        inst.scaler = std::move(scaler);
        *phDive = MakeHandle(slot, inst.ulGeneration);
        if (ppFrameBuffer != nullptr) *ppFrameBuffer = nullptr;
        return DIVE_SUCCESS;
    }
    return DIVE_ERR_TOO_MANY_INSTANCES;
}

DIVE_EXPORT uint32_t DiveClose(HDIVE hDive) {
    std::lock_guard lock(gLock);
    Instance* inst = FindInstance(hDive);
    if (inst == nullptr) return DIVE_ERR_INVALID_INSTANCE;
    inst->fOpen = false;
    inst->fSetUp = false;
    inst->buffers.clear();
    inst->buffers.shrink_to_fit();
    inst->scaler.reset();
    return DIVE_SUCCESS;
}

// No set-up stops drawing; so does a set-up that is refused.
DIVE_EXPORT uint32_t DiveSetupBlitter(HDIVE hDive, SETUP_BLITTER* pSetup) {
    std::lock_guard lock(gLock);
    Instance* inst = FindInstance(hDive);
    if (inst == nullptr) return DIVE_ERR_INVALID_INSTANCE;
    inst->fSetUp = false;
    if (pSetup == nullptr) return DIVE_SUCCESS;
    const uint32_t rc = Guarded([&] { return CheckSetup(*pSetup, inst->setup); });
    inst->fSetUp = rc == DIVE_SUCCESS;
    return rc;
}

namespace {

// The whole scaled picture into an "RGB3" image of the destination's size,
// whatever the visible rectangles say.
uint32_t BlitToImage(Instance& inst, const ImageBuffer& buf, ImageBuffer& dst) {
    const BlitSetup& s = inst.setup;
    if (dst.fccColorSpace != FOURCC_RGB3 || dst.ulWidth != uint32_t(s.iDstWidth) ||
        dst.ulHeight != uint32_t(s.iDstHeight))
        return DIVE_ERR_INVALID_CONVERSION;
    dive::SourcePicture src;
    if (!DescribeSource(buf, s, src)) return DIVE_ERR_INVALID_CONVERSION;
    inst.scaler->SetWaitWorkOffer(nullptr, nullptr);
    const uint32_t rc = Guarded([&] {
        inst.scaler->Scale(src, s.iDstWidth, s.iDstHeight, s.fInvert, 0, s.iDstHeight);
        return DIVE_SUCCESS;
    });
    if (rc != DIVE_SUCCESS) return rc;
    const uint8_t* pbRgb = inst.scaler->Rgb();
    const size_t cbRow = size_t(s.iDstWidth) * 3;
    for (int y = 0; y < s.iDstHeight; ++y)
        std::memcpy(dst.pb + size_t(y) * dst.ulLineSize, pbRgb + size_t(y) * size_t(inst.scaler->Stride()), cbRow);
    return DIVE_SUCCESS;
}

}  // namespace

// Destination 0 is the screen; any other is an "RGB3" image of the
// instance. Without a set-up, an attached screen or a visible rectangle
// there is nothing to draw on the screen, and the blit succeeds without
// drawing: the program calls it on every paint.
DIVE_EXPORT uint32_t DiveBlitImage(HDIVE hDive, uint32_t ulSrcBuffer, uint32_t ulDstBuffer) {
    std::lock_guard lock(gLock);
    Instance* inst = FindInstance(hDive);
    if (inst == nullptr) return DIVE_ERR_INVALID_INSTANCE;
    const ImageBuffer* buf = FindBuffer(*inst, ulSrcBuffer);
    if (buf == nullptr) return DIVE_ERR_INVALID_BUFFER_NUMBER;
    if (buf->fccColorSpace != FOURCC_GREY && buf->fccColorSpace != FOURCC_Y2X2) return DIVE_ERR_SOURCE_FORMAT;
    if (ulDstBuffer != 0) {
        ImageBuffer* dst = FindBuffer(*inst, ulDstBuffer);
        if (dst == nullptr || dst == buf) return DIVE_ERR_INVALID_BUFFER_NUMBER;
        if (!inst->fSetUp) return DIVE_ERR_INVALID_CONVERSION;
        return BlitToImage(*inst, *buf, *dst);
    }
    if (!inst->fSetUp || gpScreen == nullptr || gpScreen->pfnDraw == nullptr || inst->setup.rects.empty())
        return DIVE_SUCCESS;

    // The image's own colour space decides how it is read, whatever the
    // set-up says, so a GREY image is never read as a larger Y2X2 one.
    const BlitSetup& s = inst->setup;
    dive::SourcePicture src;
    if (!DescribeSource(*buf, s, src)) return DIVE_SUCCESS;
    inst->scaler->SetWaitWorkOffer(gpScreen->pfnOfferWaitWork, gpScreen->pContext);
    // A destination that is visible as a whole goes straight into the pels
    // of the window that shows it, when the screen lends them.
    if (s.rects.size() == 1 && s.rects[0].xLeft == 0 && s.rects[0].yBottom == 0 &&
        s.rects[0].xRight == s.iDstWidth && s.rects[0].yTop == s.iDstHeight && gpScreen->pfnBeginPels != nullptr &&
        gpScreen->pfnEndPels != nullptr) {
        int32_t iPelStride = 0;
        if (uint32_t* pulPels = gpScreen->pfnBeginPels(gpScreen->pContext, s.lScreenX, s.lScreenY, s.iDstWidth,
                                                       s.iDstHeight, &iPelStride)) {
            const uint32_t rc = Guarded([&] {
                inst->scaler->ScaleToPels(src, s.iDstWidth, s.iDstHeight, s.fInvert, 0, s.iDstHeight, pulPels,
                                          iPelStride);
                return DIVE_SUCCESS;
            });
            gpScreen->pfnEndPels(gpScreen->pContext, s.lScreenX, s.lScreenY, s.iDstWidth, s.iDstHeight);
            return rc;
        }
    }
    const uint32_t rc = Guarded([&] {
        inst->scaler->Scale(src, s.iDstWidth, s.iDstHeight, s.fInvert, s.iRowFirst, s.iRowEnd);
        return DIVE_SUCCESS;
    });
    if (rc != DIVE_SUCCESS) return rc;
    gpScreen->pfnDraw(gpScreen->pContext, s.lScreenX, s.lScreenY, s.iDstWidth, s.iDstHeight,
                      inst->scaler->Rgb(), inst->scaler->Stride(), s.rects.data(), uint32_t(s.rects.size()));
    return DIVE_SUCCESS;
}

// A true-colour screen has no palette to follow.
DIVE_EXPORT uint32_t DiveSetDestinationPalette(HDIVE hDive, uint32_t /*ulStart*/, uint32_t /*ulCount*/,
                                               uint8_t* /*pbRGB2Palette*/) {
    std::lock_guard lock(gLock);
    return FindInstance(hDive) != nullptr ? DIVE_SUCCESS : DIVE_ERR_INVALID_INSTANCE;
}

// Line size 0 means lines of the image's width (three bytes a pixel in
// "RGB3"). The module's own buffers start black; caller memory is used as
// it is and must be large enough.
DIVE_EXPORT uint32_t DiveAllocImageBuffer(HDIVE hDive, uint32_t* pulBuffer, uint32_t fccColorSpace,
                                          uint32_t ulWidth, uint32_t ulHeight, uint32_t ulLineSize,
                                          uint8_t* pbImageBuffer) {
    std::lock_guard lock(gLock);
    Instance* inst = FindInstance(hDive);
    if (inst == nullptr) return DIVE_ERR_INVALID_INSTANCE;
    if (pulBuffer == nullptr) return DIVE_ERR_INVALID_BUFFER_NUMBER;
    if (fccColorSpace != FOURCC_GREY && fccColorSpace != FOURCC_Y2X2 && fccColorSpace != FOURCC_RGB3)
        return DIVE_ERR_SOURCE_FORMAT;
    if (ulWidth == 0 || ulHeight == 0 || ulWidth > kMaxSide || ulHeight > kMaxSide) return DIVE_ERR_ALLOCATION_ERROR;
    const uint32_t cbMinLine = ulWidth * PixelBytes(fccColorSpace);
    const uint32_t lineSize = ulLineSize == 0 ? cbMinLine : ulLineSize;
    if (lineSize < cbMinLine || lineSize > kMaxLineSize) return DIVE_ERR_INVALID_LINESIZE;
    const uint64_t cb = ImageBytes(fccColorSpace, ulWidth, ulHeight, lineSize);
    if (cb > kMaxImageBytes) return DIVE_ERR_ALLOCATION_ERROR;

    size_t index = 0;
    while (index < inst->buffers.size() && inst->buffers[index].fInUse) ++index;
    if (index == kMaxImageBuffers) return DIVE_ERR_ALLOCATION_ERROR;
    ImageBuffer buf;
    buf.fccColorSpace = fccColorSpace;
    buf.ulWidth = ulWidth;
    buf.ulHeight = ulHeight;
    buf.ulLineSize = lineSize;
    if (pbImageBuffer != nullptr) {
        buf.pb = pbImageBuffer;
    } else {
        buf.pbOwned.reset(new (std::nothrow) uint8_t[size_t(cb) + kImageSlack]);
        if (!buf.pbOwned) return DIVE_ERR_ALLOCATION_ERROR;
        buf.pb = buf.pbOwned.get();
        const size_t cbLuma = size_t(lineSize) * ulHeight;
        if (fccColorSpace == FOURCC_RGB3) {
            std::memset(buf.pb, 0, size_t(cb) + kImageSlack);
        } else {
            std::memset(buf.pb, 16, cbLuma);
            std::memset(buf.pb + cbLuma, 128, size_t(cb) + kImageSlack - cbLuma);
        }
    }
    buf.fInUse = true;
    if (index == inst->buffers.size()) {
        const uint32_t rc = Guarded([&] {
            inst->buffers.push_back(std::move(buf));
            return DIVE_SUCCESS;
        });
        if (rc != DIVE_SUCCESS) return rc;
    } else {
        inst->buffers[index] = std::move(buf);
    }
    *pulBuffer = uint32_t(index + 1);
    return DIVE_SUCCESS;
}

DIVE_EXPORT uint32_t DiveFreeImageBuffer(HDIVE hDive, uint32_t ulBuffer) {
    std::lock_guard lock(gLock);
    Instance* inst = FindInstance(hDive);
    if (inst == nullptr) return DIVE_ERR_INVALID_INSTANCE;
    ImageBuffer* buf = FindBuffer(*inst, ulBuffer);
    if (buf == nullptr) return DIVE_ERR_INVALID_BUFFER_NUMBER;
    *buf = ImageBuffer{};
    return DIVE_SUCCESS;
}

// The address of the whole image; the line length is the luminance line
// size and the line count the image height (the chrominance planes of a
// Y2X2 image follow the luminance lines).
DIVE_EXPORT uint32_t DiveBeginImageBufferAccess(HDIVE hDive, uint32_t ulBuffer, uint8_t** ppbImageBuffer,
                                                uint32_t* pulBufferScanLineBytes, uint32_t* pulBufferScanLines) {
    std::lock_guard lock(gLock);
    Instance* inst = FindInstance(hDive);
    if (inst == nullptr) return DIVE_ERR_INVALID_INSTANCE;
    const ImageBuffer* buf = FindBuffer(*inst, ulBuffer);
    if (buf == nullptr) return DIVE_ERR_INVALID_BUFFER_NUMBER;
    if (ppbImageBuffer != nullptr) *ppbImageBuffer = buf->pb;
    if (pulBufferScanLineBytes != nullptr) *pulBufferScanLineBytes = buf->ulLineSize;
    if (pulBufferScanLines != nullptr) *pulBufferScanLines = buf->ulHeight;
    return DIVE_SUCCESS;
}

DIVE_EXPORT uint32_t DiveEndImageBufferAccess(HDIVE hDive, uint32_t ulBuffer) {
    std::lock_guard lock(gLock);
    Instance* inst = FindInstance(hDive);
    if (inst == nullptr) return DIVE_ERR_INVALID_INSTANCE;
    return FindBuffer(*inst, ulBuffer) != nullptr ? DIVE_SUCCESS : DIVE_ERR_INVALID_BUFFER_NUMBER;
}

// The entry points keep the signatures the program looks them up with.
static_assert(std::is_same_v<decltype(&DiveQueryCaps), PFN_DiveQueryCaps>);
static_assert(std::is_same_v<decltype(&DiveOpen), PFN_DiveOpen>);
static_assert(std::is_same_v<decltype(&DiveClose), PFN_DiveClose>);
static_assert(std::is_same_v<decltype(&DiveSetupBlitter), PFN_DiveSetupBlitter>);
static_assert(std::is_same_v<decltype(&DiveBlitImage), PFN_DiveBlitImage>);
static_assert(std::is_same_v<decltype(&DiveSetDestinationPalette), PFN_DiveSetDestinationPalette>);
static_assert(std::is_same_v<decltype(&DiveAllocImageBuffer), PFN_DiveAllocImageBuffer>);
static_assert(std::is_same_v<decltype(&DiveFreeImageBuffer), PFN_DiveFreeImageBuffer>);
static_assert(std::is_same_v<decltype(&DiveBeginImageBufferAccess), PFN_DiveBeginImageBufferAccess>);
static_assert(std::is_same_v<decltype(&DiveEndImageBufferAccess), PFN_DiveEndImageBufferAccess>);
static_assert(std::is_same_v<decltype(&DiveAttachScreen), PFN_DiveAttachScreen>);
