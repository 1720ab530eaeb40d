// A short busy wait before a thread sleeps. A thread woken from sleep runs
// again only tens to hundreds of microseconds later; where two threads hand
// every picture to and fro, that delay twice a picture is a good part of
// the picture's time. So a thread about to sleep first watches, for at most
// kSpinBeforeSleep, for what it would be woken for.
#pragma once

#include <atomic>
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

// Whether a watch before sleeping pays at one place (a semaphore, a lock,
// the main thread's loop). A watch that ends in sleep anyway only burns
// processor time, and at a steady pace (a movie at its own rate) most waits
// are long: after a few watches in a row that found nothing, the place
// watches only one time in kRetryEvery, until a watch pays again.
class SpinAdvisor {
  public:
    bool ShouldSpin() {
        if (cMisses_.load(std::memory_order_relaxed) < kMissesBeforeRest) return true;
        return cRested_.fetch_add(1, std::memory_order_relaxed) % kRetryEvery == 0;
    }
    // After a watch: whether it found what it watched for.
    void Tell(bool fFound) {
        if (fFound) {
            cMisses_.store(0, std::memory_order_relaxed);
        } else if (cMisses_.load(std::memory_order_relaxed) < kMissesBeforeRest) {
            cMisses_.fetch_add(1, std::memory_order_relaxed);
        }
    }

    static constexpr int kMissesBeforeRest = 4;
    static constexpr unsigned kRetryEvery = 16;

  private:
    std::atomic<int> cMisses_{0};
    std::atomic<unsigned> cRested_{0};
};

// Work that waiting threads may do meanwhile: the thread that holds a lock
// for a long piece of work (the DIVE module's blit) offers it in small
// pieces, and a thread that waits for a lock does pieces instead of only
// watching. pfnWork(pWork) does one piece and answers whether there was one.
// One offer at a time; OfferWaitWork(nullptr, nullptr) withdraws it and
// returns once no waiter is inside pfnWork any more.
void OfferWaitWork(bool (*pfnWork)(void* pWork), void* pWork);
// One piece of the offered work, if there is an offer and a piece left.
bool DoWaitWork();

}  // namespace platform
