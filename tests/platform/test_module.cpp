// A run-time module for the loader's tests: it has some entry points and
// lacks others, and keeps the screen it is handed so a test can draw on it.
#include <cstdint>

#include "platform/dive.h"

namespace {
const DiveScreen* pScreen = nullptr;
int cAttached = 0;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void DiveAttachScreen(const DiveScreen* p) {
    pScreen = p;
    ++cAttached;
}

__attribute__((visibility("default"))) int TestModuleAnswer() { return 42; }

__attribute__((visibility("default"))) int TestModuleAttachCount() { return cAttached; }

__attribute__((visibility("default"))) uint32_t TestModuleScreenDepth() { return pScreen ? pScreen->ulDepth : 0; }

// Draws a w x h picture (3 bytes a pel, top row first) at screen position
// (x, y) inside the given rectangles; false without a screen.
__attribute__((visibility("default"))) int TestModuleDraw(int32_t x, int32_t y, int32_t w, int32_t h,
                                                          const uint8_t* pbRgb, const RECTL* prcl, uint32_t c) {
    if (pScreen == nullptr || pScreen->pfnDraw == nullptr) return 0;
    pScreen->pfnDraw(pScreen->pContext, x, y, w, h, pbRgb, w * 3, prcl, c);
    return 1;
}
}
