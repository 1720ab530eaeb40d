// Message boxes for tests: while a MessageBoxLog lives, no box is shown;
// each one is recorded (copied) and answered OK at once.
#pragma once

#include <string>
#include <vector>

#include "platform/pm.h"

struct RecordedBox {
    HWND hwndParent;
    HWND hwndOwner;
    std::string strText;
    bool fHasTitle;
    std::string strTitle;
    ULONG idWindow;
    ULONG flStyle;
};

class MessageBoxLog {
  public:
    MessageBoxLog() { SetMessageBoxRecorder(&MessageBoxLog::Record, this); }
    ~MessageBoxLog() { SetMessageBoxRecorder(nullptr, nullptr); }
    MessageBoxLog(const MessageBoxLog&) = delete;
    MessageBoxLog& operator=(const MessageBoxLog&) = delete;

    std::vector<RecordedBox> boxes;
    // Called inside each box, while its caller waits (may be empty).
    void (*pfnInsideBox)(void* pContext) = nullptr;
    void* pInsideContext = nullptr;

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const RecordedBox& box : boxes) texts.push_back(box.strText);
        return texts;
    }

  private:
    static ULONG Record(void* pContext, const MessageBoxRecord& box) {
        auto* pLog = static_cast<MessageBoxLog*>(pContext);
        pLog->boxes.push_back(RecordedBox{box.hwndParent, box.hwndOwner, box.pszText ? box.pszText : "",
                                          box.pszTitle != nullptr, box.pszTitle ? box.pszTitle : "", box.idWindow,
                                          box.flStyle});
        if (pLog->pfnInsideBox) pLog->pfnInsideBox(pLog->pInsideContext);
        return MBID_OK;
    }
};
