// DIVE binding and capabilities dialog: see dive_binding.h.
#include "display/dive_binding.h"

#include <cstdio>
#include <string>

#include "output/color_tables.h"
#include "shell/menus.h"
#include "shell/message_boxes.h"

// Loads the DIVE module at run time and fills ten function pointers from a name table, then opens
// one DIVE instance, keeps the screen's capabilities, and shows them in a dialog. BindDive must
// run before OpenDiveInstance, which calls pfnDiveQueryCaps and pfnDiveOpen only while
// fDiveAvailable is set, and BindDive sets it only once every lookup has succeeded. When the query
// or open fails, or the depth is below 8, OpenDiveInstance clears fDiveAvailable and fUseDive.
// CloseDiveInstance then skips pfnDiveClose. The dialog reads DiveCaps as OpenDiveInstance left
// it.
HMODULE hmodDive = nullptr;
PFN_DiveQueryCaps pfnDiveQueryCaps = nullptr;
PFN_DiveOpen pfnDiveOpen = nullptr;
PFN_DiveClose pfnDiveClose = nullptr;
PFN_DiveSetupBlitter pfnDiveSetupBlitter = nullptr;
PFN_DiveBlitImage pfnDiveBlitImage = nullptr;
PFN_DiveSetDestinationPalette pfnDiveSetDestinationPalette = nullptr;
PFN_DiveAllocImageBuffer pfnDiveAllocImageBuffer = nullptr;
PFN_DiveFreeImageBuffer pfnDiveFreeImageBuffer = nullptr;
PFN_DiveBeginImageBufferAccess pfnDiveBeginImageBufferAccess = nullptr;
PFN_DiveEndImageBufferAccess pfnDiveEndImageBufferAccess = nullptr;

int fDiveAvailable = 0;
HDIVE hDive = 0;
DIVE_CAPS DiveCaps;
uint8_t abDiveFormats[DIVE_FORMAT_BUFFER_BYTES];
uint8_t bScreenDepth = 0;

namespace {

// The entry points in the order they are looked up, each with the pointer
// that holds it.
struct EntryPoint {
    const char* pszName;
    PFN* ppfn;
};

// Turns the address of a typed pointer global into a PFN* so that DosQueryProcAddr writes the
// found address straight into that global; the table stores where each pointer lives, not its
// value.
template <typename F>
PFN* Slot(F* ppfn) {
    return reinterpret_cast<PFN*>(ppfn);
}

const EntryPoint aEntryPoints[] = {
    {"DiveQueryCaps", Slot(&pfnDiveQueryCaps)},
    {"DiveOpen", Slot(&pfnDiveOpen)},
    {"DiveClose", Slot(&pfnDiveClose)},
    {"DiveSetupBlitter", Slot(&pfnDiveSetupBlitter)},
    {"DiveBlitImage", Slot(&pfnDiveBlitImage)},
    {"DiveSetDestinationPalette", Slot(&pfnDiveSetDestinationPalette)},
    {"DiveAllocImageBuffer", Slot(&pfnDiveAllocImageBuffer)},
    {"DiveFreeImageBuffer", Slot(&pfnDiveFreeImageBuffer)},
    {"DiveBeginImageBufferAccess", Slot(&pfnDiveBeginImageBufferAccess)},
    {"DiveEndImageBufferAccess", Slot(&pfnDiveEndImageBufferAccess)},
};

// Runs after a failed lookup and nulls every pointer, including those already found, so no partial
// binding is left behind.
void ForgetEntryPoints() {
    for (const EntryPoint& entry : aEntryPoints) *entry.ppfn = nullptr;
}

}  // namespace

int BindDive() {
    fDiveAvailable = 0;
    // A missing module is not an error: 0 is returned with fDiveAvailable still 0, and the program
    // goes on without DIVE.
    if (DosLoadModule("DIVE", &hmodDive) != NO_ERROR) {
        hmodDive = nullptr;
        return 0;
    }
    for (const EntryPoint& entry : aEntryPoints) {
        if (DosQueryProcAddr(hmodDive, entry.pszName, entry.ppfn) != NO_ERROR) {
            *entry.ppfn = nullptr;
            // The lookups stop at the first missing name, so the message names only that one.
            const std::string text = std::string("Failed to load ") + entry.pszName +
                                     ".  Your DIVE.DLL, generally in \\mmos2\\dll may be corrupted.";
            ErrorBox(text.c_str(), TRUE);
            ForgetEntryPoints();
            return -1;
        }
    }
    fDiveAvailable = 1;
    return 0;
}

const char* DiveMenuText(uint32_t ulDepth) {
    switch (ulDepth) {
        case 8: return "Use DIVE - 256 Colors";
        case 16: return "Use DIVE - 64K Colors";
        case 24: return "Use DIVE - 16M Colors";
        default: return nullptr;
    }
}

void OpenDiveInstance() {
    if (fDiveAvailable) {
        // The struct is zeroed before the lengths are set, and ulFormatLength tells the query how
        // many bytes abDiveFormats can take.
        DiveCaps = DIVE_CAPS{};
        DiveCaps.ulStructLen = sizeof(DIVE_CAPS);
        DiveCaps.ulFormatLength = DIVE_FORMAT_BUFFER_BYTES;
        DiveCaps.pFormatData = abDiveFormats;
        // The short-circuit opens the instance only after a successful query that reports a depth
        // of at least 8; a 4-bit screen is handled like a failed query.
        if (pfnDiveQueryCaps(&DiveCaps, 0) == DIVE_SUCCESS && DiveCaps.ulDepth >= 8 &&
            pfnDiveOpen(&hDive, FALSE, nullptr) == DIVE_SUCCESS) {
            bScreenDepth = uint8_t(DiveCaps.ulDepth);
            if (const char* pszText = DiveMenuText(DiveCaps.ulDepth)) SetMenuText(IDM_USEDIVE, pszText);
            return;
        }
        // Reached when the query fails, the depth is below 8 or the open fails; the code below
        // then also clears fDiveAvailable.
        hDive = 0;
    }
    // DIVE cannot be used; the disabled items are the only sign of it.
    fDiveAvailable = 0;
    fUseDive = 0;
    SetMenuEnabled(IDM_USEDIVE, FALSE);
    SetMenuEnabled(IDM_DIVEDETAILS, FALSE);
}

void CloseDiveInstance() {
    // hDive is zeroed whether or not a close was made.
    if (fDiveAvailable) pfnDiveClose(hDive);
    hDive = 0;
}

const char* ColorEncodingText(uint32_t fccColorEncoding) {
    switch (fccColorEncoding) {
        case FOURCC_LUT8: return "256";
        case FOURCC_R565:
        case FOURCC_R664: return "64K";
        case FOURCC_R555: return "32K";
        case FOURCC_RGB3:
        case FOURCC_BGR3:
        case FOURCC_RGB4:
        case FOURCC_BGR4: return "16M";
        default: return "???";
    }
}

MRESULT DiveCapsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_INITDLG: {
            // The values of start-up, even if the screen has changed since.
            WinSetDlgItemText(hwnd, 401, DiveCaps.fScreenDirect ? "YES" : "NO");
            WinSetDlgItemText(hwnd, 402, DiveCaps.fBankSwitched ? "YES" : "NO");
            WinSetDlgItemText(hwnd, 407, ColorEncodingText(DiveCaps.fccColorEncoding));
            const struct {
                ULONG id;
                uint32_t ulValue;
            } aNumbers[] = {
                {403, DiveCaps.ulDepth},          {404, DiveCaps.ulHorizontalResolution},
                {405, DiveCaps.ulVerticalResolution}, {406, DiveCaps.ulScanLineBytes},
                {408, DiveCaps.ulApertureSize},   {409, DiveCaps.ulInputFormats},
                {410, DiveCaps.ulOutputFormats},
            };
            for (const auto& number : aNumbers) {
                // Twelve bytes hold the ten digits of the largest 32-bit value plus the
                // terminator.
                char sz[12];
                std::snprintf(sz, sizeof sz, "%lu", static_cast<unsigned long>(number.ulValue));
                WinSetDlgItemText(hwnd, number.id, sz);
            }
            return 0;
        }
        case WM_COMMAND:
            // Only the OK button ends the dialog, with result 1; other commands go on to the
            // default procedure.
            if (Short1FromMp(mp1) == DID_OK) {
                WinDismissDlg(hwnd, 1);
                return 0;
            }
            break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
