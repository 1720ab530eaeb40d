// Posted messages between the decoder and the window that reacts to them.
//
// A window handle names a receiver with a queue of posted messages. Posting
// is thread-safe, first in first out, never blocks and never loses a message;
// the receiver (a window's message loop, or a headless tool) drains the queue.
// The windows of the platform layer are receivers too: they install a wake-up
// hook, so a post from any thread reaches their window procedure on the main
// thread, in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

// The basic types of the platform interface.
using ULONG = uint32_t;
using LONG = int32_t;
using USHORT = uint16_t;
using SHORT = int16_t;
using BYTE = uint8_t;
using BOOL = int32_t;
using APIRET = ULONG;
using MPARAM = uintptr_t;
using MRESULT = uintptr_t;
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct QMSG {
    struct MessageReceiver* hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
};

// A receiver of posted messages. Windows of the platform layer are
// receivers; a headless program makes its own.
struct MessageReceiver {
    // Called after every post, on the posting thread, outside the queue's
    // lock. The window layer uses it to wake the main thread; it must be
    // installed before the handle is given to another thread.
    using PostedHook = void (*)(MessageReceiver* pReceiver);

    void Post(const QMSG& q);
    // Takes the oldest message; false when none waits.
    bool Take(QMSG* pq);
    bool Empty();
    void SetPostedHook(PostedHook pfn) { pfnPosted.store(pfn, std::memory_order_release); }

  private:
    std::mutex mutex;
    std::deque<QMSG> queue;
    std::atomic<PostedHook> pfnPosted{nullptr};
};

using HWND = MessageReceiver*;

// Posts a message to hwnd; false when hwnd is null.
bool WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Message parameters made of two 16-bit halves, pointers and numbers.
constexpr MPARAM MpFrom2Short(uint16_t usLow, uint16_t usHigh) {
    return MPARAM(usLow) | MPARAM(usHigh) << 16;
}
constexpr uint16_t Short1FromMp(MPARAM mp) { return uint16_t(mp & 0xFFFF); }
constexpr uint16_t Short2FromMp(MPARAM mp) { return uint16_t((mp >> 16) & 0xFFFF); }
inline MPARAM MpFromPointer(const void* p) { return reinterpret_cast<MPARAM>(p); }
template <typename T>
T* PointerFromMp(MPARAM mp) {
    return reinterpret_cast<T*>(mp);
}

// The private messages the decoder and its thread post to the client window.
constexpr ULONG WM_USER = 0x1000;
constexpr ULONG UM_SHOWFRAME = 0x1000;
constexpr ULONG UM_ENDOFMOVIE = 0x1001;
constexpr ULONG UM_NOTMPEG1 = 0x1002;
constexpr ULONG UM_READERROR = 0x1003;
constexpr ULONG UM_NOSEQEND = 0x1004;
constexpr ULONG UM_BADENCODING = 0x1005;
constexpr ULONG UM_RINGFULL = 0x1006;
