// A short busy wait before a thread sleeps. A thread woken from sleep runs
// again only tens to hundreds of microseconds later; where two threads hand
// every picture to and fro, that delay twice a picture is a good part of
// the picture's time. So a thread about to sleep first watches, for at most
// kSpinBeforeSleep, for what it would be woken for.
#pragma once

#include <chrono>

namespace platform {

constexpr std::chrono::microseconds kSpinBeforeSleep{150};

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Returns as soon as fReady() holds (true) or the limit has passed (false).
template <class Ready>
bool SpinUntil(Ready fReady, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!fReady()) {
        for (int i = 0; i < 64; ++i) CpuRelax();
        if (std::chrono::steady_clock::now() >= deadline) return fReady();
    }
    return true;
}

}  // namespace platform
