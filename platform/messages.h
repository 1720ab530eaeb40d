// Posted messages between the decoder and the window that reacts to them.
//
// A window handle names a receiver with a queue of posted messages. Posting
// is thread-safe, first in first out, never blocks and never loses a message;
// the receiver (a window's message loop, or a headless tool) drains the queue.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

using ULONG = uint32_t;
using MPARAM = uintptr_t;

struct QMSG {
    struct MessageReceiver* hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
};

// A receiver of posted messages. Windows of the platform layer own one; a
// headless program makes its own.
struct MessageReceiver {
    void Post(const QMSG& q);
    // Takes the oldest message; false when none waits.
    bool Take(QMSG* pq);
    bool Empty();

  private:
    std::mutex mutex;
    std::deque<QMSG> queue;
};

using HWND = MessageReceiver*;

// Posts a message to hwnd; false when hwnd is null.
bool WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The private messages the decoder and its thread post to the client window.
constexpr ULONG WM_USER = 0x1000;
constexpr ULONG UM_SHOWFRAME = 0x1000;
constexpr ULONG UM_ENDOFMOVIE = 0x1001;
constexpr ULONG UM_NOTMPEG1 = 0x1002;
constexpr ULONG UM_READERROR = 0x1003;
constexpr ULONG UM_NOSEQEND = 0x1004;
constexpr ULONG UM_BADENCODING = 0x1005;
constexpr ULONG UM_RINGFULL = 0x1006;
