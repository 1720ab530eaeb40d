// A lower limit on the size of the files this process writes, for as long as
// it lives, so a test can make a write fail as on a full disk. Writes past it
// fail with EFBIG instead of raising SIGXFSZ.
#pragma once

#include <signal.h>
#include <sys/resource.h>

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t cbMax) {
        getrlimit(RLIMIT_FSIZE, &limitBefore);
        pfnBefore = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = limitBefore;
        limit.rlim_cur = cbMax;
        fSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &limitBefore);
        signal(SIGXFSZ, pfnBefore);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool fSet = false;

  private:
    rlimit limitBefore{};
    sighandler_t pfnBefore = SIG_DFL;
};
