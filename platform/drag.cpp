// The drag information of files dropped on a window.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform_internal.h"

// Owns one path split into the two strings of a drag item; the DRAGITEM keeps a raw pointer to it.
struct DragString {
    std::string str;
};

// The items and the strings their pointers refer to; strings are held by unique_ptr, so their
// addresses stay fixed while aStrings grows.
struct DRAGINFO {
    std::vector<DRAGITEM> aItems;
    std::vector<std::unique_ptr<DragString>> aStrings;
};

DRAGINFO* CreateFileDraginfo(ULONG cFiles, const char* const* apszPaths) {
    auto* pdinfo = new DRAGINFO;
    for (ULONG i = 0; i < cFiles; ++i) {
        // A null array or null entry gives an item with two empty strings.
        const std::string strPath = apszPaths && apszPaths[i] ? apszPaths[i] : "";
        const size_t iSlash = strPath.rfind('/');
        auto pContainer = std::make_unique<DragString>();
        auto pSource = std::make_unique<DragString>();
        // The container keeps the trailing slash: "/a/b.mpg" gives "/a/" and "b.mpg"; a bare "x"
        // gives "" and "x".
        if (iSlash == std::string::npos) {
            pSource->str = strPath;
        } else {
            pContainer->str = strPath.substr(0, iSlash + 1);
            pSource->str = strPath.substr(iSlash + 1);
        }
        pdinfo->aItems.push_back(DRAGITEM{pContainer.get(), pSource.get()});
        pdinfo->aStrings.push_back(std::move(pContainer));
        pdinfo->aStrings.push_back(std::move(pSource));
    }
    return pdinfo;
}

// Frees every item and string at once; pointers got from DrgQueryDragitemPtr or an item's strings
// are invalid afterwards.
void DeleteFileDraginfo(DRAGINFO* pdinfo) { delete pdinfo; }

BOOL DrgAccessDraginfo(DRAGINFO* pdinfo) { return pdinfo != nullptr; }
BOOL DrgFreeDraginfo(DRAGINFO* pdinfo) { return pdinfo != nullptr; }

ULONG DrgQueryDragitemCount(DRAGINFO* pdinfo) { return pdinfo ? ULONG(pdinfo->aItems.size()) : 0; }

DRAGITEM* DrgQueryDragitemPtr(DRAGINFO* pdinfo, ULONG i) {
    if (pdinfo == nullptr || i >= pdinfo->aItems.size()) return nullptr;
    return &pdinfo->aItems[i];
}

// Truncates to cbBuffer - 1 characters and always terminates: "abc" into 3 bytes gives "ab" and
// returns 2.
ULONG DrgQueryStrName(HSTR hstr, ULONG cbBuffer, char* pBuffer) {
    if (hstr == nullptr || pBuffer == nullptr || cbBuffer == 0) return 0;
    const size_t cch = std::min<size_t>(hstr->str.size(), cbBuffer - 1);
    std::memcpy(pBuffer, hstr->str.data(), cch);
    pBuffer[cch] = '\0';
    return ULONG(cch);
}
