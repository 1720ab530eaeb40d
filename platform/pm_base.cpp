// The parts of the window services that need no window system: the reserved
// window handles, the last error, message-box dispatch and the resource
// tables.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/platform_internal.h"

namespace {
// The four receivers serve only as distinct objects whose addresses become the reserved handles
// below; nothing in this file reads or changes their contents.
MessageReceiver receiverDesktop;
MessageReceiver receiverObject;
MessageReceiver receiverTop;
MessageReceiver receiverBottom;
}  // namespace

// Each reserved handle is the address of its own receiver, so the four compare unequal to one
// another and to a null handle.
const HWND HWND_DESKTOP = &receiverDesktop;
const HWND HWND_OBJECT = &receiverObject;
const HWND HWND_TOP = &receiverTop;
const HWND HWND_BOTTOM = &receiverBottom;

// The HAB is ignored. The pending error is reset to 0 after it is read, so a second call right
// away returns 0 unless another call failed in between.
ULONG WinGetLastError(HAB) {
    const ULONG ulError = QueryLastPlatformError();
    SetLastPlatformError(0);
    return ulError;
}

// ---- Message boxes -------------------------------------------------------------

namespace {
std::mutex mutexBoxes;
MessageBoxPresenter pfnPresenter = nullptr;
MessageBoxRecorder pfnRecorder = nullptr;
void* pRecorderContext = nullptr;
}  // namespace

// KAVIRO_MESSAGE_BOXES=stderr, a test aid for runs of the whole program that
// nobody watches: no box is shown; each is written to standard error and
// answered MBID_OK, as without a window system.
static bool BoxesGoToStandardError() {
    // The lambda runs once, on the first call, so a change to the environment variable after that
    // point has no effect.
    static const bool fToStderr = [] {
        const char* psz = std::getenv("KAVIRO_MESSAGE_BOXES");
        return psz != nullptr && std::strcmp(psz, "stderr") == 0;
    }();
    return fToStderr;
}

// Passing nullptr removes the presenter; boxes then fall through to the standard-error path in
// WinMessageBox.
void SetMessageBoxPresenter(MessageBoxPresenter pfn) {
    std::lock_guard<std::mutex> lock(mutexBoxes);
    pfnPresenter = pfn;
}

// The recorder and its context are stored under one lock, so WinMessageBox never pairs one
// recorder with another recorder's context.
void SetMessageBoxRecorder(MessageBoxRecorder pfn, void* pContext) {
    std::lock_guard<std::mutex> lock(mutexBoxes);
    pfnRecorder = pfn;
    pRecorderContext = pContext;
}

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, const char* pszText, const char* pszTitle, ULONG idWindow,
                    ULONG flStyle) {
    // A null text becomes an empty string, so both the record and the fallback print have text to
    // use; a null title is kept as null in the record.
    const MessageBoxRecord box{hwndParent, hwndOwner, pszText ? pszText : "", pszTitle, idWindow, flStyle};
    MessageBoxRecorder pfnRecord;
    void* pContext;
    MessageBoxPresenter pfnShow;
    {
        // The hooks are copied under the lock and called after it is released, so a hook that
        // installs hooks or shows another box does not deadlock on mutexBoxes.
        std::lock_guard<std::mutex> lock(mutexBoxes);
        pfnRecord = pfnRecorder;
        pContext = pRecorderContext;
        pfnShow = pfnPresenter;
    }
    // The order of precedence is recorder first, even when KAVIRO_MESSAGE_BOXES=stderr; then the
    // presenter unless that setting is on; otherwise the box is printed and answered MBID_OK.
    if (pfnRecord) return pfnRecord(pContext, box);
    if (pfnShow && !BoxesGoToStandardError()) return pfnShow(box);
    // A null title prints as "Error", for example "Error: disk full".
    std::fprintf(stderr, "%s: %s\n", pszTitle ? pszTitle : "Error", box.pszText);
    return MBID_OK;
}

// ---- Resources ---------------------------------------------------------------------

namespace {
// This single mutex guards all six tables below.
std::mutex mutexResources;
// Only the pointer is stored, never a copy, so a registered template must stay alive until it is
// unregistered with nullptr.
std::map<ULONG, const MenuTemplate*> mapMenus;
std::map<ULONG, const DialogTemplate*> mapDialogs;
std::map<ULONG, const IconTemplate*> mapIcons;
std::map<ULONG, const BitmapTemplate*> mapBitmaps;
std::map<ULONG, const HelpTable*> mapHelpTables;
std::map<ULONG, const HelpSubtable*> mapHelpSubtables;

// A non-null pointer adds or replaces the entry for that id; nullptr removes it, and removing an
// absent id does nothing.
template <typename T>
void Register(std::map<ULONG, const T*>& map, ULONG id, const T* p) {
    std::lock_guard<std::mutex> lock(mutexResources);
    if (p)
        map[id] = p;
    else
        map.erase(id);
}
// Returns nullptr for an unknown id. The lock covers only the lookup, so the caller uses the
// pointer after the lock is released.
template <typename T>
const T* Find(const std::map<ULONG, const T*>& map, ULONG id) {
    std::lock_guard<std::mutex> lock(mutexResources);
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
}
}  // namespace

void RegisterMenuResource(ULONG id, const MenuTemplate* p) { Register(mapMenus, id, p); }
void RegisterDialogResource(ULONG id, const DialogTemplate* p) { Register(mapDialogs, id, p); }
void RegisterIconResource(ULONG id, const IconTemplate* p) { Register(mapIcons, id, p); }
void RegisterBitmapResource(ULONG id, const BitmapTemplate* p) { Register(mapBitmaps, id, p); }
void RegisterHelpTableResource(ULONG id, const HelpTable* p) { Register(mapHelpTables, id, p); }
void RegisterHelpSubtableResource(ULONG id, const HelpSubtable* p) { Register(mapHelpSubtables, id, p); }
const MenuTemplate* FindMenuResource(ULONG id) { return Find(mapMenus, id); }
const DialogTemplate* FindDialogResource(ULONG id) { return Find(mapDialogs, id); }
const IconTemplate* FindIconResource(ULONG id) { return Find(mapIcons, id); }
const BitmapTemplate* FindBitmapResource(ULONG id) { return Find(mapBitmaps, id); }
const HelpTable* FindHelpTableResource(ULONG id) { return Find(mapHelpTables, id); }
const HelpSubtable* FindHelpSubtableResource(ULONG id) { return Find(mapHelpSubtables, id); }

// The HMODULE is ignored; only ids registered through RegisterBitmapResource are found. The result
// is an 8-bit indexed bitmap scaled by nearest sample to cx by cy.
HBITMAP GpiLoadBitmap(HPS hps, HMODULE, ULONG idBitmap, LONG cx, LONG cy) {
    const BitmapTemplate* pTemplate = FindBitmapResource(idBitmap);
    if (pTemplate == nullptr) return FailWith(PMERR_RESOURCE_NOT_FOUND, HBITMAP(nullptr));
    // Template sizes must be 1..4096 with 1..256 colours and non-null tables. A requested size may
    // be 0..4096, and 0 means the template's own size.
    if (pTemplate->cx <= 0 || pTemplate->cy <= 0 || pTemplate->cx > 4096 || pTemplate->cy > 4096 ||
        pTemplate->cColors == 0 || pTemplate->cColors > 256 || pTemplate->aulColors == nullptr ||
        pTemplate->abPels == nullptr || cx < 0 || cy < 0 || cx > 4096 || cy > 4096)
        return FailWith(PMERR_INVALID_PARAMETER, HBITMAP(nullptr));
    // If either dimension is 0, both are taken from the template, so cx=32 with cy=0 yields the
    // template's size rather than 32 wide.
    if (cx == 0 || cy == 0) {
        cx = pTemplate->cx;
        cy = pTemplate->cy;
    }
    // The header, then the colour table of the resource's colours.
    std::vector<uint8_t> abInfo(sizeof(BITMAPINFOHEADER2) + sizeof(RGB2) * pTemplate->cColors, 0);
    auto* pbmi = reinterpret_cast<BITMAPINFO2*>(abInfo.data());
    pbmi->cbFix = sizeof(BITMAPINFOHEADER2);
    pbmi->cx = ULONG(cx);
    pbmi->cy = ULONG(cy);
    pbmi->cPlanes = 1;
    pbmi->cBitCount = 8;
    pbmi->cclrUsed = pTemplate->cColors;
    auto* argb = reinterpret_cast<RGB2*>(abInfo.data() + sizeof(BITMAPINFOHEADER2));
    // For each colour, the low byte goes into the first RGB2 field, the next byte into the second,
    // the third byte into the third, and the fourth field is 0.
    for (ULONG i = 0; i < pTemplate->cColors; ++i)
        argb[i] = RGB2{BYTE(pTemplate->aulColors[i]), BYTE(pTemplate->aulColors[i] >> 8),
                       BYTE(pTemplate->aulColors[i] >> 16), 0};
    // Rows from the bottom up, each padded to 4 bytes; an index beyond the
    // colours counts as the first colour.
    const size_t cbRow = (size_t(cx) + 3) & ~size_t(3);
    // With cx=5, cbRow is 8 and each row carries 3 zero pad bytes.
    std::vector<BYTE> abBits(cbRow * size_t(cy), 0);
    for (LONG y = 0; y < cy; ++y) {
        // Nearest-neighbour row choice, computed in 64 bits so the product cannot overflow. For a
        // template cy of 4 scaled to 8, rows y=0..7 read source rows 0,0,1,1,2,2,3,3.
        const LONG ySource = LONG(int64_t(y) * pTemplate->cy / cy);
        const BYTE* pbSource = pTemplate->abPels + size_t(ySource) * size_t(pTemplate->cx);
        // Source row 0 lands in the last destination row, which makes the stored rows run
        // bottom-up.
        BYTE* pbRow = &abBits[size_t(cy - 1 - y) * cbRow];
        for (LONG x = 0; x < cx; ++x) {
            const BYTE b = pbSource[int64_t(x) * pTemplate->cx / cx];
            pbRow[x] = b < pTemplate->cColors ? b : 0;
        }
    }
    // The header is copied out of the info buffer because GpiCreateBitmap takes it as a separate
    // argument alongside the full info.
    BITMAPINFOHEADER2 bmih{};
    std::memcpy(&bmih, pbmi, sizeof bmih);
    return GpiCreateBitmap(hps, &bmih, CBM_INIT, abBits.data(), pbmi);
}

// Each window class name starts with '#'.
const char* const WC_FRAME = "#frame";
const char* const WC_STATIC = "#static";
const char* const WC_ENTRYFIELD = "#entryfield";
const char* const WC_BUTTON = "#button";
