// The clipboard over the desktop's (QClipboard): a bitmap put on it becomes
// an image that other programs can paste for as long as this one runs.
//
// Main thread only, like every window call.
#include <QApplication>
#include <QClipboard>
#include <QImage>

#include "platform/clipboard.h"
#include "platform/platform_internal.h"

namespace {

bool fClipboardOpen = false;

bool HaveWindowSystem() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

BOOL WinOpenClipbrd(HAB) {
    if (!HaveWindowSystem()) return FailWith(PMERR_NO_WINDOW_SYSTEM, FALSE);
    if (fClipboardOpen) return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    fClipboardOpen = true;
    return TRUE;
}

BOOL WinSetClipbrdData(HAB, uintptr_t ulData, ULONG fmt, ULONG rgfFmtInfo) {
    if (!fClipboardOpen || !HaveWindowSystem()) return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    if (fmt != CF_BITMAP || (rgfFmtInfo & CFI_HANDLE) == 0) return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    const HBITMAP hbm = reinterpret_cast<HBITMAP>(ulData);
    LONG cx = 0, cy = 0;
    std::vector<uint32_t> aulPels;
    if (!QueryBitmapPels(hbm, &cx, &cy, &aulPels)) return FailWith(PMERR_INVALID_HBITMAP, FALSE);
    const QImage image(reinterpret_cast<const uchar*>(aulPels.data()), int(cx), int(cy), int(cx) * 4,
                       QImage::Format_RGB32);
    QGuiApplication::clipboard()->setImage(image.copy());
    // The clipboard keeps the picture as an image; the bitmap it took over
    // is not needed any more.
    GpiDeleteBitmap(hbm);
    return TRUE;
}

BOOL WinCloseClipbrd(HAB) {
    if (!fClipboardOpen) return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    fClipboardOpen = false;
    return TRUE;
}
