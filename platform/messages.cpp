// Posted-message queues: see messages.h.
#include "platform/messages.h"

void MessageReceiver::Post(const QMSG& q) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(q);
    }
    // Runs after the lock is released, so a hook that drains this queue does not block on it; the
    // acquire load pairs with SetPostedHook's release store.
    if (PostedHook pfn = pfnPosted.load(std::memory_order_acquire)) pfn(this);
}

bool MessageReceiver::Take(QMSG* pq) {
    std::lock_guard<std::mutex> lock(mutex);
    if (queue.empty()) return false;
    *pq = queue.front();
    queue.pop_front();
    return true;
}

bool MessageReceiver::Empty() {
    std::lock_guard<std::mutex> lock(mutex);
    return queue.empty();
}

bool WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (hwnd == nullptr) return false;
    // The receiver is recorded in the message as its hwnd.
    hwnd->Post(QMSG{hwnd, msg, mp1, mp2});
    return true;
}
