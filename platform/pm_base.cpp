// The parts of the window services that need no window system: the reserved
// window handles, the last error, message-box dispatch and the resource
// tables.
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/platform_internal.h"

namespace {
MessageReceiver receiverDesktop;
MessageReceiver receiverObject;
MessageReceiver receiverTop;
MessageReceiver receiverBottom;
}  // namespace

const HWND HWND_DESKTOP = &receiverDesktop;
const HWND HWND_OBJECT = &receiverObject;
const HWND HWND_TOP = &receiverTop;
const HWND HWND_BOTTOM = &receiverBottom;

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

void SetMessageBoxPresenter(MessageBoxPresenter pfn) {
    std::lock_guard<std::mutex> lock(mutexBoxes);
    pfnPresenter = pfn;
}

void SetMessageBoxRecorder(MessageBoxRecorder pfn, void* pContext) {
    std::lock_guard<std::mutex> lock(mutexBoxes);
    pfnRecorder = pfn;
    pRecorderContext = pContext;
}

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, const char* pszText, const char* pszTitle, ULONG idWindow,
                    ULONG flStyle) {
    const MessageBoxRecord box{hwndParent, hwndOwner, pszText ? pszText : "", pszTitle, idWindow, flStyle};
    MessageBoxRecorder pfnRecord;
    void* pContext;
    MessageBoxPresenter pfnShow;
    {
        std::lock_guard<std::mutex> lock(mutexBoxes);
        pfnRecord = pfnRecorder;
        pContext = pRecorderContext;
        pfnShow = pfnPresenter;
    }
    if (pfnRecord) return pfnRecord(pContext, box);
    if (pfnShow) return pfnShow(box);
    std::fprintf(stderr, "%s: %s\n", pszTitle ? pszTitle : "Error", box.pszText);
    return MBID_OK;
}

// ---- Resources ---------------------------------------------------------------------

namespace {
std::mutex mutexResources;
std::map<ULONG, const MenuTemplate*> mapMenus;
std::map<ULONG, const DialogTemplate*> mapDialogs;
std::map<ULONG, const IconTemplate*> mapIcons;
std::map<ULONG, const HelpTable*> mapHelpTables;
std::map<ULONG, const HelpSubtable*> mapHelpSubtables;

template <typename T>
void Register(std::map<ULONG, const T*>& map, ULONG id, const T* p) {
    std::lock_guard<std::mutex> lock(mutexResources);
    if (p)
        map[id] = p;
    else
        map.erase(id);
}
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
void RegisterHelpTableResource(ULONG id, const HelpTable* p) { Register(mapHelpTables, id, p); }
void RegisterHelpSubtableResource(ULONG id, const HelpSubtable* p) { Register(mapHelpSubtables, id, p); }
const MenuTemplate* FindMenuResource(ULONG id) { return Find(mapMenus, id); }
const DialogTemplate* FindDialogResource(ULONG id) { return Find(mapDialogs, id); }
const IconTemplate* FindIconResource(ULONG id) { return Find(mapIcons, id); }
const HelpTable* FindHelpTableResource(ULONG id) { return Find(mapHelpTables, id); }
const HelpSubtable* FindHelpSubtableResource(ULONG id) { return Find(mapHelpSubtables, id); }

const char* const WC_FRAME = "#frame";
const char* const WC_STATIC = "#static";
const char* const WC_ENTRYFIELD = "#entryfield";
const char* const WC_BUTTON = "#button";
