// A DIVE module for tests, loaded at run time like the real one. Its screen
// depth and colour encoding are set by the test, each entry point can be
// made to fail with a chosen code, and it counts the image buffers alive,
// the calls made and the last blitter set-up.
//
// Built twice: complete, and (with FAKE_DIVE_LACKS_BLIT) without the
// DiveBlitImage entry point, to stand for a damaged module.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dive.h"
#include "tests/gui/fake_dive.h"

// FAKE_EXPORT gives each entry point C linkage and default visibility, so the program can find it
// by its plain name at run time, just as the test support finds FakeDiveControl.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// There is one state for the loaded module, and it outlives any single binding. That is why the
// paint tests copy cLiveBuffers before resetting the rest.
FakeDiveState state;

// Callers pass only FakeDiveEntry constants, so the index stays below FAKE_ENTRIES.
uint32_t Fails(uint32_t ulEntry) { return state.aulFailWith[ulEntry]; }

// A freed slot is reset to its defaults and reused by the next allocation.
struct Buffer {
    bool fInUse = false;
    uint32_t fcc = 0;
    uint32_t ulWidth = 0, ulHeight = 0;
    std::vector<uint8_t> ab;
};
// Slot i holds buffer number i + 1, so number 0 never names a buffer.
std::vector<Buffer> aBuffers;

// Number 0, a number past the last slot or a freed slot gives null. For example, with two slots
// number 3 is refused and number 2 maps to aBuffers[1].
Buffer* Find(uint32_t ulBuffer) {
    if (ulBuffer == 0 || ulBuffer > aBuffers.size() || !aBuffers[ulBuffer - 1].fInUse) return nullptr;
    return &aBuffers[ulBuffer - 1];
}

}  // namespace

FAKE_EXPORT FakeDiveState* FakeDiveControl() { return &state; }

// Each entry point counts the call before anything else, even a call set to fail, so tests see
// attempts as well as successes.
FAKE_EXPORT uint32_t DiveQueryCaps(DIVE_CAPS* pCaps, uint32_t) {
    ++state.acCalls[FAKE_QUERYCAPS];
    if (uint32_t ul = Fails(FAKE_QUERYCAPS)) return ul;
    pCaps->ulPlaneCount = 1;
    pCaps->fScreenDirect = 1;
    pCaps->fBankSwitched = 0;
    pCaps->ulDepth = state.ulDepth;
    pCaps->ulHorizontalResolution = 1024;
    pCaps->ulVerticalResolution = 768;
    // This is bytes per pel rounded up, times 1024 pels. Depth 24 gives 3 * 1024 = 3072, and depth
    // 15 gives 2 * 1024 = 2048.
    pCaps->ulScanLineBytes = 1024 * ((state.ulDepth + 7) / 8);
    pCaps->fccColorEncoding = state.fccEncoding;
    pCaps->ulApertureSize = 0;
    pCaps->ulInputFormats = 2;
    pCaps->ulOutputFormats = 1;
    return DIVE_SUCCESS;
}

// On success the handle is always 7. Nothing is kept per handle, and every other entry point
// ignores the handle it gets.
FAKE_EXPORT uint32_t DiveOpen(HDIVE* phDive, uint32_t, void**) {
    ++state.acCalls[FAKE_OPEN];
    if (uint32_t ul = Fails(FAKE_OPEN)) return ul;
    *phDive = 7;
    return DIVE_SUCCESS;
}

// Closing frees no buffers, so cLiveBuffers is left as it was.
FAKE_EXPORT uint32_t DiveClose(HDIVE) {
    ++state.acCalls[FAKE_CLOSE];
    return Fails(FAKE_CLOSE);
}

FAKE_EXPORT uint32_t DiveSetupBlitter(HDIVE, SETUP_BLITTER* pSetup) {
    ++state.acCalls[FAKE_SETUPBLITTER];
    if (uint32_t ul = Fails(FAKE_SETUPBLITTER)) return ul;
    // A null set-up is recorded as a flag. The tests read it after hiding the window.
    state.fLastSetupNone = pSetup == nullptr;
    if (pSetup != nullptr) {
        state.lastSetup = *pSetup;
        // At most 50 rectangles, the size of arclLastRects, are copied, and cLastRects keeps the
        // copied count: a set-up with 80 rectangles records 50.
        state.cLastRects = pSetup->ulNumDstRects < 50 ? pSetup->ulNumDstRects : 50;
        std::memcpy(state.arclLastRects, pSetup->pVisDstRects, state.cLastRects * sizeof(RECTL));
    }
    return DIVE_SUCCESS;
}

#ifndef FAKE_DIVE_LACKS_BLIT
FAKE_EXPORT uint32_t DiveBlitImage(HDIVE, uint32_t ulSrcBuffer, uint32_t) {
    ++state.acCalls[FAKE_BLITIMAGE];
    // The buffer is recorded and the hook runs before the failure code is read, so a failing blit
    // still shows in ulLastBlitBuffer and still calls pfnOnBlit.
    state.ulLastBlitBuffer = ulSrcBuffer;
    if (state.pfnOnBlit != nullptr) state.pfnOnBlit();
    return Fails(FAKE_BLITIMAGE);
}
#endif

FAKE_EXPORT uint32_t DiveSetDestinationPalette(HDIVE, uint32_t, uint32_t, uint8_t*) {
    ++state.acCalls[FAKE_SETPALETTE];
    return Fails(FAKE_SETPALETTE);
}

FAKE_EXPORT uint32_t DiveAllocImageBuffer(HDIVE, uint32_t* pulBuffer, uint32_t fcc, uint32_t ulWidth,
                                          uint32_t ulHeight, uint32_t, uint8_t*) {
    ++state.acCalls[FAKE_ALLOC];
    if (uint32_t ul = Fails(FAKE_ALLOC)) return ul;
    // This takes the lowest freed slot, or appends one when all are in use. After number 1 of two
    // is freed, the next allocation gets number 1 again.
    size_t i = 0;
    while (i < aBuffers.size() && aBuffers[i].fInUse) ++i;
    if (i == aBuffers.size()) aBuffers.emplace_back();
    Buffer& b = aBuffers[i];
    b.fInUse = true;
    b.fcc = fcc;
    b.ulWidth = ulWidth;
    b.ulHeight = ulHeight;
    const size_t cb = size_t(ulWidth) * ulHeight;
    // FOURCC_GREY needs one byte per pel. Any other format gets a full plane plus two quarter-size
    // planes: 176 x 144 gives 25344 + 2 * 6336 = 38016 bytes.
    b.ab.assign(fcc == FOURCC_GREY ? cb : cb + 2 * (cb / 4), 0);
    // This count is reached only on success, since a configured failure returns earlier.
    ++state.cLiveBuffers;
    state.ulLastFcc = fcc;
    *pulBuffer = uint32_t(i + 1);
    return DIVE_SUCCESS;
}

FAKE_EXPORT uint32_t DiveFreeImageBuffer(HDIVE, uint32_t ulBuffer) {
    ++state.acCalls[FAKE_FREE];
    Buffer* b = Find(ulBuffer);
    // An unknown or already freed number is refused before the configured code is read, and then
    // nothing changes.
    if (b == nullptr) return DIVE_ERR_INVALID_BUFFER_NUMBER;
    // A failing free still releases, so the count stays true.
    *b = Buffer{};
    --state.cLiveBuffers;
    return Fails(FAKE_FREE);
}

FAKE_EXPORT uint32_t DiveBeginImageBufferAccess(HDIVE, uint32_t ulBuffer, uint8_t** ppb, uint32_t* pulLine,
                                                uint32_t* pulLines) {
    ++state.acCalls[FAKE_BEGIN];
    // The configured failure is checked before the lookup, so it wins even for a bad number.
    if (uint32_t ul = Fails(FAKE_BEGIN)) return ul;
    Buffer* b = Find(ulBuffer);
    if (b == nullptr) return DIVE_ERR_INVALID_BUFFER_NUMBER;
    *ppb = b->ab.data();
    *pulLine = b->ulWidth;
    *pulLines = b->ulHeight;
    // The pointer and full size are kept so a test can read what the program wrote into the
    // buffer.
    state.pbLastAccess = b->ab.data();
    state.cbLastAccess = b->ab.size();
    return DIVE_SUCCESS;
}

// Ending access only counts the call and answers the configured code. The buffer stays reachable
// through pbLastAccess.
FAKE_EXPORT uint32_t DiveEndImageBufferAccess(HDIVE, uint32_t) {
    ++state.acCalls[FAKE_END];
    return Fails(FAKE_END);
}
