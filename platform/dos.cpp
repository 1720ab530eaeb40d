// Event semaphores, the plain lock, tones and the last-error word.
#include "platform/dos.h"

#include "platform/spin_wait.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// ---- Event semaphores --------------------------------------------------------

struct EventSemaphore {
    std::mutex mutex;
    std::condition_variable posted;
    ULONG cPosts = 0;  // posts since the last reset; posted while not 0
    // Whether cPosts is not 0, readable without the mutex: a waiter looks
    // at it for a short while before it sleeps.
    std::atomic<bool> fPosted{false};
    platform::SpinAdvisor spin;
};

APIRET DosCreateEventSem(HEV* phev, BOOL fPosted) {
    if (phev == nullptr) return ERROR_INVALID_PARAMETER;
    HEV hev = new (std::nothrow) EventSemaphore;
    if (hev == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    hev->cPosts = fPosted ? 1 : 0;
    hev->fPosted.store(fPosted != FALSE, std::memory_order_relaxed);
    *phev = hev;
    return NO_ERROR;
}

APIRET DosCloseEventSem(HEV hev) {
    if (hev == nullptr) return ERROR_INVALID_HANDLE;
    delete hev;
    return NO_ERROR;
}

APIRET DosPostEventSem(HEV hev) {
    if (hev == nullptr) return ERROR_INVALID_HANDLE;
    bool fWasPosted;
    {
        std::lock_guard<std::mutex> lock(hev->mutex);
        fWasPosted = hev->cPosts != 0;
        ++hev->cPosts;
        hev->fPosted.store(true, std::memory_order_release);
    }
    hev->posted.notify_all();
    return fWasPosted ? ERROR_ALREADY_POSTED : NO_ERROR;
}

APIRET DosResetEventSem(HEV hev, ULONG* pulPostCount) {
    if (hev == nullptr) return ERROR_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(hev->mutex);
    const ULONG cPosts = hev->cPosts;
    hev->cPosts = 0;
    hev->fPosted.store(false, std::memory_order_relaxed);
    if (pulPostCount) *pulPostCount = cPosts;
    return cPosts == 0 ? ERROR_ALREADY_RESET : NO_ERROR;
}

APIRET DosQueryEventSem(HEV hev, ULONG* pulPostCount) {
    if (hev == nullptr || pulPostCount == nullptr) return ERROR_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(hev->mutex);
    *pulPostCount = hev->cPosts;
    return NO_ERROR;
}

APIRET DosWaitEventSem(HEV hev, ULONG ulTimeoutMs) {
    if (hev == nullptr) return ERROR_INVALID_HANDLE;
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::milliseconds(ulTimeoutMs);
    if (ulTimeoutMs != SEM_IMMEDIATE_RETURN && hev->spin.ShouldSpin())
        hev->spin.Tell(
            platform::SpinUntil([hev] { return hev->fPosted.load(std::memory_order_acquire); },
                                std::min<std::chrono::steady_clock::duration>(platform::kSpinBeforeSleep, limit)));
    std::unique_lock<std::mutex> lock(hev->mutex);
    auto fPosted = [hev] { return hev->cPosts != 0; };
    if (ulTimeoutMs == SEM_INDEFINITE_WAIT) {
        hev->posted.wait(lock, fPosted);
        return NO_ERROR;
    }
    return hev->posted.wait_until(lock, start + limit, fPosted) ? NO_ERROR : ERROR_TIMEOUT;
}

// ---- The plain lock -------------------------------------------------------------

struct PlainLock {
    std::timed_mutex mutex;
    // The holder, so that a second request by it is refused instead of
    // waiting for itself, and a release by another thread is refused.
    std::atomic<std::thread::id> idHolder{};
    platform::SpinAdvisor spin;
};

APIRET DosCreateMutexSem(HMTX* phmtx, BOOL fOwned) {
    if (phmtx == nullptr) return ERROR_INVALID_PARAMETER;
    HMTX hmtx = new (std::nothrow) PlainLock;
    if (hmtx == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    if (fOwned) {
        hmtx->mutex.lock();
        hmtx->idHolder = std::this_thread::get_id();
    }
    *phmtx = hmtx;
    return NO_ERROR;
}

APIRET DosCloseMutexSem(HMTX hmtx) {
    if (hmtx == nullptr) return ERROR_INVALID_HANDLE;
    if (hmtx->idHolder.load() != std::thread::id()) return ERROR_SEM_BUSY;
    delete hmtx;
    return NO_ERROR;
}

// ---- Work for waiting threads -------------------------------------------------------

namespace {

struct OfferedWork {
    bool (*pfnWork)(void*);
    void* pWork;
};
// The offer, and the waiters inside its work. A waiter counts itself in
// before it looks at the offer, and the withdrawal clears the offer before
// it looks at the count (both in one total order), so a waiter either sees
// no offer or is waited for.
OfferedWork offered;
std::atomic<const OfferedWork*> pOffered{nullptr};
std::atomic<int> cWaitersInWork{0};

}  // namespace

void platform::OfferWaitWork(bool (*pfnWork)(void*), void* pWork) {
    if (pfnWork != nullptr) {
        offered = OfferedWork{pfnWork, pWork};
        pOffered.store(&offered);
        return;
    }
    pOffered.store(nullptr);
    while (cWaitersInWork.load() != 0) platform::CpuRelax();
}

bool platform::DoWaitWork() {
    if (pOffered.load(std::memory_order_relaxed) == nullptr) return false;
    cWaitersInWork.fetch_add(1);
    const OfferedWork* pOffer = pOffered.load();
    const bool fDone = pOffer != nullptr && pOffer->pfnWork(pOffer->pWork);
    cWaitersInWork.fetch_sub(1);
    return fDone;
}

APIRET DosRequestMutexSem(HMTX hmtx, ULONG ulTimeoutMs) {
    if (hmtx == nullptr) return ERROR_INVALID_HANDLE;
    if (hmtx->idHolder.load() == std::this_thread::get_id()) return ERROR_SEM_BUSY;
    if (ulTimeoutMs == SEM_INDEFINITE_WAIT) {
        // Taken within a short watch without sleeping, as a lock held for a
        // moment by the other thread usually is. While the holder offers
        // work, the watch does pieces of it and goes on.
        auto fFreeAndTaken = [hmtx] {
            return hmtx->idHolder.load(std::memory_order_relaxed) == std::thread::id() && hmtx->mutex.try_lock();
        };
        // Without a watch, offered work is still done, then the thread sleeps.
        const bool fSpin = hmtx->spin.ShouldSpin();
        bool fTaken = false, fWorked = false;
        do {
            fWorked = false;
            fTaken = platform::SpinUntil(
                         [&] {
                             if (fFreeAndTaken()) return true;
                             fWorked = platform::DoWaitWork();
                             return fWorked;
                         },
                         fSpin ? platform::kSpinBeforeSleep : std::chrono::microseconds(0)) &&
                     !fWorked;
        } while (fWorked);
        if (fSpin) hmtx->spin.Tell(fTaken);
        if (!fTaken) hmtx->mutex.lock();
    } else if (ulTimeoutMs == SEM_IMMEDIATE_RETURN) {
        // A plain try, which ThreadSanitizer follows (it does not see the
        // timed lock of try_lock_for).
        if (!hmtx->mutex.try_lock()) return ERROR_TIMEOUT;
    } else if (!hmtx->mutex.try_lock_for(std::chrono::milliseconds(ulTimeoutMs))) {
        return ERROR_TIMEOUT;
    }
    hmtx->idHolder = std::this_thread::get_id();
    return NO_ERROR;
}

APIRET DosReleaseMutexSem(HMTX hmtx) {
    if (hmtx == nullptr) return ERROR_INVALID_HANDLE;
    if (hmtx->idHolder.load() != std::this_thread::get_id()) return ERROR_NOT_OWNER;
    hmtx->idHolder = std::thread::id();
    hmtx->mutex.unlock();
    return NO_ERROR;
}

// ---- The last error ---------------------------------------------------------------

namespace {
thread_local ULONG ulLastError = 0;
}

void SetLastPlatformError(ULONG ulError) { ulLastError = ulError; }
ULONG QueryLastPlatformError() { return ulLastError; }

// ---- Tones ------------------------------------------------------------------------

namespace {

std::mutex mutexTone;
ToneRecorder pfnToneRecorder = nullptr;
void* pToneContext = nullptr;
void (*pfnBellHook)() = nullptr;

// The sound system is reached through the ALSA library when the machine has
// it, loaded at the first tone; the few calls used are declared here.
struct SoundLibrary {
    bool fTried = false;
    void* hLib = nullptr;
    int (*pfnOpen)(void** ppcm, const char* pszName, int iStream, int iMode) = nullptr;
    int (*pfnSetParams)(void* pcm, int iFormat, int iAccess, unsigned cChannels, unsigned uRate,
                        int fSoftResample, unsigned uLatencyUs) = nullptr;
    long (*pfnWriteFrames)(void* pcm, const void* pvFrames, unsigned long cFrames) = nullptr;
    int (*pfnDrain)(void* pcm) = nullptr;
    int (*pfnClose)(void* pcm) = nullptr;
    int (*pfnSetErrorHandler)(void (*pfn)(const char*, int, const char*, int, const char*, ...)) = nullptr;
};
SoundLibrary sound;

// The library's complaints (no card, no server) are not the user's business:
// the desktop bell takes over.
void QuietSoundErrors(const char*, int, const char*, int, const char*, ...) {}

template <typename F>
bool Bind(void* hLib, const char* pszName, F* ppfn) {
    *ppfn = reinterpret_cast<F>(dlsym(hLib, pszName));
    return *ppfn != nullptr;
}

bool LoadSoundLibrary() {
    if (sound.fTried) return sound.hLib != nullptr;
    sound.fTried = true;
    void* hLib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (hLib == nullptr) return false;
    if (!Bind(hLib, "snd_pcm_open", &sound.pfnOpen) || !Bind(hLib, "snd_pcm_set_params", &sound.pfnSetParams) ||
        !Bind(hLib, "snd_pcm_writei", &sound.pfnWriteFrames) || !Bind(hLib, "snd_pcm_drain", &sound.pfnDrain) ||
        !Bind(hLib, "snd_pcm_close", &sound.pfnClose) ||
        !Bind(hLib, "snd_lib_error_set_handler", &sound.pfnSetErrorHandler)) {
        dlclose(hLib);
        return false;
    }
    sound.pfnSetErrorHandler(QuietSoundErrors);
    sound.hLib = hLib;
    return true;
}

// Plays a sine of the frequency for the duration; false when no sound
// device answers.
bool PlaySine(ULONG ulFrequency, ULONG ulDuration) {
    if (!LoadSoundLibrary()) return false;
    constexpr int PLAYBACK = 0, FORMAT_S16_LE = 2, ACCESS_RW_INTERLEAVED = 3;
    constexpr unsigned RATE = 44100;
    void* pcm = nullptr;
    if (sound.pfnOpen(&pcm, "default", PLAYBACK, 0) < 0) return false;
    if (sound.pfnSetParams(pcm, FORMAT_S16_LE, ACCESS_RW_INTERLEAVED, 1, RATE, 1, 50000) < 0) {
        sound.pfnClose(pcm);
        return false;
    }
    const size_t cFrames = size_t(RATE) * ulDuration / 1000;
    std::vector<int16_t> asFrames(cFrames);
    const double dStep = 2.0 * M_PI * double(ulFrequency) / RATE;
    // A few milliseconds of fade at both ends keep the tone from clicking.
    const size_t cFade = std::min<size_t>(RATE / 200, cFrames / 2);
    for (size_t i = 0; i < cFrames; ++i) {
        double dGain = 0.3;
        if (i < cFade) dGain *= double(i) / cFade;
        if (cFrames - 1 - i < cFade) dGain *= double(cFrames - 1 - i) / cFade;
        asFrames[i] = int16_t(std::lround(32767.0 * dGain * std::sin(dStep * double(i))));
    }
    bool fOk = true;
    size_t iDone = 0;
    while (iDone < cFrames) {
        const long cWritten = sound.pfnWriteFrames(pcm, asFrames.data() + iDone, cFrames - iDone);
        if (cWritten <= 0) {
            fOk = iDone > 0;
            break;
        }
        iDone += size_t(cWritten);
    }
    if (fOk) sound.pfnDrain(pcm);
    sound.pfnClose(pcm);
    return fOk;
}

}  // namespace

void SetToneRecorder(ToneRecorder pfn, void* pContext) {
    std::lock_guard<std::mutex> lock(mutexTone);
    pfnToneRecorder = pfn;
    pToneContext = pContext;
}

void SetBellHook(void (*pfnBell)()) {
    std::lock_guard<std::mutex> lock(mutexTone);
    pfnBellHook = pfnBell;
}

APIRET DosBeep(ULONG ulFrequency, ULONG ulDuration) {
    if (ulFrequency < 0x25 || ulFrequency > 0x7FFF) return ERROR_INVALID_PARAMETER;
    std::unique_lock<std::mutex> lock(mutexTone);
    if (pfnToneRecorder) {
        pfnToneRecorder(pToneContext, ulFrequency, ulDuration);
        return NO_ERROR;
    }
    void (*pfnBell)() = pfnBellHook;
    if (PlaySine(ulFrequency, ulDuration)) return NO_ERROR;
    lock.unlock();
    // No sound device: the bell, and the tone's time all the same, so that a
    // series of tones stays a series.
    if (pfnBell) pfnBell();
    std::this_thread::sleep_for(std::chrono::milliseconds(ulDuration));
    return NO_ERROR;
}
