// The controls of the test DIVE module (fake_dive_module.cpp), reached
// through its exported FakeDiveControl.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dive.h"

enum FakeDiveEntry {
    FAKE_QUERYCAPS,
    FAKE_OPEN,
    FAKE_CLOSE,
    FAKE_SETUPBLITTER,
    FAKE_BLITIMAGE,
    FAKE_SETPALETTE,
    FAKE_ALLOC,
    FAKE_FREE,
    FAKE_BEGIN,
    FAKE_END,
    FAKE_ENTRIES
};

struct FakeDiveState {
    uint32_t ulDepth = 24;
    uint32_t fccEncoding = FOURCC_BGR3;
    uint32_t aulFailWith[FAKE_ENTRIES] = {};  // not 0: the entry point answers that code
    int acCalls[FAKE_ENTRIES] = {};
    int cLiveBuffers = 0;
    uint32_t ulLastFcc = 0;
    uint32_t ulLastBlitBuffer = 0;
    bool fLastSetupNone = false;
    SETUP_BLITTER lastSetup{};
    RECTL arclLastRects[50] = {};
    uint32_t cLastRects = 0;
    uint8_t* pbLastAccess = nullptr;
    size_t cbLastAccess = 0;
    void (*pfnOnBlit)() = nullptr;  // called inside every blit
};

using PFN_FakeDiveControl = FakeDiveState* (*)();
